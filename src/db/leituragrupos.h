#pragma once
// Reading many rows in few round trips. A Firebird 3 server sends a query's
// rows in batches of at most about a thousand rows, each batch one round
// trip; across a network a large read costs its rows / 1000 round trips
// whatever their size. Here the server puts several rows side by side in
// one (the same values in the same types: nothing is converted), and they
// are taken apart again on arrival, so the rows come in an eighth of the
// round trips.

#include "db/conexao.h"
#include "db/consulta.h"

#include <QString>
#include <chrono>

namespace quorvat::db {

// Rows side by side in one fetched row.
constexpr int LinhasPorGrupo = 8;

// The rows of `sql`, a SELECT without ORDER BY or parameters whose columns
// have the types `tipos` (one a column, as a PSQL variable takes it:
// "TYPE OF COLUMN PRODUTOS.IDPRODUTO", "INTEGER"), exactly as reading it
// directly would give them. `ordem`, an ORDER BY list over the columns named
// C0, C1..., gives their order (empty: the order the server reads them in).
// A statement the server will not take grouped is read directly.
//
// Grouping costs the server a little work for every row and saves a round
// trip for every thousand rows or so: it is used from a round trip of
// AgruparAPartirDe on (any network); on a shorter one (a server on the same
// machine, the embedded engine) the rows are read directly, unless
// `sempreAgrupar`.
constexpr std::chrono::microseconds AgruparAPartirDe{500};
TLinhasLidas LerEmGrupos(TConexao& conexao, const QString& sql, const QStringList& tipos, const QString& ordem = {},
                         bool sempreAgrupar = false);

// The grouped form of `sql`, a PSQL block (for tests).
QString SqlEmGrupos(const QString& sql, const QStringList& tipos, const QString& ordem);

} // namespace quorvat::db
