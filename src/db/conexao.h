#pragma once
// A connection to a Firebird database, over the Firebird client library
// (loaded at the first connect). Behaviour:
//  - Connecting happens on the first Abrir/Executar of a query (or Conectar):
//    attach with user, password and a 5 s connect time-out, no character set,
//    role or dialect; then start the one server transaction of the connection
//    (write, read committed, record version, no wait), which lives until the
//    disconnection: commits and rollbacks are retaining.
//  - The database string is handed to the client unchanged; a plain path is
//    tried through a local server first and opens the file with the embedded
//    engine only when no server answers.
//  - Auto-commit (on by default): every executed statement that is not a
//    SELECT is committed (retaining) right after it ran.
//  - Explicit transactions: IniciarTransacao switches auto-commit off and
//    counts depth; Confirmar/Desfazer act at depth 1 only and restore
//    auto-commit (also when they fail).
//  - Desconectar closes open queries, commits (auto-commit on) or rolls back
//    (explicit transaction open), then detaches. When one of those steps
//    fails it raises, but the attachment is dropped all the same: the
//    connection is closed afterwards either way.
//  - Text is exchanged as Unicode whatever the database's character set.

#include "db/erros.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace quorvat::db {

// The settings of a connection, copied as a whole by whoever needs a
// connection of its own with the same settings.
struct ParametrosConexao {
    QString Banco;                     // database string, as configured
    std::optional<QString> Usuario;    // nothing: QUORVAT_FB_USER when connecting
    std::optional<QString> Senha;      // nothing: QUORVAT_FB_PASSWORD when connecting
    std::optional<QString> Biblioteca; // nothing: QUORVAT_FB_CLIENT when connecting
    int TempoLimiteConexao = 5;        // seconds
    bool AutoCommit = true;
    bool SomenteLeitura = false;
};

class TConsulta;

class TConexao {
public:
    TConexao();
    explicit TConexao(const ParametrosConexao& parametros);
    ~TConexao(); // disconnects; never throws
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;

    // A copy of every setting (not the open attachment).
    ParametrosConexao Parametros() const;
    // Replaces every setting; the database takes effect at the next connect.
    void DefinirParametros(const ParametrosConexao& parametros);

    // Only records the value; an open attachment is not affected until the
    // connection is closed and opened again.
    void DefinirBanco(const QString& banco);
    QString Banco() const;

    void Conectar();
    void Desconectar();
    bool Conectado() const;

    bool AutoCommit() const;
    void DefinirAutoCommit(bool ligado);

    void IniciarTransacao();
    void Confirmar();
    void Desfazer();
    int ProfundidadeTransacao() const;

    // Creates an empty database at Banco() with the given default character
    // set (for tests, the demo and benchmarks); the connection stays closed.
    void CriarBanco(const QString& charsetPadrao);

    // How long a round trip to the server takes: the shortest preparation of
    // a statement on the attachment so far (a round trip and a little of
    // the server's work), or, before the first, a ping. Zero on the
    // embedded engine. Connects when needed.
    std::chrono::microseconds IdaEVolta();

    // Facts about the open attachment (for diagnostics and tests).
    bool AnexoRemoto() const;     // through a server, not the embedded engine
    QString CharsetBanco() const; // the database's default character set

private:
    friend class TConsulta;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quorvat::db
