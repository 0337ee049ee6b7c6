// Needs the Firebird test server on 127.0.0.1 (scripts/fb-server).
#include "db/consulta.h"
#include "db/leituragrupos.h"
#include "platform/configprograma.h"
#include "support/bancoteste.h"
#include "support/isql.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvat;
using namespace quorvat::db;
using teste::TBancoTeste;
using teste::TPastaTemp;

namespace {
// A TCP port of 127.0.0.1 that was free a moment ago (0: none), or whether
// something listens on `porta`.
int PortaLivre(int porta = 0)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(porta));
    socklen_t n = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    ::close(s);
    return ok ? ntohs(a.sin_port) : 0;
}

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

// The round trip a connection measures is its network's: through a proxy
// that holds every chunk 4 ms each way it is at least 8 ms, and large reads
// go grouped; straight to the server on this machine it is a fraction of
// that.
TEST(Servidor, IdaEVoltaEADaRede)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, "r.fdb", "WIN1252", true);
    const int porta = PortaLivre();
    ASSERT_NE(porta, 0);
    const QString destino = QString::number(teste::PortaServidorDeTeste());
    QProcess proxy;
    proxy.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/proxyatraso"),
                {QString::number(porta), destino, QStringLiteral("4000"), pasta.Caminho() + QStringLiteral("ctl"),
                 QStringLiteral("120")});
    ASSERT_TRUE(proxy.waitForStarted());
    // Listening once its port can no longer be taken.
    for (int i = 0; i < 100 && PortaLivre(porta) != 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(PortaLivre(porta), 0);

    ParametrosConexao p = banco.Parametros();
    p.Banco = QStringLiteral("127.0.0.1/%1:%2").arg(porta).arg(banco.Arquivo());
    TConexao longe(p);
    const auto antesDeLer = longe.IdaEVolta();
    EXPECT_GE(antesDeLer, std::chrono::milliseconds(8));
    EXPECT_LT(antesDeLer, std::chrono::milliseconds(200));
    TConsulta q(longe);
    q.DefinirSQL("SELECT 1 FROM RDB$DATABASE");
    q.Abrir();
    EXPECT_GE(longe.IdaEVolta(), AgruparAPartirDe);

    TConexao perto(banco.Parametros());
    EXPECT_LT(perto.IdaEVolta(), std::chrono::milliseconds(4));
    longe.Desconectar();
    proxy.terminate();
    proxy.waitForFinished();
}
