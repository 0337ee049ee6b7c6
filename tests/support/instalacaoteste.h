#pragma once
// ERP installations on disk for tests: a folder with "TEV.exe" and the
// enciphered settings file "inis/kor.ini".

#include <QList>
#include <QString>
#include <utility>

namespace quorvat::teste {

using TChaves = QList<std::pair<QString, QString>>;

// Writes pasta + "inis/kor.ini" (enciphered) with the entries, replacing it.
void GravarKorIni(const QString& pasta, const TChaves& chaves);

// Creates the folder (ending in "/") with "TEV.exe" and the settings file.
void CriarInstalacao(const QString& pasta, const TChaves& chaves);

} // namespace quorvat::teste
