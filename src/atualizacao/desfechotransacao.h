#pragma once
// Whether a transaction committed, asked of the database after the answer
// to its commit was lost with the connection.
//
// Firebird 3 has no call that gives another transaction's state. What a
// new attachment can see: MON$TRANSACTIONS lists the transaction while the
// server has not ended it yet (it rolls back a dead attachment's work once
// it notices the attachment is gone); once it has ended, a row version it
// wrote (RDB$RECORD_VERSION equal to its number) is visible to a new
// read-committed transaction only if it committed; a rolled-back version
// never is.

#include "db/conexao.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace quorvat {

enum class Desfecho {
    Confirmada,   // a row it wrote is there: the work is in the database
    Desfeita,     // ended, and nothing it wrote is there
    Desconhecido, // the server did not answer, or still runs it
};

struct DesfechoTransacao {
    Desfecho Resultado = Desfecho::Desconhecido;
    QString Motivo; // for Desconhecido: why it could not be told
};

// Connects anew with `parametros` and asks about transaction `numero`,
// which wrote rows in some of `tabelas`. Waits at most `espera` for the
// server to end it; every attachment made here is closed before returning.
DesfechoTransacao ConsultarDesfecho(const db::ParametrosConexao& parametros, qint64 numero, const QStringList& tabelas,
                                    std::chrono::milliseconds espera);

} // namespace quorvat
