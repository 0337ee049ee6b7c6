// The rate update against a database served by a real Firebird server, while
// another program holds uncommitted changes in it: nothing may be lost or
// half-changed.

#include "atualizacaoteste.h"

#include "common/ui/aplicacao.h"
#include "support/isql.h"

#include <QElapsedTimer>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// The small shop, a product already at 20.5 whose reduction the update
// recomputes, and a second subgroup.
const QStringList Dados =
    LojaPequena +
    QStringList{
        "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P4', "
        "'D', 20.5, 9, 15)",
        "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (2, 19, 0, 12)"};

QStringList TabelasComMarcadores()
{
    return TAmbienteAtualizacao::TabelasAlteradas() + QStringList{"SINCPROD", "SINCPRODTERM"};
}

QStringList TodasAsTabelas()
{
    return TAmbienteAtualizacao::TabelasAlteradas() +
           QStringList{QStringLiteral("SINCPROD"), QStringLiteral("SINCPRODTERM"), QStringLiteral("AUDITORIA")};
}

} // namespace

class TesteServidorAtualizacao : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!ServidorDeTeste())
            QSKIP("needs the Firebird test server (QUORVAT_TEST_FB_SERVER)");
    }

    // The other program's lock is met by one of the statements (which one
    // depends on the row) and never released: the run waits for it as long
    // as it may, then gives up with the cause in Portuguese and the server's
    // message, and every table is as it was.
    void outroProgramaSegurandoUmaLinha_data()
    {
        QTest::addColumn<QString>("bloqueio");
        QTest::newRow("produto selecionado") << "UPDATE PRODUTOS SET NOMEPRODUTO = NOMEPRODUTO WHERE IDPRODUTO = 'P2';";
        QTest::newRow("produto com a redução recalculada")
            << "UPDATE PRODUTOS SET NOMEPRODUTO = NOMEPRODUTO WHERE IDPRODUTO = 'P4';";
        QTest::newRow("subgrupo") << "UPDATE SUBGRUPOS SET NOMESUBGRUPO = NOMESUBGRUPO WHERE IDSUBGRUPO = 1;";
        QTest::newRow("regra especifica")
            << "UPDATE TRIBUTACAOESPECIFICA SET DESCRICAO = DESCRICAO WHERE IDTRIBUTACAO = 1;";
    }
    void outroProgramaSegurandoUmaLinha()
    {
        QFETCH(QString, bloqueio);

        TAmbienteAtualizacao amb(true);
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        amb.Janela().EsperaBloqueio = std::chrono::milliseconds(2000);
        QVERIFY(amb.Janela().SQLConnection1.Conectado());
        QVERIFY(amb.Janela().SQLConnection1.AnexoRemoto());
        const QByteArray antes = amb.Soma(TodasAsTabelas());

        TIsql outro(amb.Banco().Banco());
        outro.Executar(bloqueio);

        // While the error is on the screen the run's locks are already
        // released: the other program, not waiting, can change every row the
        // statements before the failure had changed.
        QString falhaDoOutro;
        amb.Roteiro.AoCaixa = [&](const PedidoCaixa& caixa) {
            if (caixa.Icone != QMessageBox::Information)
                return;
            try {
                outro.Executar(QStringLiteral(
                    "COMMIT; SET TRANSACTION NO WAIT; "
                    "UPDATE PRODUTOS SET NOMEPRODUTO = NOMEPRODUTO; UPDATE SUBGRUPOS SET NOMESUBGRUPO = NOMESUBGRUPO; "
                    "UPDATE TRIBUTACAOESPECIAL SET DESCRICAO = DESCRICAO; "
                    "UPDATE TRIBUTACAOESPECIFICA SET DESCRICAO = DESCRICAO; COMMIT;"));
            } catch (const std::exception& erro) {
                falhaDoOutro = QString::fromUtf8(erro.what());
            }
        };
        QElapsedTimer relogio;
        relogio.start();
        const TExecucao e = amb.Atualizar();
        amb.Roteiro.AoCaixa = nullptr;
        QVERIFY2(falhaDoOutro.isEmpty(), qPrintable(falhaDoOutro));
        const qint64 ms = relogio.elapsed();

        QCOMPARE(e.Caixas.size(), size_t(2));
        QCOMPARE(e.Caixas[1].Titulo, QStringLiteral("Atenção!"));
        const QString& texto = e.Caixas[1].Texto;
        QVERIFY2(texto.startsWith(QStringLiteral("Outros usuários estavam alterando produtos")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("Nada foi alterado.")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("Tente novamente em um momento de menor movimento.")),
                 qPrintable(texto));
        // The server's own text comes last.
        QVERIFY2(texto.indexOf(QStringLiteral("update conflicts with concurrent update")) >
                     texto.indexOf(QStringLiteral("Tente novamente")),
                 qPrintable(texto));
        QVERIFY2(e.TextosPainel.contains(QStringLiteral("Aguardando a liberação de produtos em uso nos terminais...")),
                 qPrintable(e.TextosPainel.join(QLatin1Char('|'))));
        // It waited its time and not much longer.
        QVERIFY2(ms >= 2000 && ms < 8000, qPrintable(QString::number(ms)));
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
        QCOMPARE(amb.Soma(TodasAsTabelas()), antes);
        QCOMPARE(amb.Notificacao().Conexoes(), 0);
        QVERIFY(QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files).isEmpty());

        // With the other program done, the next press completes the job.
        const TExecucao segunda = amb.Atualizar();
        QCOMPARE(segunda.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO IN (18, 19) OR "
                                   "CARGATRIBPRO IN (18, 19)"),
                 QStringLiteral("0"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPRODTERM"), QStringLiteral("4"));
    }

    // The other program lets its row go while the run waits for it: the run
    // goes on in the same transaction and completes, every product changed
    // and marked, the other program's committed change kept.
    void outroProgramaLiberaDuranteAEspera_data()
    {
        QTest::addColumn<QString>("bloqueio");
        QTest::newRow("produto selecionado") << "UPDATE PRODUTOS SET NOMEPRODUTO = 'VENDIDO' WHERE IDPRODUTO = 'P2';";
        QTest::newRow("subgrupo") << "UPDATE SUBGRUPOS SET NOMESUBGRUPO = 'VENDIDO' WHERE IDSUBGRUPO = 1;";
    }
    void outroProgramaLiberaDuranteAEspera()
    {
        QFETCH(QString, bloqueio);

        TAmbienteAtualizacao amb(true);
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        TIsql outro(amb.Banco().Banco());
        outro.Executar(bloqueio);

        int liberacoes = 0;
        const TExecucao e = amb.Atualizar({QMessageBox::Yes}, [&](const QString& texto) {
            if (texto.startsWith(QStringLiteral("Aguardando")) && liberacoes++ == 0)
                outro.Executar(QStringLiteral("COMMIT;"));
        });
        QCOMPARE(liberacoes, 1);
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO IN (18, 19) OR "
                                   "CARGATRIBPRO IN (18, 19)"),
                 QStringLiteral("0"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SUBGRUPOS WHERE ALIQUOTASUBGRU IN (18, 19) OR "
                                   "CARGATRIBSUBGRU IN (18, 19)"),
                 QStringLiteral("0"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPRODTERM"), QStringLiteral("4"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE NOMEPRODUTO = 'VENDIDO'").toInt() +
                     amb.Banco().Valor("SELECT COUNT(*) FROM SUBGRUPOS WHERE NOMESUBGRUPO = 'VENDIDO'").toInt(),
                 1);
    }

    // The server refuses the markers of the 100th product: the rates, the
    // subgroups, the rules and the markers already written are all undone.
    void marcadorRecusadoNoMeioDoLote()
    {
        TAmbienteAtualizacao amb(true);
        QStringList produtos;
        for (int i = 1; i <= 150; ++i)
            produtos << QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                       "CARGATRIBPRO) VALUES ('X%1', 'N%1', 18, 0, 12)")
                            .arg(i, 3, 10, QLatin1Char('0'));
        amb.Banco().Executar(produtos);
        amb.Banco().Executar(Dados);
        amb.Banco().Executar({"CREATE EXCEPTION E_TERMINAL 'terminal recusou o produto'",
                              "CREATE TRIGGER T_TERMINAL FOR SINCPRODTERM BEFORE INSERT AS BEGIN "
                              "IF (NEW.ID = 'X100') THEN EXCEPTION E_TERMINAL; END"});
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV"), QStringLiteral("PATHDSX2=C:\\TEV2")});
        amb.AbrirJanela();
        const QStringList antes = amb.Conteudo(TabelasComMarcadores());

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.size(), size_t(2));
        QCOMPARE(e.Caixas[1].Icone, QMessageBox::Information);
        QCOMPARE(e.Caixas[1].Titulo, QStringLiteral("Atenção!"));
        QVERIFY2(e.Caixas[1].Texto.contains(QStringLiteral("terminal recusou o produto")),
                 qPrintable(e.Caixas[1].Texto));
        QCOMPARE(amb.Conteudo(TabelasComMarcadores()), antes);
        QCOMPARE(amb.Notificacao().Conexoes(), 0);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
        QCOMPARE(amb.Janela().SQLConnection1.ProfundidadeTransacao(), 0);
    }
};

int main(int argc, char** argv)
{
    TAplicacao aplicacao(argc, argv);
    TesteServidorAtualizacao teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_servidor_atualizacao.moc"
