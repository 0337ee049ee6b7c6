// The rate update run when something fails on the way: what the user is
// shown, what stays changed and what is undone.

#include "atualizacaoteste.h"

#include "common/ui/aplicacao.h"

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList& Dados = LojaPequena;

// Statement 4 moves the subgroup's burden; statement 5, its rate, is refused.
const QStringList RecusaComando5 = {
    "CREATE EXCEPTION E_BLOQUEIO 'aliquota do subgrupo bloqueada'",
    "CREATE TRIGGER T_BLOQUEIO FOR SUBGRUPOS BEFORE UPDATE AS BEGIN "
    "IF (NEW.ALIQUOTASUBGRU IS DISTINCT FROM OLD.ALIQUOTASUBGRU) THEN EXCEPTION E_BLOQUEIO; END",
};

struct TCaixaEsperada {
    QString Trecho; // part of the text
    QMessageBox::Icon Icone;
};

} // namespace

Q_DECLARE_METATYPE(TCaixaEsperada)

class TesteAtualizacaoFalhas : public QObject {
    Q_OBJECT
private slots:
    void falhas_data()
    {
        QTest::addColumn<QStringList>("preparo");
        QTest::addColumn<int>("previas");
        QTest::addColumn<QList<TCaixaEsperada>>("caixas"); // after the question, when there is one
        QTest::addColumn<bool>("alterou");                 // the rates were committed
        QTest::addColumn<int>("sincProd");
        QTest::addColumn<int>("notificacoes");
        QTest::addColumn<int>("auditorias");

        using L = QList<TCaixaEsperada>;
        const auto info = QMessageBox::Information;
        const auto erro = QMessageBox::Critical;
        QTest::newRow("selecao sem coluna") << QStringList{"ALTER TABLE PRODUTOS DROP REDUCAOPRO"} << 0
                                            << L{{"REDUCAOPRO", erro}} << false << 0 << 0 << 0;
        QTest::newRow("comando 5 recusado")
            << RecusaComando5 << 1 << L{{"aliquota do subgrupo bloqueada", info}} << false << 0 << 0 << 0;
        QTest::newRow("comando 8 sem tabela")
            << QStringList{"DROP TABLE TRIBUTACAOESPECIFICA",
                           "CREATE TABLE TRIBUTACAOESPECIFICA (IDTRIBUTACAO INTEGER NOT NULL PRIMARY KEY)"}
            << 1 << L{{"ALIQUOTA", info}} << false << 0 << 0 << 0;
        // The markers are part of the update: without them nothing changes.
        QTest::newRow("marcadores sem SINCPRODTERM")
            << QStringList{"DROP TABLE SINCPRODTERM"} << 1 << L{{"SINCPRODTERM", info}} << false << 0 << 0 << 0;
        QTest::newRow("auditoria sem AUDITORIA")
            << QStringList{"DROP TABLE AUDITORIA"} << 1 << L{{"AUDITORIA", erro}} << true << 3 << 1 << 0;
    }
    void falhas()
    {
        QFETCH(QStringList, preparo);
        QFETCH(int, previas);
        QFETCH(QList<TCaixaEsperada>, caixas);
        QFETCH(bool, alterou);
        QFETCH(int, sincProd);
        QFETCH(int, notificacoes);
        QFETCH(int, auditorias);

        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar(preparo);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const QStringList antes = amb.Conteudo();

        // Whether the update's transaction was still open when each
        // information box came up.
        QList<int> transacaoAberta;
        amb.Roteiro.AoCaixa = [&](const PedidoCaixa& caixa) {
            if (caixa.Icone == QMessageBox::Information)
                transacaoAberta << amb.Janela().SQLConnection1.ProfundidadeTransacao();
        };
        const TExecucao e = amb.Atualizar();
        amb.Roteiro.AoCaixa = nullptr;
        QVERIFY(!transacaoAberta.contains(1));

        QCOMPARE(e.Previas, previas);
        std::vector<PedidoCaixa> depoisDaPergunta = e.Caixas;
        if (previas > 0) {
            QVERIFY(!e.Caixas.empty());
            QCOMPARE(e.Caixas[0].Icone, QMessageBox::Question);
            depoisDaPergunta.erase(depoisDaPergunta.begin());
        }
        QCOMPARE(int(depoisDaPergunta.size()), caixas.size());
        for (int i = 0; i < caixas.size(); ++i) {
            QVERIFY2(depoisDaPergunta[i].Texto.contains(caixas[i].Trecho), qPrintable(depoisDaPergunta[i].Texto));
            QCOMPARE(depoisDaPergunta[i].Icone, caixas[i].Icone);
            if (caixas[i].Icone == QMessageBox::Information)
                QCOMPARE(depoisDaPergunta[i].Titulo, QStringLiteral("Atenção!"));
        }

        if (alterou) {
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO IN (18, 19) OR "
                                       "CARGATRIBPRO IN (18, 19)"),
                     QStringLiteral("0"));
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SUBGRUPOS WHERE ALIQUOTASUBGRU = 20.5"),
                     QStringLiteral("1"));
        } else {
            // Statements 1 to 4 (and any other) undone: not a row differs.
            QCOMPARE(amb.Conteudo(), antes);
        }
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QString::number(sincProd));
        QCOMPARE(amb.Notificacao().Conexoes(), notificacoes);
        if (!preparo.contains("DROP TABLE AUDITORIA"))
            QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QString::number(auditorias));
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
    }

    // The update is committed before the vendor is told: a notice whose
    // failure cannot be logged is reported by itself, and the run still
    // writes its audit row and reports success.
    void avisoSemLogNaoDesfazOSucesso()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        // Nothing listens there: every attempt fails and must be logged.
        qputenv("QUORVAT_NOTICE_HOST", "127.0.0.1:1");
        // The log's place is taken by a folder (the folder of the log itself
        // stays writable: the run's undo file goes there).
        TPastaTemp pasta;
        const QString bloqueio = pasta.Arquivo(QStringLiteral("LogsQuorvat"));
        QVERIFY(QDir().mkpath(bloqueio + QStringLiteral("/Log.txt")));
        DefinirPastaLog(bloqueio + QStringLiteral("/"));

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.size(), size_t(3));
        QCOMPARE(e.Caixas[1].Icone, QMessageBox::Information);
        QVERIFY2(e.Caixas[1].Texto.startsWith(QStringLiteral("A atualização foi concluída, mas")),
                 qPrintable(e.Caixas[1].Texto));
        QVERIFY2(e.Caixas[1].Texto.contains(bloqueio + QStringLiteral("/Log.txt")), qPrintable(e.Caixas[1].Texto));
        QCOMPARE(e.Caixas[2].Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("3"));
    }

    // The server refuses the commit itself: the changes, still pending in the
    // connection's transaction, are rolled back, so that no later
    // auto-committed statement on the same connection can publish them.
    void confirmacaoRecusada()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar({"CREATE EXCEPTION E_FIM 'confirmacao recusada'",
                              "CREATE TRIGGER T_FIM ON TRANSACTION COMMIT AS BEGIN "
                              "IF (EXISTS(SELECT 1 FROM SUBGRUPOS WHERE ALIQUOTASUBGRU = 20.5)) THEN "
                              "EXCEPTION E_FIM; END"});
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const QStringList antes = amb.Conteudo();

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.size(), size_t(2));
        QVERIFY2(e.Caixas[1].Texto.contains(QStringLiteral("confirmacao recusada")), qPrintable(e.Caixas[1].Texto));
        QCOMPARE(e.Caixas[1].Icone, QMessageBox::Information);
        QCOMPARE(amb.Conteudo(), antes);

        // Without the trigger, a statement auto-committed on the window's
        // connection commits whatever that connection still had pending.
        amb.Banco().Executar(QStringLiteral("DROP TRIGGER T_FIM"));
        db::TConsulta outra(amb.Janela().SQLConnection1);
        outra.DefinirSQL(QStringLiteral("UPDATE USUARIOS SET NOMEUSUARIO = NOMEUSUARIO"));
        outra.Executar();
        QCOMPARE(amb.Conteudo(), antes);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
    }

    // After a refused update the connection is usable and back in
    // auto-commit: once the cause is gone, the next press does the whole job.
    void novaTentativaDepoisDaRecusa()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar(RecusaComando5);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const QStringList antes = amb.Conteudo();

        const TExecucao primeira = amb.Atualizar();
        QCOMPARE(primeira.Caixas.size(), size_t(2));
        QCOMPARE(amb.Conteudo(), antes);
        QVERIFY(amb.Janela().SQLConnection1.AutoCommit());
        QCOMPARE(amb.Janela().SQLConnection1.ProfundidadeTransacao(), 0);

        amb.Banco().Executar(QStringLiteral("DROP TRIGGER T_BLOQUEIO"));
        const TExecucao segunda = amb.Atualizar();
        QCOMPARE(segunda.IdsNaPrevia, (QStringList{"P1", "P2", "P3"}));
        QCOMPARE(segunda.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("3"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));
    }
};

int main(int argc, char** argv)
{
    TAplicacao aplicacao(argc, argv);
    TesteAtualizacaoFalhas teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_atualizacao_falhas.moc"
