/*
 * Builds the one-line --version text from the program name and the package version, and the hint
 * shown after a wrong command line.
 */
#include "platform/opcoes.h"

#include "platform/versao.h"

namespace quorvat {

QString TextoVersao(const QString& programa)
{
    return QStringLiteral("%1 (Quorvat) %2").arg(programa, QString::fromUtf8(VersaoQuorvat));
}

QString DicaAjuda(const QString& programa)
{
    return QStringLiteral("Use \"%1 --help\" para ver as opções.").arg(programa);
}

} // namespace quorvat
