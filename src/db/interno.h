#pragma once
// State shared by TConexao and TConsulta. Internal to the database layer.

#include "db/cliente.h"
#include "db/conexao.h"

#include <chrono>
#include <optional>
#include <set>

namespace quorvat::db {

struct TConexao::Impl {
    ParametrosConexao P;
    interno::TClienteFB* Cliente = nullptr;
    Firebird::IAttachment* Anexo = nullptr;
    Firebird::ITransaction* Transacao = nullptr;
    bool Remoto = false;
    // The shortest preparation on this attachment (TConexao::IdaEVolta).
    std::optional<std::chrono::microseconds> MenorPreparo;
    QString Charset;          // the database's default character set
    bool CharsetUtf8 = false; // decides how NONE columns are read
    bool AutoCommitAtual = true;
    int Profundidade = 0;
    std::set<TConsulta*> Consultas;

    void Conectar();
    // Attaches, or creates the database when a character set is given.
    void Anexar(const QString& criarComCharset);
    void FecharConsultas();
    void EncerrarTransacao(bool confirmar);
    void ConfirmarRetendo();
    void DesfazerRetendo();
    // Text of a statement as the attachment (character set NONE) must get it.
    QByteArray TextoSql(const QString& sql) const;
};

} // namespace quorvat::db
