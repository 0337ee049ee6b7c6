#pragma once
// The statements of the rate update: the selection of the products it
// touches (with the values the update will give them), the statements run in
// its one transaction, and the replication markers written in it.

#include <QString>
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

// The rows each group of statements is about to change, as conditions on
// the table's alias (PRODUTOS P, SUBGRUPOS S, TRIBUTACAOESPECIAL and
// TRIBUTACAOESPECIFICA T). The rows are locked and their values kept for the
// undo file right before the statements run: BloqueiosAntes before the
// first statement (the rows the moving statements and the zero-reduction
// statements change, plus the subgroups whose reduction is recomputed),
// ProdutosRecalculados after the marker phase, right before the last
// statement (a lock creates a record version, so locking products that are
// not moved earlier would make them look moved).
struct BloqueioTabela {
    QString Tabela;
    QString Alias;
    QString Condicao;
};
extern const std::vector<BloqueioTabela> BloqueiosAntes;
extern const BloqueioTabela ProdutosRecalculados;

} // namespace quorvat
