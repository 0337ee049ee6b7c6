#pragma once
// Named parameters (:NAME) of a statement turned into the positional markers
// the server takes, without touching string literals, quoted identifiers and
// comments. Not for PSQL bodies, where :var is the language's own syntax.

#include <QString>
#include <QStringList>

namespace quorvat::db {

struct TSqlPosicional {
    QString Texto;     // the statement with "?" in place of each :NAME
    QStringList Nomes; // upper-cased names, one per marker, in order (may repeat)
};

// Raises EBancoDados for an unterminated literal, identifier or comment.
TSqlPosicional TraduzirParametros(const QString& sql);

} // namespace quorvat::db
