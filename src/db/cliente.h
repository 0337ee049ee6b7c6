#pragma once
// The Firebird client library, loaded on first use and kept for the life of
// the process, and the conversion of its status vectors into EBancoDados.
// Internal to the database layer.

#include "db/erros.h"

#include <QString>
#include <firebird/Interface.h>

namespace quorvat::db::interno {

struct TClienteFB {
    Firebird::IMaster* Master = nullptr;
    Firebird::IUtil* Util = nullptr;
    Firebird::IProvider* Provedor = nullptr;
    int (*SqlState)(char*, const ISC_STATUS*) = nullptr;
};

// Loads the library by the given name the first time (once per process);
// raises EBancoDados naming the library and QUORVAT_FB_CLIENT when it cannot.
TClienteFB& Cliente(const QString& biblioteca);

// A status object of the client, disposed with the wrapper.
class TStatus {
public:
    explicit TStatus(TClienteFB& cliente);
    ~TStatus();
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &FWrapper; }
    Firebird::CheckStatusWrapper& Wrapper() { return FWrapper; }
    bool Falhou() const;
    // Raises the error in the status (and resets it) when there is one.
    void Verificar();
    // The error in the status, as an exception object (status reset).
    EBancoDados Erro();

private:
    TClienteFB& FCliente;
    Firebird::CheckStatusWrapper FWrapper;
};

} // namespace quorvat::db::interno
