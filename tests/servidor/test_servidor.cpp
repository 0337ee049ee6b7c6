// Needs the Firebird test server on 127.0.0.1 (scripts/fb-server).
#include "db/consulta.h"
#include "platform/configprograma.h"
#include "support/bancoteste.h"
#include "support/isql.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quorvat;
using namespace quorvat::db;
using teste::TBancoTeste;
using teste::TPastaTemp;

namespace {
QString Protocolo(TConexao& c)
{
    TConsulta q(c);
    q.DefinirSQL("SELECT MON$REMOTE_PROTOCOL P FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.Abrir();
    return q.CampoTexto("P");
}
} // namespace

TEST(Servidor, PrefixoDeServidorChegaAoServidor)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, "h.fdb", "WIN1252", true);
    ASSERT_TRUE(banco.Banco().startsWith(teste::HostServidorDeTeste() + ":"));
    TConexao c(banco.Parametros());
    c.Conectar();
    EXPECT_TRUE(c.AnexoRemoto());
    EXPECT_EQ(Protocolo(c), "TCPv4");
    // Through a server the wire is compressed (a tenth of the bytes).
    TConsulta q(c);
    q.DefinirSQL("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') C FROM RDB$DATABASE");
    q.Abrir();
    EXPECT_EQ(q.CampoTexto("C"), "TRUE");
}

TEST(Servidor, CaminhoSimplesVaiAoServidorLocalQuandoEleRoda)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, "h.fdb", "WIN1252", true);
    ParametrosConexao p;
    p.Banco = banco.Arquivo(); // no host prefix
    TConexao c(p);
    c.Conectar();
    EXPECT_TRUE(c.AnexoRemoto());
    EXPECT_FALSE(Protocolo(c).isEmpty()); // the embedded engine has no protocol
}

TEST(Servidor, SenhaErradaERecusadaComAMensagemDoServidor)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, "h.fdb", "WIN1252", true);
    ParametrosConexao p = banco.Parametros();
    p.Senha = "senha-errada";
    TConexao c(p);
    try {
        c.Conectar();
        FAIL() << "attached with a wrong password";
    } catch (const EBancoDados& e) {
        EXPECT_EQ(e.SqlState(), "28000");
        EXPECT_TRUE(e.Mensagem().contains("user name and password are not defined")) << e.what();
    }
    EXPECT_FALSE(c.Conectado());
}

TEST(Servidor, OutroProcessoSegurandoALinhaFazFalharNaHora)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, "h.fdb", "WIN1252", true);
    banco.Executar("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO) VALUES ('P1', 18)");
    teste::TIsql outro(banco.Banco());
    outro.Executar("UPDATE PRODUTOS SET NOMEPRODUTO = 'outro usuario' WHERE IDPRODUTO = 'P1';");

    TConexao c(banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL("UPDATE PRODUTOS SET ALIQUOTAPRO = 20.5 WHERE ALIQUOTAPRO IN (18, 19)");
    QElapsedTimer tempo;
    tempo.start();
    try {
        q.Executar();
        FAIL() << "updated a row held by another process";
    } catch (const EBancoDados& e) {
        EXPECT_LT(tempo.elapsed(), 2000);
        EXPECT_TRUE(e.ConflitoDeBloqueio()) << e.what();
        EXPECT_TRUE(e.Mensagem().contains("update conflicts with concurrent update")) << e.what();
    }
    outro.Executar("ROLLBACK;");
    q.Executar(); // once released, the same statement goes through
    EXPECT_EQ(banco.Valor("SELECT ALIQUOTAPRO FROM PRODUTOS"), "20.5");
}
