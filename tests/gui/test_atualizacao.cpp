// The rate update run end to end on a real embedded database: what changes
// in the four tax tables, the markers, the notice and the audit row, what the
// user is shown and asked, and what happens when the user declines or there
// is nothing to do.

#include "atualizacaoteste.h"

#include "common/ui/aplicacao.h"

#include <cmath>
#include <memory>
#include <optional>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// A row of PRODUTOS or SUBGRUPOS before the run: rate, reduction, burden.
struct TLinhaImposto {
    QString Id;
    QString Nome;
    double Aliquota;
    double Reducao;
    double Carga;
};

// The products of the run. Names sort in a different order than the ids.
const std::vector<TLinhaImposto> Produtos = {
    {"P01", "MACARRAO", 18, 0, 12},   // rate moves, reduction recomputed
    {"P02", "ARROZ", 19, 7, 19},      // both move, equal: no reduction left
    {"P03", "FEIJAO", 12, 0, 18},     // burden moves above the rate: negative reduction
    {"P04", "CAFE", 19, 5.2632, 18},  // both move to the same value: no reduction left
    {"P05", "ACUCAR", 18.001, 3, 12}, // not 18: untouched, not selected
    {"P06", "LEITE", 20.5, 0, 15},    // already 20.5: reduction alone recomputed, so listed too
    {"P07", "OLEO", 0, 9, 18},        // no rate: burden moves, no division
    {"P08", "SAL", 17, 0, 17},        // untouched
};

const std::vector<TLinhaImposto> Subgrupos = {
    {"1", "MERCEARIA", 18, 0, 12}, {"2", "BEBIDAS", 19, 4, 19},     {"3", "LATICINIOS", 12, 0, 18},
    {"4", "PADARIA", 20.5, 0, 15}, {"5", "LIMPEZA", 18.001, 2, 12}, {"6", "HIGIENE", 0, 6, 19},
};

// Rule tables: id and rate.
const std::vector<std::pair<int, double>> Regras = {{1, 18}, {2, 19}, {3, 18.5}, {4, 12}, {5, 20.5}};

bool Move(double v) { return v == 18 || v == 19; }

// What the row must hold afterwards, worked out from the tax rule itself
// (burden = rate x (1 - reduction / 100)): 18 and 19 become 20.5; the
// reduction is the one that keeps the burden under the rate, for every row
// whose rate is positive, differs from its burden and of which either is now
// 20.5; a moved row whose burden ends equal to its rate has none.
TLinhaImposto Esperado(TLinhaImposto l)
{
    const bool movida = Move(l.Aliquota) || Move(l.Carga);
    l.Aliquota = Move(l.Aliquota) ? 20.5 : l.Aliquota;
    l.Carga = Move(l.Carga) ? 20.5 : l.Carga;
    if (l.Aliquota > 0 && l.Carga != l.Aliquota && (l.Carga == 20.5 || l.Aliquota == 20.5))
        l.Reducao = std::round((1 - l.Carga / l.Aliquota) * 100 * 10000) / 10000; // NUMERIC(18,4)
    else if (movida && l.Carga == l.Aliquota)
        l.Reducao = 0;
    return l;
}

QString Num(double v) { return QString::number(v, 'g', 17); }

void Preencher(const TBancoTeste& banco)
{
    QStringList comandos;
    int codigo = 100;
    for (const auto& p : Produtos)
        comandos << QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, IDSUBGRUPO, "
                                   "ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('%1', %2, '%3', 1, %4, %5, %6)")
                        .arg(p.Id)
                        .arg(++codigo)
                        .arg(p.Nome, Num(p.Aliquota), Num(p.Reducao), Num(p.Carga));
    for (const auto& s : Subgrupos)
        comandos << QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, NOMESUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, "
                                   "CARGATRIBSUBGRU) VALUES (%1, '%2', %3, %4, %5)")
                        .arg(s.Id, s.Nome, Num(s.Aliquota), Num(s.Reducao), Num(s.Carga));
    for (const auto& [id, aliquota] : Regras) {
        comandos << QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, DESCRICAO, ALIQUOTA) "
                                   "VALUES (%1, 'R%1', %2)")
                        .arg(id)
                        .arg(Num(aliquota));
        comandos << QStringLiteral("INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, DESCRICAO, ALIQUOTA) "
                                   "VALUES (%1, 'R%1', %2)")
                        .arg(id)
                        .arg(Num(aliquota));
    }
    banco.Executar(comandos);
}

// Row "id|rate|reduction|burden" as numbers.
void CompararLinha(const QString& linha, const TLinhaImposto& esperado)
{
    const QStringList c = linha.split(QLatin1Char('|'));
    QCOMPARE(c.size(), 4);
    QCOMPARE(c[0], esperado.Id);
    QCOMPARE(c[1].toDouble(), esperado.Aliquota);
    QVERIFY2(std::abs(c[2].toDouble() - esperado.Reducao) < 0.00005,
             qPrintable(QStringLiteral("%1: reduction %2, expected %3").arg(esperado.Id, c[2]).arg(esperado.Reducao)));
    QCOMPARE(c[3].toDouble(), esperado.Carga);
}

// The products the run changes, in name order: the moved ones and those
// whose reduction alone is recomputed to another value.
QStringList Selecionados()
{
    std::vector<TLinhaImposto> s;
    for (const auto& p : Produtos) {
        const TLinhaImposto e = Esperado(p);
        if (e.Aliquota != p.Aliquota || e.Carga != p.Carga || e.Reducao != p.Reducao)
            s.push_back(p);
    }
    std::sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
    QStringList ids;
    for (const auto& p : s)
        ids.append(p.Id);
    return ids;
}

const QString Aviso = QStringLiteral(
    "\u201C"
    "A exigência da nova alíquota entrará em vigor a partir do dia 07/02/2024, caso realize essa alteração agora, "
    "você poderá começar a pagar impostos com base na nova alíquota.\"\r\rDeseja continuar com a atualização?");

} // namespace

class TesteAtualizacao : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        amb = std::make_unique<TAmbienteAtualizacao>();
        Preencher(amb->Banco());
        amb->GravarIni({QStringLiteral("PATHDSX1=C:\\TEV\\T1"), QStringLiteral("PATHDSX12=C:\\TEV\\T12")});
        amb->AbrirJanela();
    }
    void cleanup() { amb.reset(); }

    void atualizaAsQuatroTabelasEMarcaOsProdutos()
    {
        const QStringList ids = Selecionados();
        const int n = ids.size();
        const TExecucao e = amb->Atualizar();

        // Preview over the selection, in name order, then the question, then success.
        QCOMPARE(e.Previas, 1);
        QCOMPARE(e.IdsNaPrevia, ids);
        QCOMPARE(e.Caixas.size(), size_t(2));
        QCOMPARE(e.Caixas[0].Texto, QStringLiteral("Deseja continuar com a atualização?"));
        QCOMPARE(e.Caixas[1].Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(e.Caixas[1].Titulo, QStringLiteral("Atenção!"));
        QCOMPARE(e.Caixas[1].Icone, QMessageBox::Information);

        // The band: the update, then the markers of every product it
        // changed (one batch here, the one whose reduction alone changed
        // included), then emptied and gone.
        const QStringList painel{QStringLiteral("Atualizando o cadastro de produtos..."),
                                 QStringLiteral("Gerando sincronização de produtos... [%1/%1]").arg(n), QString()};
        QCOMPARE(e.TextosPainel, painel);
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoDesabilitado);
        QVERIFY(e.BotaoHabilitadoAoFim);

        const QStringList produtos = amb->Banco().Linhas(
            "SELECT IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO FROM PRODUTOS ORDER BY IDPRODUTO");
        QCOMPARE(produtos.size(), int(Produtos.size()));
        for (size_t i = 0; i < Produtos.size(); ++i)
            CompararLinha(produtos[int(i)], Esperado(Produtos[i]));
        const QStringList subgrupos = amb->Banco().Linhas(
            "SELECT IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU FROM SUBGRUPOS ORDER BY IDSUBGRUPO");
        QCOMPARE(subgrupos.size(), int(Subgrupos.size()));
        for (size_t i = 0; i < Subgrupos.size(); ++i)
            CompararLinha(subgrupos[int(i)], Esperado(Subgrupos[i]));
        for (const QString tabela : {"TRIBUTACAOESPECIAL", "TRIBUTACAOESPECIFICA"}) {
            const QStringList regras =
                amb->Banco().Linhas(QStringLiteral("SELECT IDTRIBUTACAO, ALIQUOTA FROM %1 ORDER BY 1").arg(tabela));
            QCOMPARE(regras.size(), int(Regras.size()));
            for (size_t i = 0; i < Regras.size(); ++i) {
                const QStringList c = regras[int(i)].split(QLatin1Char('|'));
                const double antes = Regras[i].second;
                QCOMPARE(c[1].toDouble(), Move(antes) ? 20.5 : antes);
            }
        }

        // Markers for the selected products only, one per terminal.
        QStringList sincProd, sincTerm;
        QStringList idsOrdenados = ids;
        idsOrdenados.sort();
        for (const QString& id : idsOrdenados) {
            sincProd << id + QStringLiteral("|0|1");
            sincTerm << id + QStringLiteral("|1|0") << id + QStringLiteral("|12|0");
        }
        QCOMPARE(amb->Banco().Linhas("SELECT ID, ACAO, REPLICADO FROM SINCPROD ORDER BY ID"), sincProd);
        QCOMPARE(amb->Banco().Linhas("SELECT ID, TERMINAL, ACAO FROM SINCPRODTERM ORDER BY ID, TERMINAL"), sincTerm);
        QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM SINCPROD WHERE DATAHORA IS NULL"), QStringLiteral("0"));

        // One notice with the company's document as stored.
        QCOMPARE(amb->Notificacao().Pedidos().size(), 1);
        QVERIFY(amb->Notificacao().Pedidos()[0].endsWith("{\"cpfcnpj\":\"" + CnpjTeste.toUtf8() + "\"}"));

        // The audit row, with the pinned clock of 07/02/2024 09:05:03.042.
        QCOMPARE(amb->Banco().Linhas("SELECT IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, HISTORICO, VERSAO "
                                     "FROM AUDITORIA"),
                 QStringList{QStringLiteral("20240207090503042|2024-02-07|09:05:03|0|2|PRODUTOS|Atualizado a "
                                            "alíquota de %1 produtos utilizando o programa Quorvat|Quorvat2024")
                                 .arg(n)});

        // A second press finds nothing left.
        const QStringList depois = amb->Conteudo();
        const TExecucao segunda = amb->Atualizar();
        QCOMPARE(segunda.Caixas.size(), size_t(1));
        QCOMPARE(segunda.Caixas[0].Texto, QStringLiteral("Não existe produto para atualização!"));
        QCOMPARE(segunda.Previas, 0);
        QCOMPARE(amb->Conteudo(), depois);
    }

    // The markers follow what the transaction moves, not the list shown:
    // another user changes two products while the user reads the question.
    void marcadoresSeguemOQueATransacaoMove()
    {
        amb->Roteiro.AoCaixa = [&](const PedidoCaixa& caixa) {
            if (caixa.Icone == QMessageBox::Question)
                amb->Banco().Executar(QStringList{// P03 (12/18, listed) no longer has anything to move...
                                                  "UPDATE PRODUTOS SET CARGATRIBPRO = 17 WHERE IDPRODUTO = 'P03'",
                                                  // ...and P08 (17/17, not listed) now has.
                                                  "UPDATE PRODUTOS SET ALIQUOTAPRO = 19 WHERE IDPRODUTO = 'P08'"});
        };
        const TExecucao e = amb->Atualizar();
        amb->Roteiro.AoCaixa = nullptr;
        QVERIFY(e.IdsNaPrevia.contains(QStringLiteral("P03")));
        QVERIFY(!e.IdsNaPrevia.contains(QStringLiteral("P08")));
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));

        QStringList movidos = Selecionados();
        movidos.removeOne(QStringLiteral("P03"));
        movidos.append(QStringLiteral("P08"));
        movidos.sort();
        QStringList sincProd;
        for (const QString& id : movidos)
            sincProd << id;
        QCOMPARE(amb->Banco().Linhas("SELECT ID FROM SINCPROD ORDER BY ID"), sincProd);
        QCOMPARE(amb->Banco().Linhas("SELECT ALIQUOTAPRO, CARGATRIBPRO FROM PRODUTOS WHERE IDPRODUTO = 'P03'"),
                 QStringList{QStringLiteral("12|17")});
        QCOMPARE(amb->Banco().Valor("SELECT ALIQUOTAPRO FROM PRODUTOS WHERE IDPRODUTO = 'P08'"),
                 QStringLiteral("20.5"));
        // The audit counts the products the update moved.
        QCOMPARE(
            amb->Banco().Valor("SELECT HISTORICO FROM AUDITORIA"),
            QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat").arg(movidos.size()));
    }

    void nadaParaAtualizar()
    {
        amb->Banco().Executar(QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 17, CARGATRIBPRO = 17"));
        const QStringList antes = amb->Conteudo();
        const TExecucao e = amb->Atualizar();
        QCOMPARE(e.Caixas.size(), size_t(1));
        QCOMPARE(e.Caixas[0].Texto, QStringLiteral("Não existe produto para atualização!"));
        QCOMPARE(e.Caixas[0].Titulo, QStringLiteral("Atenção!"));
        QCOMPARE(e.Previas, 0);
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
        // Subgroups and rules still at 18/19 are not touched without a product.
        QCOMPARE(amb->Conteudo(), antes);
        QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
        QCOMPARE(amb->Notificacao().Conexoes(), 0);
    }

    void perguntaConformeAData_data()
    {
        QTest::addColumn<QDate>("hoje");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("resposta"); // empty: Enter (the default button)
        QTest::addColumn<QString>("pergunta");
        QTest::addColumn<bool>("atualiza");

        const QString curta = QStringLiteral("Deseja continuar com a atualização?");
        using B = QList<QMessageBox::StandardButton>;
        QTest::newRow("5 fev 2024, nao") << QDate(2024, 2, 5) << B{QMessageBox::No} << Aviso << false;
        QTest::newRow("5 fev 2024, enter") << QDate(2024, 2, 5) << B{} << Aviso << false;
        QTest::newRow("5 fev 2024, sim") << QDate(2024, 2, 5) << B{QMessageBox::Yes} << Aviso << true;
        QTest::newRow("6 fev 2024, nao") << QDate(2024, 2, 6) << B{QMessageBox::No} << curta << false;
        QTest::newRow("6 fev 2024, fechar") << QDate(2024, 2, 6) << B{QMessageBox::Cancel} << curta << false;
        QTest::newRow("31 dez 2023, nao") << QDate(2023, 12, 31) << B{QMessageBox::No} << Aviso << false;
        QTest::newRow("1 jan 2025, sim") << QDate(2025, 1, 1) << B{QMessageBox::Yes} << curta << true;
    }
    void perguntaConformeAData()
    {
        QFETCH(QDate, hoje);
        QFETCH(QList<QMessageBox::StandardButton>, resposta);
        QFETCH(QString, pergunta);
        QFETCH(bool, atualiza);

        // Late in the day: only the calendar date counts.
        amb->DefinirHoje(QDateTime(hoje, QTime(23, 59, 59, 999)));
        const QStringList antes = amb->Conteudo();
        const TExecucao e = amb->Atualizar({resposta.begin(), resposta.end()});

        QVERIFY(e.Caixas.size() >= 1);
        const PedidoCaixa& p = e.Caixas[0];
        QCOMPARE(p.Texto, pergunta);
        QCOMPARE(p.Texto.size(), pergunta == Aviso ? 211 : 35);
        QCOMPARE(p.Titulo, QStringLiteral("Atenção"));
        QCOMPARE(p.Icone, QMessageBox::Question);
        QCOMPARE(p.Botoes, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(p.Padrao, QMessageBox::No);
        QVERIFY(p.NoTopo);
        QCOMPARE(e.Previas, 1);
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
        if (atualiza) {
            QCOMPARE(e.Caixas.size(), size_t(2));
            QVERIFY(amb->Conteudo() != antes);
        } else {
            QCOMPARE(e.Caixas.size(), size_t(1));
            QCOMPARE(amb->Conteudo(), antes);
            QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
            QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
            QCOMPARE(amb->Notificacao().Conexoes(), 0);
        }
    }

    // The cutoff is the day 6 February 2024 whatever the regional format, and
    // the whole run works under other regional settings, whose formats then
    // show in the audit row.
    void qualquerRegional_data()
    {
        QTest::addColumn<QLocale>("regional");
        QTest::addColumn<QDate>("hoje");
        QTest::addColumn<bool>("aviso");
        QTest::addColumn<QString>("hora"); // HORA of the audit row at 09:05:03
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        QTest::newRow("pt_BR, 5 fev") << br << QDate(2024, 2, 5) << true << QStringLiteral("09:05:03");
        QTest::newRow("pt_BR, 6 fev") << br << QDate(2024, 2, 6) << false << QStringLiteral("09:05:03");
        QTest::newRow("en_US, 5 fev") << us << QDate(2024, 2, 5) << true << QStringLiteral("9:05:03 AM");
        QTest::newRow("en_US, 6 fev") << us << QDate(2024, 2, 6) << false << QStringLiteral("9:05:03 AM");
        QTest::newRow("en_US, 2 jun") << us << QDate(2024, 6, 2) << false << QStringLiteral("9:05:03 AM");
        QTest::newRow("de_DE, 5 fev") << de << QDate(2024, 2, 5) << true << QStringLiteral("09:05:03");
        QTest::newRow("C, 6 fev") << QLocale::c() << QDate(2024, 2, 6) << false << QStringLiteral("09:05:03");
    }
    void qualquerRegional()
    {
        QFETCH(QLocale, regional);
        QFETCH(QDate, hoje);
        QFETCH(bool, aviso);
        QFETCH(QString, hora);
        DefinirRegional(regional);
        amb->DefinirHoje(QDateTime(hoje, QTime(9, 5, 3)));
        const TExecucao e = amb->Atualizar();
        QCOMPARE(e.Previas, 1);
        QCOMPARE(e.Caixas.size(), size_t(2));
        QCOMPARE(e.Caixas[0].Texto, aviso ? Aviso : QStringLiteral("Deseja continuar com a atualização?"));
        QCOMPARE(e.Caixas[1].Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb->Banco().Valor("SELECT HORA FROM AUDITORIA"), hora);
        QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QString::number(Selecionados().size()));
        QVERIFY(!e.PainelAoFim);
        QVERIFY(e.BotaoHabilitadoAoFim);
    }

    // IDAUDITORIA, DATA and HORA each read the clock, in that order: with a
    // clock that moves one second per reading, DATA is one second and HORA
    // two seconds after IDAUDITORIA (here across midnight).
    void auditoriaLeORelogioParaCadaValor()
    {
        auto instante = std::make_shared<QDateTime>(QDateTime(QDate(2024, 2, 7), QTime(23, 59, 50, 250)));
        DefinirRelogio([instante] {
            const QDateTime agora = *instante;
            *instante = instante->addSecs(1);
            return agora;
        });
        const TExecucao e = amb->Atualizar();
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        const QStringList c = amb->Banco().Linhas("SELECT IDAUDITORIA, DATA, HORA FROM AUDITORIA").value(0).split('|');
        QCOMPARE(c.size(), 3);
        const QDateTime id = QDateTime::fromString(c[0], QStringLiteral("yyyyMMddHHmmsszzz"));
        QVERIFY2(id.isValid(), qPrintable(c[0]));
        QCOMPARE(id.time().msec(), 250);
        QCOMPARE(c[1], id.addSecs(1).date().toString(Qt::ISODate));
        QCOMPARE(c[2], id.addSecs(2).time().toString(QStringLiteral("HH:mm:ss")));
        QVERIFY(id.date() == QDate(2024, 2, 7) || id.date() == QDate(2024, 2, 8));
    }

    void contagemAgrupadaNaAuditoria_data()
    {
        QTest::addColumn<int>("produtos");
        QTest::addColumn<QString>("contagem");
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("999") << 999 << QStringLiteral("999");
        QTest::newRow("1234") << 1234 << QStringLiteral("1.234");
    }
    void contagemAgrupadaNaAuditoria()
    {
        QFETCH(int, produtos);
        QFETCH(QString, contagem);
        // No terminal: the count alone is under test here.
        amb->GravarIni({});
        QStringList comandos{QStringLiteral("DELETE FROM PRODUTOS")};
        for (int i = 0; i < produtos; ++i)
            comandos << QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                       "CARGATRIBPRO) VALUES ('X%1', 'N%1', 18, 0, 18)")
                            .arg(i);
        amb->Banco().Executar(comandos);
        const TExecucao e = amb->Atualizar();
        QCOMPARE(e.TextosPainel.value(e.TextosPainel.size() - 2),
                 QStringLiteral("Gerando sincronização de produtos... [%1/%1]").arg(produtos));
        QCOMPARE(amb->Banco().Valor("SELECT HISTORICO FROM AUDITORIA"),
                 QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat").arg(contagem));
        QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO = 20.5 AND CARGATRIBPRO = 20.5"),
                 QString::number(produtos));
        QCOMPARE(amb->Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
    }

private:
    std::unique_ptr<TAmbienteAtualizacao> amb;
};

int main(int argc, char** argv)
{
    TAplicacao aplicacao(argc, argv);
    TesteAtualizacao teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_atualizacao.moc"
