// The preview is what the user confirms: it lists every product the update
// changes, and for each the three new-value columns must be exactly what the
// update then stores. Every
// combination of the rates 18, 19, 20.5, 12 and 0 for rate and burden, with
// several reductions, is run through the real program on a real database,
// with the ERP's column types and with other numeric types.

#include "atualizacaoteste.h"

#include "common/ui/aplicacao.h"
#include "db/consulta.h"
#include "report/linharelatorio.h"
#include "report/relatorioprodutos.h"

#include <map>
#include <set>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList Valores = {"18", "19", "20.5", "12", "0"};
const QStringList Reducoes = {"0", "5.263", "41.4634"};

bool Move(const QString& v) { return v == QLatin1String("18") || v == QLatin1String("19"); }

// Every combination, each with every reduction; CODIGOPRODUTO numbers them.
QStringList InsercoesProdutos()
{
    QStringList comandos;
    int codigo = 0;
    for (const QString& aliquota : Valores)
        for (const QString& carga : Valores)
            for (const QString& reducao : Reducoes) {
                ++codigo;
                comandos << QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, "
                                           "ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P%1', %1, 'PRODUTO %2', "
                                           "%3, %4, %5)")
                                .arg(codigo)
                                .arg(codigo, 3, 10, QLatin1Char('0'))
                                .arg(aliquota, reducao, carga);
            }
    return comandos;
}

// The rows as the preview reads them: the stored values of the products,
// keyed by code, through the same reading and formatting as the report.
std::map<QString, TLinhaRelatorio> Armazenados(const TBancoTeste& banco)
{
    db::TConexao conexao(banco.Parametros());
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral(
        "SELECT IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO, "
        "ALIQUOTAPRO AS NOVAALIQUOTA, REDUCAOPRO AS NOVAREDUCAO, CARGATRIBPRO AS NOVACARGA FROM PRODUTOS"));
    std::map<QString, TLinhaRelatorio> linhas;
    for (TLinhaRelatorio& l : LerLinhasRelatorio(consulta))
        linhas[l.Codigo] = std::move(l);
    return linhas;
}

QString Descrever(const TValor& v)
{
    if (!v)
        return QStringLiteral("NULL");
    return v->Exato ? QStringLiteral("%1e-%2").arg(v->Inteiro).arg(v->Escala) : QString::number(v->Valor, 'g', 17);
}

bool Iguais(const TValor& a, const TValor& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->Exato != b->Exato)
        return false;
    return a->Exato ? a->Inteiro == b->Inteiro && a->Escala == b->Escala : a->Valor == b->Valor;
}

} // namespace

class TesteAtualizacaoPrevia : public QObject {
    Q_OBJECT
private slots:
    void previaIgualAoGravado_data()
    {
        QTest::addColumn<QStringList>("esquema"); // replaces PRODUTOS' value columns
        QTest::newRow("tipos do ERP (DOUBLE, NUMERIC(18,4))") << QStringList();
        QTest::newRow("NUMERIC(15,2) e NUMERIC(15,3)")
            << QStringList{"ALTER TABLE PRODUTOS DROP ALIQUOTAPRO",
                           "ALTER TABLE PRODUTOS DROP REDUCAOPRO",
                           "ALTER TABLE PRODUTOS DROP CARGATRIBPRO",
                           "ALTER TABLE PRODUTOS ADD ALIQUOTAPRO NUMERIC(15,2)",
                           "ALTER TABLE PRODUTOS ADD REDUCAOPRO NUMERIC(15,3)",
                           "ALTER TABLE PRODUTOS ADD CARGATRIBPRO NUMERIC(15,2)"};
        QTest::newRow("tudo DOUBLE PRECISION") << QStringList{"ALTER TABLE PRODUTOS DROP REDUCAOPRO",
                                                              "ALTER TABLE PRODUTOS ADD REDUCAOPRO DOUBLE PRECISION"};
    }
    void previaIgualAoGravado()
    {
        QFETCH(QStringList, esquema);
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(esquema);
        amb.Banco().Executar(InsercoesProdutos());
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        const std::map<QString, TLinhaRelatorio> antes = Armazenados(amb.Banco());
        amb.AbrirJanela();

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        const TRenderizadorRelatorio* previa = amb.Janela().frxReport1.Paginas();
        QVERIFY(previa);
        const std::map<QString, TLinhaRelatorio> depois = Armazenados(amb.Banco());

        // The preview lists exactly the products the run changed (moved by
        // rate, by burden, by both, or with only the reduction recomputed),
        // and exactly those get replication markers and are counted in the
        // audit row.
        std::set<QString> alteradas;
        for (const auto& [codigo, anterior] : antes) {
            const TLinhaRelatorio& gravada = depois.at(codigo);
            if (!Iguais(anterior.Aliquota, gravada.Aliquota) || !Iguais(anterior.Reducao, gravada.Reducao) ||
                !Iguais(anterior.Carga, gravada.Carga))
                alteradas.insert(QStringLiteral("P") + codigo);
        }
        std::set<QString> naPrevia;
        for (const TLinhaRelatorio& vista : previa->Linhas())
            naPrevia.insert(QStringLiteral("P") + vista.Codigo);
        const QStringList marcadosSinc = amb.Banco().Linhas(QStringLiteral("SELECT ID FROM SINCPROD"));
        const QStringList marcadosTerminal =
            amb.Banco().Linhas(QStringLiteral("SELECT ID FROM SINCPRODTERM WHERE TERMINAL = 1"));
        const std::set<QString> marcados(marcadosSinc.begin(), marcadosSinc.end());
        const std::set<QString> marcadosNoTerminal(marcadosTerminal.begin(), marcadosTerminal.end());
        QCOMPARE(naPrevia, alteradas);
        QCOMPARE(marcados, alteradas);
        QCOMPARE(marcadosNoTerminal, alteradas);
        QCOMPARE(qsizetype(previa->Linhas().size()), qsizetype(alteradas.size()));
        QCOMPARE(
            amb.Banco().Valor(QStringLiteral("SELECT HISTORICO FROM AUDITORIA")),
            QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat").arg(alteradas.size()));
        // Every kind is there: moved rows, and rows at 20.5 whose reduction
        // alone was recomputed.
        qsizetype selecionados = 0;
        for (const QString& aliquota : Valores)
            for (const QString& carga : Valores)
                if (Move(aliquota) || Move(carga))
                    selecionados += Reducoes.size();
        QVERIFY2(qsizetype(alteradas.size()) > selecionados, qPrintable(QString::number(alteradas.size())));

        for (const TLinhaRelatorio& vista : previa->Linhas()) {
            const TLinhaRelatorio& gravada = depois.at(vista.Codigo);
            const TLinhaRelatorio& anterior = antes.at(vista.Codigo);
            const QString onde = QStringLiteral("product %1 (%2/%3/%4 before)")
                                     .arg(vista.Codigo, Descrever(anterior.Aliquota), Descrever(anterior.Reducao),
                                          Descrever(anterior.Carga));
            // Same values, to the last digit or bit, and the same printed text.
            QVERIFY2(Iguais(vista.NovaAliquota, gravada.Aliquota),
                     qPrintable(onde + QStringLiteral(": rate ") + Descrever(vista.NovaAliquota) +
                                QStringLiteral(" vs ") + Descrever(gravada.Aliquota)));
            QVERIFY2(Iguais(vista.NovaReducao, gravada.Reducao),
                     qPrintable(onde + QStringLiteral(": reduction ") + Descrever(vista.NovaReducao) +
                                QStringLiteral(" vs ") + Descrever(gravada.Reducao)));
            QVERIFY2(Iguais(vista.NovaCarga, gravada.Carga),
                     qPrintable(onde + QStringLiteral(": burden ") + Descrever(vista.NovaCarga) +
                                QStringLiteral(" vs ") + Descrever(gravada.Carga)));
            const TTextosLinha textos = TextosLinha(vista);
            QCOMPARE(textos[ColNovaReducao], NumeroFixo(gravada.Reducao, 3));
            // The current columns show the row as it was.
            QCOMPARE(textos[ColReducao], NumeroAgrupadoOpcional(anterior.Reducao, 3));

            // A moved row whose burden ends equal to its rate has no reduction.
            if (gravada.Aliquota->Valor == gravada.Carga->Valor)
                QCOMPARE(gravada.Reducao->Valor, 0.0);
        }

        // Rows the run did not move keep what they had, except the ones
        // already at 20.5 whose reduction is recomputed as before.
        for (const auto& [codigo, anterior] : antes) {
            const TLinhaRelatorio& gravada = depois.at(codigo);
            const bool movida =
                anterior.Aliquota->Valor != gravada.Aliquota->Valor || anterior.Carga->Valor != gravada.Carga->Valor;
            if (movida)
                continue;
            QVERIFY(Iguais(anterior.Aliquota, gravada.Aliquota));
            QVERIFY(Iguais(anterior.Carga, gravada.Carga));
            const double a = anterior.Aliquota->Valor;
            const double c = anterior.Carga->Valor;
            if (!(a > 0 && c != a && (c == 20.5 || a == 20.5)))
                QVERIFY2(Iguais(anterior.Reducao, gravada.Reducao), qPrintable(codigo));
        }
    }
};

int main(int argc, char** argv)
{
    TAplicacao aplicacao(argc, argv);
    TesteAtualizacaoPrevia teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_atualizacao_previa.moc"
