#include "db/erros.h"

#include <algorithm>
#include <ibase.h>

namespace quorvat::db {

EBancoDados::EBancoDados(QString mensagem, QString sqlState, std::vector<std::intptr_t> codigos)
    : Erro(std::move(mensagem))
    , FSqlState(std::move(sqlState))
    , FCodigos(std::move(codigos))
{
}

bool EBancoDados::TemCodigo(std::intptr_t codigo) const
{
    return std::find(FCodigos.begin(), FCodigos.end(), codigo) != FCodigos.end();
}

bool EBancoDados::ConflitoDeBloqueio() const
{
    // A row conflict does not start with the lock-conflict code; any of
    // these anywhere in the vector means another transaction holds the row.
    return FSqlState == QLatin1String("40001") || TemCodigo(isc_deadlock) || TemCodigo(isc_update_conflict) ||
           TemCodigo(isc_lock_conflict) || TemCodigo(isc_lock_timeout);
}

bool EBancoDados::ErroDeRede() const { return TemCodigo(isc_network_error); }

bool EBancoDados::ConexaoPerdida() const
{
    for (const std::intptr_t codigo : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                                       isc_lost_db_connection, isc_att_shutdown, isc_shutdown, isc_bad_db_handle})
        if (TemCodigo(codigo))
            return true;
    return false;
}

} // namespace quorvat::db
