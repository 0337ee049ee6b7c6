#pragma once
// The statements of the rate update: the selection of the products it
// touches (with the values the update will give them), the statements run in
// its one transaction, and the replication markers written in it.

#include <QString>
#include "notice/capturadesfazer.h"

#include <QStringList>
#include <vector>

namespace quorvat {

// The products whose rate or burden is 18 or 19, in name order, with their
// current values and, as NOVAALIQUOTA, NOVAREDUCAO and NOVACARGA, exactly the
// values the update statements will store for them: the same expressions,
// the server's arithmetic, and every value cast to the type of the column it
// goes into.
extern const QString SelecaoProdutos;

// The rate change, in the order it runs. The first ComandosAntesDosMovidos
// statements are the only ones that change products before the marker
// phase: right after them, the products this transaction moved are exactly
// the rows whose record version is the transaction's (ProdutosMovidos).
// The products' reductions are recomputed by the last statement, after the
// marker phase.
extern const QStringList ComandosAtualizacao;
constexpr int ComandosAntesDosMovidos = 9;

// The ids of the products the transaction has moved, in id order.
extern const QString ProdutosMovidos;

// Where the rows the statements change lie before the update, for the undo
// file: a row is moved when its rate or burden is 18 or 19, and a row's
// reduction is recomputed when its rate is positive, differs from its burden
// and one of them is 20.5 (a row that does not move has these values before
// as after). Aliases: PRODUTOS P, SUBGRUPOS S, the two rule tables T.
extern const std::vector<AlcanceTabela> AlcanceAtualizacao;

} // namespace quorvat
