// Undoing an update on a database served by a real Firebird server: a wrong
// password is refused with the server's reason and changes nothing; the
// right one restores. A commit whose answer is lost with the connection is
// resolved by asking the server, never guessed.

#include "atualizacaoteste.h"

#include "atualizacao/desfazer/desfazer.h"
#include "support/proxytcp.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <thread>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList Dados = {
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 0, "
    "19)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, 0, 19)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)",
};

// The port of the test server ("host/port"; 3050 when not given).
} // namespace

class TesteServidorDesfazer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!ServidorDeTeste())
            QSKIP("needs the Firebird test server (QUORVAT_TEST_FB_SERVER)");
    }

    void senhaErradaNadaMuda()
    {
        TAmbienteAtualizacao amb(true);
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        const QByteArray antes = amb.Soma();
        amb.AbrirJanela();
        amb.Atualizar();
        const QByteArray depois = amb.Soma();
        const QStringList arquivos = QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files);
        QCOMPARE(arquivos.size(), 1);
        const QString arquivo = PastaLog() + arquivos[0];

        const TSaida errada = Ferramenta({QStringLiteral("--sim"), arquivo}, QStringLiteral("senha-errada"));
        QCOMPARE(errada.Codigo, 1);
        QVERIFY2(errada.Erro.contains(QStringLiteral("nada foi alterado")) &&
                     errada.Erro.contains(QStringLiteral("password"), Qt::CaseInsensitive),
                 qPrintable(errada.Erro));
        QCOMPARE(amb.Soma(), depois);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));

        const TSaida certa = Ferramenta({QStringLiteral("--sim"), arquivo});
        QVERIFY2(certa.Codigo == 0, qPrintable(certa.Erro));
        QCOMPARE(amb.Soma(), antes);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("2"));
    }

    // The run's commit reaches the server through a proxy that throws its
    // answer away and cuts the connection. A commit trigger that works a
    // while gives the test time to arm the proxy once the undo file is
    // there, and (second case) refuses the commit, so the server rolls the
    // transaction back when it finds the attachment gone. The program asks
    // the server again: a committed run ends as one (audit row, notice,
    // "Concluído com sucesso.", file kept); one rolled back says nothing
    // changed and leaves no file; with the server unreachable the file stays
    // and the user hears what is known and what to do.
    void confirmacaoSemResposta_data()
    {
        QTest::addColumn<bool>("recusada");
        QTest::addColumn<bool>("servidorSome");
        QTest::newRow("committed") << false << false;
        QTest::newRow("rolled back") << true << false;
        QTest::newRow("server unreachable") << false << true;
    }
    void confirmacaoSemResposta()
    {
        QFETCH(bool, recusada);
        QFETCH(bool, servidorSome);
        TAmbienteAtualizacao amb(true);
        amb.Banco().Executar(Dados);
        // A trigger on SINCPROD (it does nothing) makes the run write the
        // undo file once the markers are in, right before the commit.
        amb.Banco().Executar(
            {"CREATE EXCEPTION E_FIM 'confirmacao recusada'",
             QStringLiteral("CREATE TRIGGER T_MARCA FOR SINCPROD AFTER INSERT AS BEGIN END"),
             QStringLiteral("CREATE TRIGGER T_LENTO ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
                            "IF (EXISTS(SELECT 1 FROM SUBGRUPOS WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION)) "
                            "THEN BEGIN WHILE (I < 3000000) DO I = I + 1; %1 END END")
                 .arg(recusada ? QStringLiteral("EXCEPTION E_FIM;") : QString())});
        const QByteArray antes = amb.Soma();
        TProxyTcp proxy(PortaServidorDeTeste());
        const QString viaProxy = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Porta()).arg(amb.Banco().Arquivo());
        GravarLinhasArquivo(amb.ArquivoIni(),
                            {kor::inis::Cifrar(QStringLiteral("BANCOTORMELA=") + viaProxy, kor::inis::FraseCifra()),
                             kor::inis::Cifrar(QStringLiteral("PATHDSX1=C:\\TEV"), kor::inis::FraseCifra())});
        amb.AbrirJanela();

        std::atomic<bool> fim{false};
        std::thread vigia([&] {
            while (!fim) {
                if (!QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files).isEmpty()) {
                    proxy.PerderProximaResposta(servidorSome);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const TExecucao e = amb.Atualizar();
        fim = true;
        vigia.join();
        QVERIFY(proxy.RespostaPerdida());
        const QString ultima = e.Caixas.empty() ? QString() : e.Caixas.back().Texto;
        const QStringList arquivos = QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files);
        if (recusada) {
            QVERIFY2(ultima.contains(QStringLiteral("não foi confirmada pelo servidor e nada foi alterado")),
                     qPrintable(ultima));
            QCOMPARE(arquivos, QStringList());
            QCOMPARE(amb.Soma(), antes);
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
            return;
        }
        // The commit went through either way.
        QVERIFY(amb.Soma() != antes);
        QCOMPARE(arquivos.size(), 1);
        const ArquivoDesfazer arquivo = LerDesfazer(LerBytesArquivo(PastaLog() + arquivos[0]).value_or(QByteArray()));
        QCOMPARE(
            amb.Banco().Valor(
                QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE RDB$RECORD_VERSION = %1").arg(arquivo.Transacao)),
            QStringLiteral("2"));
        if (servidorSome) {
            QVERIFY2(ultima.contains(QStringLiteral("não foi possível saber se o servidor a confirmou")) &&
                         ultima.contains(PastaLog() + arquivos[0]) &&
                         ultima.contains(QStringLiteral("quorvat-desfazer")),
                     qPrintable(ultima));
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
            return;
        }
        QCOMPARE(ultima, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));
        QCOMPARE(amb.Notificacao().Pedidos().size(), 1);
    }
};

QTEST_MAIN(TesteServidorDesfazer)
#include "test_servidor_desfazer.moc"
