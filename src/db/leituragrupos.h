#pragma once
// Reading many rows in few round trips. A Firebird 3 server sends a query's
// rows in batches of at most about a thousand rows, each batch one round
// trip; across a network a large read costs its rows / 1000 round trips
// whatever their size. Here the server puts several rows side by side in
// one (the same values in the same types: nothing is converted), and they
// are taken apart again on arrival, so the rows come in a fraction of the
// round trips.

#include "db/conexao.h"
#include "db/consulta.h"

#include <QString>
#include <chrono>

namespace quorvat::db {

// Rows side by side in one fetched row.
constexpr int LinhasPorGrupo = 8;

// The rows of `sql`, a SELECT of `colunas` columns without ORDER BY or
// parameters, exactly as reading it directly would give them. `ordem`, an
// ORDER BY list over the columns named C0, C1..., gives their order (empty:
// the order the server reads them in); not over a DOUBLE PRECISION column,
// which the server's sort gives back with a negative zero made plain zero. A statement the grouping does not
// suit (a column type the server cannot take the greatest of, a BLOB) is
// read directly.
//
// Grouping costs the server work for every row (30,000 rows of four
// columns: about 200 ms where the direct reading takes 45), and saves a
// round trip for every thousand or so: it pays from a round trip of about
// AgruparAPartirDe on. On a shorter one (a local network, the same machine,
// the embedded engine) the rows are read directly, unless `sempreAgrupar`.
constexpr std::chrono::milliseconds AgruparAPartirDe{5};
TLinhasLidas LerEmGrupos(TConexao& conexao, const QString& sql, int colunas, const QString& ordem = {},
                         bool sempreAgrupar = false);

// The grouped form of `sql` (for tests and the benchmark).
QString SqlEmGrupos(const QString& sql, int colunas, const QString& ordem);

} // namespace quorvat::db
