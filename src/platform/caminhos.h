#pragma once
// Paths of the program and of the installations it works on.

#include <QString>

namespace quorvat {

// The folder of the running executable, ending in "/".
QString PastaExecutavel();

// The folder with a "/" ensured at its end.
QString ComBarraFinal(const QString& pasta);

// Equal when the letters a-z and A-Z are taken as the same; every other
// character must be the same code (the rule of Windows file names).
bool IguaisSemCaixaAscii(const QString& a, const QString& b);

// Installations copied from Windows spell their folders and files in any
// letter case. Returns the path as it exists on disk, resolving each
// component without regard to ASCII case when the exact spelling does not
// exist; components that exist in no spelling are kept as given.
QString ResolverSemCaixa(const QString& caminho);

} // namespace quorvat
