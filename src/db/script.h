#pragma once
// A file of SQL statements, one per block, blocks separated by a line that
// holds only ";" (so statements may hold ";" themselves). Lines starting with
// "--" are comments.

#include <QString>
#include <QStringList>

namespace quorvat::db {

// The statements of the file; raises EArquivo when it cannot be read and
// EBancoDados when it does not exist.
QStringList LerScriptSql(const QString& arquivo);

} // namespace quorvat::db
