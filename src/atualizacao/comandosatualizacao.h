#pragma once
// The statements of the rate update: the selection of the products it
// touches (with the values the update will give them), the statements run in
// its one transaction, and the replication markers written in it.

#include <QString>
#include "atualizacao/desfazer/capturadesfazer.h"
#include "db/conexao.h"

#include <QStringList>
#include <vector>

namespace quorvat {

// The products whose rate or burden is 18 or 19, in name order, with their
// current values and, as NOVAALIQUOTA, NOVAREDUCAO and NOVACARGA, exactly the
// values the update statements will store for them: the same expressions,
// the server's arithmetic, and every value cast to the type of the column it
// goes into.
extern const QString SelecaoProdutos;

// The rate change. The products' statements take in "%1" a condition on
// P.IDPRODUTO (FaixaProdutos) when they run by key ranges. The first
// ComandosProdutosAntesDasOutras of them move the products; the other
// tables' statements follow, then the last one, which recomputes reductions
// only where the value changes, so that afterwards the rows whose record
// version is the transaction's are exactly the products whose values
// changed: those get the markers and are counted.
extern const QStringList ComandosProdutos;
constexpr int ComandosProdutosAntesDasOutras = 3;
extern const QStringList ComandosOutrasTabelas;
// All of it in the order it runs, the products' statements over the whole
// table.
extern const QStringList ComandosAtualizacao;

// Runs `comandos` (ComandosAtualizacao) as one PSQL block: one round trip
// for all of them. False when one met a row another user holds: the server
// has then undone all the block did, and the caller goes on as if it had not
// run (statement by statement, waiting out the held rows). Any other failure
// raises.
bool AtualizarDeUmaVez(db::TConexao& conexao, const QStringList& comandos);

// The condition on P.IDPRODUTO of a batch: above :DE (when comInicio) and up
// to :ATE (when comFim); with neither, the whole table.
QString FaixaProdutos(bool comInicio, bool comFim);

// The ids of the products in the update's reach, in the database's key
// order: where the batches' ranges are cut.
extern const QString ChavesNoAlcance;

// Where the rows the statements change lie before the update, for the undo
// file: a row is moved when its rate or burden is 18 or 19, and a row's
// reduction is recomputed when its rate is positive, differs from its burden
// and one of them is 20.5 (a row that does not move has these values before
// as after). Aliases: PRODUTOS P, SUBGRUPOS S, the two rule tables T.
extern const std::vector<AlcanceTabela> AlcanceAtualizacao;

} // namespace quorvat
