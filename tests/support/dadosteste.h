#pragma once
// Files the tests read: the fixtures under tests/data, and any file's bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quorvat::teste {

// A settings fixture of tests/data/settings/.
inline QString Dado(const char* nome)
{
    return QStringLiteral(QUORVAT_TEST_DATA "/settings/") + QString::fromUtf8(nome);
}

// The file's bytes; empty when it cannot be read.
inline QByteArray LerBytes(const QString& caminho)
{
    QFile arquivo(caminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

} // namespace quorvat::teste
