#pragma once
// The products the connection's current transaction has changed, read in
// few round trips.

#include "db/conexao.h"

#include <QStringList>

namespace quorvat {

// Their ids, in id order: the rows of PRODUTOS whose record version is the
// transaction's.
QStringList LerProdutosMovidos(db::TConexao& conexao);

} // namespace quorvat
