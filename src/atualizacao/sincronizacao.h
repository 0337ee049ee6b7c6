#pragma once
// What the ERP's terminals and its audit see of a change to products: the
// replication markers (SINCPROD, and SINCPRODTERM per terminal) and the audit
// row. Shared by the rate update and the tool that undoes it.

#include "db/conexao.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <set>

namespace quorvat {

// Markers for the products changed by the connection's current transaction
// (record version = CURRENT_TRANSACTION) whose ids lie in [:DE, :ATE]; the
// terminal statement is written once per terminal number (:TERMINAL), and a
// batch runs them all in one block.
extern const QString MarcadorProdutos;
extern const QString MarcadorTerminais;

// The terminals of an installation (its folder, ending in "/"), read from
// its settings file inis/kor.ini.
struct TerminaisInstalacao {
    QStringList Nomes;              // as the file names them, duplicates kept
    std::set<std::int32_t> Numeros; // the valid terminal numbers, once each
};
TerminaisInstalacao LerTerminais(const QString& instalacao);

// Writes the markers of the products `ids` (in id order) that the
// connection's current transaction changed, in a few batches of id ranges;
// `aoLote` (may be empty) hears the number of products done after each
// batch and the total. An installation without terminals replicates nothing.
void GravarMarcadores(db::TConexao& conexao, const QStringList& ids, const TerminaisInstalacao& terminais,
                      const std::function<void(int, int)>& aoLote = {});

// Whether writing markers sets off a trigger of the database's own (an
// active one on SINCPROD or SINCPRODTERM): what such a trigger writes is not
// known until the markers are in.
bool MarcadoresComGatilhos(db::TConexao& conexao);

// The audit row of a change to products, with this text.
void GravarAuditoria(db::TConexao& conexao, const QString& texto);

} // namespace quorvat
