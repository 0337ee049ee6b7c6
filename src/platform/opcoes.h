#pragma once
// What every program of the package answers on its command line before it
// does anything else: --version prints one line, the same in all of them.

#include <QString>

namespace quorvat {

// "<programa> (Quorvat) <versão>", as --version prints it.
QString TextoVersao(const QString& programa);

// The hint that follows a message about a wrong command line.
QString DicaAjuda(const QString& programa);

} // namespace quorvat
