#pragma once
// Errors of the database layer: the server's full message (every status
// line), the SQLSTATE and the list of Firebird error codes.

#include "platform/erro.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace quorvat::db {

class EBancoDados : public Erro {
public:
    EBancoDados(QString mensagem, QString sqlState = {}, std::vector<std::intptr_t> codigos = {});

    const QString& SqlState() const noexcept { return FSqlState; }
    const std::vector<std::intptr_t>& Codigos() const noexcept { return FCodigos; }
    bool TemCodigo(std::intptr_t codigo) const;

    // A write that met a row or table locked by another transaction
    // (deadlock, update conflict, lock conflict or time-out; SQLSTATE 40001).
    bool ConflitoDeBloqueio() const;
    // The network request to the server could not be completed.
    bool ErroDeRede() const;
    // The attachment was lost (network, server gone or shut down): a request
    // sent may or may not have been carried out.
    bool ConexaoPerdida() const;

private:
    QString FSqlState;
    std::vector<std::intptr_t> FCodigos;
};

} // namespace quorvat::db
