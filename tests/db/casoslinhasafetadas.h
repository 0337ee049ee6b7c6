/*
 * Checks that LinhasAfetadas reports the rows changed by the last command a TConsulta ran.
 * CasosLinhasAfetadas lists the cases; each runs its own steps on a fresh connection and query,
 * and the test compares the result with Esperado. VerificarLinhasAfetadas takes a factory that
 * builds the test database in a temporary folder, so every case starts from the same three rows.
 * It then checks that the count throws EBancoDados after a disconnect and after a failed run,
 * rather than giving a stale number.
 */
#pragma once
// The rows a command changed, asked of the server only when read: the cases
// run on the embedded engine (tests/db) and on a server (tests/servidor),
// where the question is a message of its own.

#include "db/consulta.h"
#include "support/bancoteste.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvat::teste {

struct CasoLinhasAfetadas {
    std::string Nome;
    // Runs the commands on a connection to a database holding P1, P2 and P3
    // and returns what LinhasAfetadas gives at the end.
    std::function<int(db::TConexao&, db::TConsulta&)> Passos;
    // The value Passos must return; 3 is every seeded row, 0 means the last command changed
    // nothing or has not run.
    int Esperado;
};

// The lambdas capture the two statements by value, so the returned list stays valid after this
// function returns.
inline std::vector<CasoLinhasAfetadas> CasosLinhasAfetadas()
{
    const QString todos = QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = 'mudou'");
    // The :ID parameter lets a case run the same statement against different rows.
    const QString umId = QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = 'mudou' WHERE IDPRODUTO = :ID");
    return {
        {"auto-commit",
         [=](db::TConexao&, db::TConsulta& q) {
             q.DefinirSQL(todos);
             q.Executar();
             return q.LinhasAfetadas();
         },
         3},
        {"inside a transaction",
         [=](db::TConexao& c, db::TConsulta& q) {
             c.IniciarTransacao();
             q.DefinirSQL(todos);
             q.Executar();
             // Read while the transaction is still open, before Confirmar.
             const int n = q.LinhasAfetadas();
             c.Confirmar();
             return n;
         },
         3},
        {"asked after the commit",
         [=](db::TConexao& c, db::TConsulta& q) {
             c.IniciarTransacao();
             q.DefinirSQL(umId);
             q.ParamTexto(QStringLiteral("ID"), QStringLiteral("P2"));
             q.Executar();
             c.Confirmar();
             // Read only after Confirmar, so the count must survive the commit: P2 alone gives 1.
             return q.LinhasAfetadas();
         },
         1},
        {"the last of several runs",
         [=](db::TConexao&, db::TConsulta& q) {
             q.DefinirSQL(umId);
             q.ParamTexto(QStringLiteral("ID"), QStringLiteral("P1"));
             q.Executar();
             EXPECT_EQ(q.LinhasAfetadas(), 1);
             q.Executar(); // same command, same row
             q.ParamTexto(QStringLiteral("ID"), QStringLiteral("nenhum"));
             // No row matches "nenhum", so the expected 0 shows the count belongs to this last run
             // and is not a sum of the runs (1 + 1 + 0 = 2).
             q.Executar();
             return q.LinhasAfetadas();
         },
         0},
        {"asked twice",
         [=](db::TConexao&, db::TConsulta& q) {
             q.DefinirSQL(QStringLiteral("DELETE FROM PRODUTOS WHERE IDPRODUTO <> 'P3'"));
             q.Executar();
             EXPECT_EQ(q.LinhasAfetadas(), 2);
             // A second read must give the same 2 (P1 and P2 deleted), not 0.
             return q.LinhasAfetadas();
         },
         2},
        {"a new command not yet run",
         [=](db::TConexao&, db::TConsulta& q) {
             q.DefinirSQL(todos);
             q.Executar();
             q.DefinirSQL(umId);
             // Setting new SQL drops the earlier run's count of 3, so 0 is expected.
             return q.LinhasAfetadas();
         },
         0},
        {"an insert",
         [=](db::TConexao&, db::TConsulta& q) {
             // Copies P2 and P3 as P2b and P3b; P1 is left out, so 2 rows are inserted.
             q.DefinirSQL(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) SELECT IDPRODUTO || 'b', "
                                         "NOMEPRODUTO FROM PRODUTOS WHERE IDPRODUTO <> 'P1'"));
             q.Executar();
             return q.LinhasAfetadas();
         },
         2},
    };
}

inline void VerificarLinhasAfetadas(const std::function<std::unique_ptr<TBancoTeste>(const TPastaTemp&)>& criar)
{
    for (const CasoLinhasAfetadas& caso : CasosLinhasAfetadas()) {
        SCOPED_TRACE(caso.Nome);
        // A new folder and database for each case, so earlier updates and deletes do not change
        // later counts.
        TPastaTemp pasta;
        const std::unique_ptr<TBancoTeste> banco = criar(pasta);
        banco->Executar(QStringList{
            QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) VALUES ('P1', 'a')"),
            QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) VALUES ('P2', 'b')"),
            QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) VALUES ('P3', 'c')"),
        });
        db::TConexao c(banco->Parametros());
        db::TConsulta q(c);
        // The connection is never opened explicitly; the steps rely on the first command to
        // attach.
        EXPECT_EQ(caso.Passos(c, q), caso.Esperado);
    }

    // A count nobody read before its command was let go is not made up.
    TPastaTemp pasta;
    const std::unique_ptr<TBancoTeste> banco = criar(pasta);
    banco->Executar(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) VALUES ('P1', 'a')"));
    db::TConexao c(banco->Parametros());
    db::TConsulta q(c);
    q.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = 'mudou'"));
    q.Executar();
    // The command's count is never read before the disconnect, so no value may be reported
    // afterwards.
    c.Desconectar();
    EXPECT_THROW(q.LinhasAfetadas(), db::EBancoDados);

    // Nor one of a run that failed.
    db::TConexao c2(banco->Parametros());
    db::TConsulta q2(c2);
    q2.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = :NOME"));
    q2.ParamTexto(QStringLiteral("NOME"), QStringLiteral("curto"));
    // This run succeeds with "curto", so the next failed run must not fall back to this earlier
    // count.
    q2.Executar();
    // A 5000-character value, which the test expects the server to refuse.
    q2.ParamTexto(QStringLiteral("NOME"), QString(5000, QLatin1Char('x')));
    EXPECT_THROW(q2.Executar(), db::EBancoDados);
    EXPECT_THROW(q2.LinhasAfetadas(), db::EBancoDados);
}

} // namespace quorvat::teste
