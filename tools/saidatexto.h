#pragma once
// Text written by the command-line tools: UTF-8, as the terminal expects it.

#include <QByteArray>
#include <QString>
#include <cstdio>

inline void Escrever(std::FILE* saida, const QString& texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), saida);
}
