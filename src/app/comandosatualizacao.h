#pragma once
// The statements of the rate update: the selection of the products it
// touches (with the values the update will give them), the statements run in
// its one transaction, and the replication markers written in it.

#include <QString>
#include <QStringList>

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

// Markers for the moved products whose ids lie in [:DE, :ATE]; the terminal
// statement is run once per terminal number (:TERMINAL).
extern const QString MarcadorProdutos;
extern const QString MarcadorTerminais;

} // namespace quorvat
