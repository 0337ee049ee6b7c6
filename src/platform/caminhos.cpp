/*
 * Finds the executable's folder and resolves paths copied from Windows whose letter case differs
 * from the disk. ResolverSemCaixa walks a path component by component, and uses
 * IguaisSemCaixaAscii to pick a folder entry when the exact spelling is missing. ComBarraFinal
 * makes folders end in "/".
 */
#include "platform/caminhos.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <unistd.h>

namespace quorvat {

QString PastaExecutavel()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    char buffer[PATH_MAX];
    // readlink does not end the buffer with a NUL, so the length n bounds the conversion; when it
    // fails, the current directory is used.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ComBarraFinal(QDir::currentPath());
    const QString exe = QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
    return ComBarraFinal(QFileInfo(exe).absolutePath());
}

QString ComBarraFinal(const QString& pasta)
{
    // An empty folder gives "/".
    if (pasta.endsWith(QLatin1Char('/')))
        return pasta;
    return pasta + QLatin1Char('/');
}

bool IguaisSemCaixaAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        // Only a-z are folded, by subtracting 32: "kor.ini" equals "KOR.INI", but "ç" and "Ç"
        // differ. Lengths in UTF-16 units are compared first.
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

QString ResolverSemCaixa(const QString& caminho)
{
    // A path that exists as given, or an empty one, comes back unchanged without listing any
    // folder.
    if (caminho.isEmpty() || QFileInfo::exists(caminho))
        return caminho;
    const bool absoluto = caminho.startsWith(QLatin1Char('/'));
    const bool barraFinal = caminho.endsWith(QLatin1Char('/'));
    // Empty components are dropped, so "a//b" resolves as "a/b".
    const QStringList partes = caminho.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString atual = absoluto ? QStringLiteral("/") : QString();
    bool achando = true;
    for (const QString& parte : partes) {
        QString escolhida = parte;
        if (achando) {
            const QString base = atual.isEmpty() ? QStringLiteral(".") : atual;
            if (!QFileInfo::exists(atual + parte)) {
                // The folder built so far is listed by name, and the first entry equal without
                // ASCII case replaces the component.
                const QStringList entradas = QDir(base).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                bool achou = false;
                for (const QString& entrada : entradas) {
                    if (IguaisSemCaixaAscii(entrada, parte)) {
                        escolhida = entrada;
                        achou = true;
                        break;
                    }
                }
                // Once a component exists in no spelling, nothing below it can be listed, so it
                // and every later component are kept as given.
                achando = achou;
            }
        }
        atual += escolhida + QLatin1Char('/');
    }
    // The "/" added after each component is removed unless the input ended in one; a lone "/"
    // stays.
    if (!barraFinal && atual.endsWith(QLatin1Char('/')) && atual.size() > 1)
        atual.chop(1);
    return atual;
}

} // namespace quorvat
