/*
 * Tests TConexao against a test database: opening the embedded engine when no server is named,
 * auto-commit versus nested explicit transactions, rollback, and what disconnecting or destruction
 * does to open work. It also checks that a new database takes effect only after reconnecting, and
 * how errors arrive: lock conflicts, unknown tables, unreachable servers, missing files and a
 * missing client library. Each Conexao test gets its own temporary folder and database. Contar and
 * the fixture's Valor and Linhas read through TBancoTeste rather than the connection under test,
 * which is how the tests see what is committed.
 */
#include "db/consulta.h"
#include "support/bancoteste.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quorvat;
using namespace quorvat::db;
using teste::TBancoTeste;
using teste::TPastaTemp;

namespace {

class Conexao : public ::testing::Test {
protected:
    TPastaTemp Pasta;
    // Declared after Pasta, so the folder exists before the database is created in it.
    TBancoTeste Banco{Pasta};

    int Contar(const QString& tabela) const
    {
        return Banco.Valor(QStringLiteral("SELECT COUNT(*) FROM ") + tabela).toInt();
    }

    // Uses its own TConsulta on the given connection, so the insert follows whatever transaction
    // mode c is in.
    static void Inserir(TConexao& c, const QString& id, const QString& nome = QStringLiteral("x"))
    {
        TConsulta q(c);
        q.DefinirSQL(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO) VALUES (:ID, :NOME)"));
        q.ParamTexto(QStringLiteral("ID"), id);
        q.ParamTexto(QStringLiteral("NOME"), nome);
        q.Executar();
    }
};

} // namespace

TEST_F(Conexao, PlainPathSemServidorAbreEmbutido)
{
    TConexao c(Banco.Parametros());
    EXPECT_FALSE(c.Conectado());
    c.Conectar();
    EXPECT_TRUE(c.Conectado());
    EXPECT_FALSE(c.AnexoRemoto());
    // The test database is expected to use the WIN1252 character set.
    EXPECT_EQ(c.CharsetBanco(), QStringLiteral("WIN1252"));
}

TEST_F(Conexao, AutoCommitConfirmaCadaComandoNaHora)
{
    TConexao c(Banco.Parametros());
    EXPECT_TRUE(c.AutoCommit());
    Inserir(c, QStringLiteral("P1"));
    EXPECT_EQ(Contar(QStringLiteral("PRODUTOS")), 1); // seen by another attachment at once
}

TEST_F(Conexao, TransacaoExplicitaAninhadaConfirmaSoNaProfundidadeUm)
{
    TConexao c(Banco.Parametros());
    c.IniciarTransacao();
    c.IniciarTransacao();
    // Each IniciarTransacao adds one level; auto-commit stays off while the depth is above zero.
    EXPECT_EQ(c.ProfundidadeTransacao(), 2);
    EXPECT_FALSE(c.AutoCommit());
    Inserir(c, QStringLiteral("P1"));
    c.Confirmar();
    EXPECT_EQ(c.ProfundidadeTransacao(), 1);
    // The inner Confirmar only lowers the depth to 1; another attachment still sees no rows.
    EXPECT_EQ(Contar(QStringLiteral("PRODUTOS")), 0);
    c.Confirmar();
    EXPECT_EQ(c.ProfundidadeTransacao(), 0);
    EXPECT_TRUE(c.AutoCommit());
    EXPECT_EQ(Contar(QStringLiteral("PRODUTOS")), 1);
    EXPECT_THROW(c.Confirmar(), EBancoDados); // auto-commit is on again
    EXPECT_THROW(c.Desfazer(), EBancoDados);
}

TEST_F(Conexao, DesfazerDesfazTudoDesdeOInicio)
{
    TConexao c(Banco.Parametros());
    Inserir(c, QStringLiteral("ANTES"));
    c.IniciarTransacao();
    Inserir(c, QStringLiteral("P1"));
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = 'mudou'"));
    q.Executar();
    // Two rows: ANTES, auto-committed earlier, and P1, inserted inside the transaction.
    EXPECT_EQ(q.LinhasAfetadas(), 2);
    // Undoes everything since IniciarTransacao: P1 goes and ANTES keeps its name 'x'.
    c.Desfazer();
    EXPECT_TRUE(c.AutoCommit());
    EXPECT_EQ(Banco.Linhas(QStringLiteral("SELECT IDPRODUTO, NOMEPRODUTO FROM PRODUTOS")),
              QStringList{QStringLiteral("ANTES|x")});
}

TEST_F(Conexao, TransacaoSoComAutoCommitLigadoOuJaAberta)
{
    ParametrosConexao p = Banco.Parametros();
    p.AutoCommit = false;
    TConexao c(p);
    // With auto-commit off from the start, an explicit transaction is refused.
    EXPECT_THROW(c.IniciarTransacao(), EBancoDados);
    EXPECT_THROW(c.Confirmar(), EBancoDados); // not connected
}

TEST_F(Conexao, ConfirmacoesRetendoMantemUmaTransacaoNoServidor)
{
    TConexao c(Banco.Parametros());
    TConsulta q(c);
    // CURRENT_CONNECTION gives this attachment's id, used below to count its transactions in the
    // monitoring tables.
    q.DefinirSQL(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    q.Abrir();
    const QString anexo = q.CampoTexto(QStringLiteral("CURRENT_CONNECTION"));
    for (int i = 0; i < 3; ++i)
        Inserir(c, QStringLiteral("P%1").arg(i));
    c.IniciarTransacao();
    Inserir(c, QStringLiteral("P9"));
    c.Confirmar();
    // After three auto-committed inserts and one explicit transaction, only one transaction is
    // left open on the server for this attachment.
    EXPECT_EQ(Banco.Valor(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ") + anexo),
              QStringLiteral("1"));
}

TEST_F(Conexao, DesconectarConfirmaOuDesfazConformeOModo)
{
    {
        ParametrosConexao p = Banco.Parametros();
        p.AutoCommit = false; // nothing committed by the statements themselves
        TConexao c(p);
        Inserir(c, QStringLiteral("MANUAL"));
        c.DefinirAutoCommit(true);
        c.Desconectar(); // auto-commit on: the open work is committed
    }
    {
        TConexao c(Banco.Parametros());
        c.IniciarTransacao();
        Inserir(c, QStringLiteral("EXPLICITA"));
    } // destroyed with the explicit transaction open: rolled back
    // Only MANUAL survives: it was committed on disconnect, while EXPLICITA was rolled back.
    EXPECT_EQ(Banco.Linhas(QStringLiteral("SELECT IDPRODUTO FROM PRODUTOS")), QStringList{QStringLiteral("MANUAL")});
}

TEST_F(Conexao, NovoBancoSoValeAposReconectar)
{
    TPastaTemp outraPasta;
    TBancoTeste outro(outraPasta);
    outro.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '2', 'Outro')"));
    Banco.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '1', 'Primeiro')"));
    TConexao c(Banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("SELECT NOMEUSUARIO FROM USUARIOS"));
    q.Abrir();
    EXPECT_EQ(q.CampoTexto(QStringLiteral("NOMEUSUARIO")), QStringLiteral("Primeiro"));
    c.DefinirBanco(outro.Banco());
    // The new database is ignored while the current attachment lasts.
    q.Abrir();
    EXPECT_EQ(q.CampoTexto(QStringLiteral("NOMEUSUARIO")), QStringLiteral("Primeiro"));
    c.Desconectar();
    EXPECT_FALSE(q.Aberta()); // closed by the disconnection
    // Reopening reconnects, now to the other database.
    q.Abrir();
    EXPECT_EQ(q.CampoTexto(QStringLiteral("NOMEUSUARIO")), QStringLiteral("Outro"));
}

TEST_F(Conexao, ConflitoDeBloqueioFalhaNaHoraComAMensagemDoServidor)
{
    Banco.Executar(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO) VALUES ('P1', 18)"));
    TConexao outroUsuario(Banco.Parametros());
    outroUsuario.IniciarTransacao();
    TConsulta trava(outroUsuario);
    trava.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 17 WHERE IDPRODUTO = 'P1'"));
    // outroUsuario keeps its transaction open, holding an uncommitted change to P1.
    trava.Executar();

    TConexao c(Banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 20.5 WHERE ALIQUOTAPRO = 18"));
    QElapsedTimer relogio;
    relogio.start();
    try {
        q.Executar();
        FAIL() << "the locked row was updated";
    } catch (const EBancoDados& e) {
        // Under two seconds: the conflict must be reported at once rather than after waiting for
        // the lock.
        EXPECT_LT(relogio.elapsed(), 2000);
        EXPECT_TRUE(e.ConflitoDeBloqueio());
        EXPECT_EQ(e.SqlState(), QStringLiteral("40001"));
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("update conflicts with concurrent update"))) << e.what();
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("concurrent transaction number"))) << e.what();
    }
}

TEST_F(Conexao, ErroDeComandoTrazMensagemCompletaESqlState)
{
    TConexao c(Banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE"));
    try {
        q.Abrir();
        FAIL();
    } catch (const EBancoDados& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("42S02"));
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("Table unknown"))) << e.what();
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("TABELA_QUE_NAO_EXISTE"))) << e.what();
        // At least two error codes are expected.
        EXPECT_GE(e.Codigos().size(), 2u);
    }
}

TEST(ConexaoSemBanco, ServidorNomeadoQueNaoRespondeNaoCaiNoEmbutido)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    ParametrosConexao p;
    // The file exists, so opening it embedded would succeed; the test requires a network error
    // instead.
    p.Banco = QStringLiteral("127.0.0.1/3999:") + banco.Arquivo(); // nothing listens there
    TConexao c(p);
    try {
        c.Conectar();
        FAIL() << "attached without a server";
    } catch (const EBancoDados& e) {
        EXPECT_TRUE(e.ErroDeRede()) << e.what();
    }
    EXPECT_FALSE(c.Conectado());
}

TEST(ConexaoSemBanco, BancoInexistenteTrazMensagemDoServidor)
{
    TPastaTemp pasta;
    ParametrosConexao p;
    // The file is never created; the attach is tried only when Abrir needs it.
    p.Banco = pasta.Arquivo(QStringLiteral("nao-existe.fdb"));
    TConexao c(p);
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    try {
        q.Abrir();
        FAIL();
    } catch (const EBancoDados& e) {
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("nao-existe.fdb"))) << e.what();
    }
    EXPECT_FALSE(c.Conectado());
}

// The client library is loaded once per process, so the missing-library case
// runs in a process of its own, before anything else loaded it.
TEST(ConexaoSemBanco, BibliotecaAusenteNoPrimeiroUsoNomeiaBibliotecaEConfiguracao)
{
    // The threadsafe style starts the child by re-running the test binary, so the client library
    // is not yet loaded there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("QUORVAT_FB_CLIENT", "libfbclient-que-nao-existe.so.9");
            TPastaTemp pasta;
            ParametrosConexao p;
            p.Banco = pasta.Arquivo(QStringLiteral("x.fdb"));
            TConexao c(p); // creating it loads nothing
            TConsulta q(c);
            q.DefinirSQL(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            try {
                q.Abrir();
            } catch (const EBancoDados& e) {
                const bool nomeia = e.Mensagem().contains(QStringLiteral("libfbclient-que-nao-existe.so.9")) &&
                                    e.Mensagem().contains(QStringLiteral("QUORVAT_FB_CLIENT"));
                // _Exit ends the child without running destructors; 0 is success, 3 means the
                // message left out a name, 4 means nothing was thrown.
                std::_Exit(nomeia ? 0 : 3);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ConexaoSemBanco, TransacaoIniciadaAntesDeConexaoQueFalhouNaoSobrevive)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    ParametrosConexao p;
    p.Banco = pasta.Arquivo("nao-existe.fdb");
    TConexao c(p);
    // Starting a transaction before any connection is accepted.
    c.IniciarTransacao();
    TConsulta q(c);
    q.DefinirSQL("INSERT INTO USUARIOS VALUES (1, '1', 'a')");
    EXPECT_THROW(q.Executar(), EBancoDados); // the connect fails
    EXPECT_THROW(c.Desfazer(), EBancoDados); // nothing open to roll back...
    EXPECT_EQ(c.ProfundidadeTransacao(), 0); // ...but the transaction is over
    EXPECT_TRUE(c.AutoCommit());

    c.IniciarTransacao();
    // Disconnecting also ends an explicit transaction that never reached a server.
    c.Desconectar();
    EXPECT_EQ(c.ProfundidadeTransacao(), 0);
    c.DefinirBanco(banco.Banco());
    // The same query runs again, now against the existing database.
    q.Executar(); // auto-commit again: committed at once
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM USUARIOS"), "1");
}

TEST_F(Conexao, ConfirmacaoRecusadaNaoDeixaTrabalhoPendenteParaOAutoCommit)
{
    // The commit trigger raises E_RECUSA whenever a RECUSADO row exists, so the commit below
    // fails.
    Banco.Executar({"CREATE EXCEPTION E_RECUSA 'confirmacao recusada'",
                    "CREATE TRIGGER T_RECUSA ON TRANSACTION COMMIT AS BEGIN "
                    "IF (EXISTS(SELECT 1 FROM PRODUTOS WHERE IDPRODUTO = 'RECUSADO')) THEN EXCEPTION E_RECUSA; END"});
    TConexao c(Banco.Parametros());
    c.IniciarTransacao();
    Inserir(c, "RECUSADO");
    try {
        c.Confirmar();
        FAIL() << "the commit trigger did not refuse";
    } catch (const EBancoDados& e) {
        EXPECT_TRUE(e.Mensagem().contains("confirmacao recusada")) << e.what();
    }
    EXPECT_EQ(c.ProfundidadeTransacao(), 0);
    EXPECT_TRUE(c.AutoCommit());
    Inserir(c, "DEPOIS"); // auto-committed: must not carry the refused row along
    // Only DEPOIS remains, so the refused RECUSADO row was not committed with it.
    EXPECT_EQ(Banco.Linhas("SELECT IDPRODUTO FROM PRODUTOS"), QStringList{"DEPOIS"});
}
