#pragma once
// ERP installations on disk for tests: a folder with "TEV.exe" and the
// enciphered settings file "inis/kor.ini".

#include "support/bancoteste.h"

#include <QList>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>
#include <utility>

namespace quorvat::teste {

using TChaves = QList<std::pair<QString, QString>>;

// Writes pasta + "inis/kor.ini" (enciphered) with the entries, replacing it.
void GravarKorIni(const QString& pasta, const TChaves& chaves);

// Rewrites pasta + "inis/kor.ini": the line naming `banco` followed by these
// lines, each enciphered as the ERP writes them.
void GravarKorIniLinhas(const QString& pasta, const QString& banco, const QStringList& linhas);

// Creates the folder (ending in "/") with "TEV.exe" and the settings file.
void CriarInstalacao(const QString& pasta, const TChaves& chaves);

// Creates an installation at pasta whose settings point at a new database
// (kept in bancos) holding one company; returns the folder.
QString CriarInstalacaoComEmpresa(const TPastaTemp& temp, std::vector<std::unique_ptr<TBancoTeste>>& bancos,
                                  const QString& pasta, const QString& cnpj, const QString& razao);

// From now on every commit of the database fails with the server's message
// "Fechamento recusado pelo servidor" (a database trigger ON TRANSACTION
// COMMIT), so does the commit that detaching makes; the helper's own
// connections are spared.
void RecusarConfirmacoes(const TBancoTeste& banco);

} // namespace quorvat::teste
