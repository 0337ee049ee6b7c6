// The whole rate update, headless, on an embedded database of many selected
// products, timed phase by phase, against isql-fb running the same SQL with
// the same commit pattern on an identical copy of the database:
//   selection    the product selection (program: until the preview opens)
//   update       the eight UPDATE statements and one commit
//   markers      the replication markers, each statement committed by itself
//   audit        the audit insert
//   bench_atualizacao [produtos=30000] [subgrupos=3000] [terminais=3]
//
// Second use, by scripts/falha-servidor: run the update on an existing
// database (answering Yes), printing "ATUALIZANDO" when the update
// transaction starts and every box shown:
//   bench_atualizacao executar <database string>
#include "app/comandosatualizacao.h"
#include "gui/atualizacaoteste.h"

#include "common/ui/aplicacao.h"
#include "platform/configprograma.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace quorvat;
using namespace quorvat::teste;

namespace {


void Preencher(const TBancoTeste& banco, int produtos, int subgrupos)
{
    db::TConexao c(banco.Parametros());
    db::TConsulta q(c);
    c.IniciarTransacao();
    q.DefinirSQL("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, IDSUBGRUPO, ALIQUOTAPRO, REDUCAOPRO, "
                 "CARGATRIBPRO) VALUES (:ID, :COD, :NOME, :SUB, :ALIQ, 0, :CARGA)");
    const char* aliquotas[] = {"18", "19", "12", "20.5"};
    // Every product selected (rate 18 or 19), with burdens of every kind.
    for (int i = 0; i < produtos; ++i) {
        q.ParamTexto("ID", QString::number(100000000 + i));
        q.ParamInteiro("COD", i + 1);
        q.ParamTexto("NOME", QStringLiteral("PRODUTO DE TESTE Nº %1").arg(produtos - i, 6, 10, QChar('0')));
        q.ParamInteiro("SUB", i % subgrupos + 1);
        q.ParamTexto("ALIQ", aliquotas[i % 2]);
        q.ParamTexto("CARGA", aliquotas[(i / 2) % 4]);
        q.Executar();
    }
    // As many others that the run leaves alone.
    for (int i = 0; i < produtos; ++i) {
        q.ParamTexto("ID", QString::number(200000000 + i));
        q.ParamInteiro("COD", produtos + i + 1);
        q.ParamTexto("NOME", QStringLiteral("OUTRO PRODUTO %1").arg(i));
        q.ParamInteiro("SUB", i % subgrupos + 1);
        q.ParamTexto("ALIQ", "12");
        q.ParamTexto("CARGA", "12");
        q.Executar();
    }
    q.DefinirSQL("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) "
                 "VALUES (:ID, :ALIQ, 0, :CARGA)");
    for (int i = 0; i < subgrupos; ++i) {
        q.ParamInteiro("ID", i + 1);
        q.ParamTexto("ALIQ", aliquotas[i % 2]);
        q.ParamTexto("CARGA", aliquotas[(i / 2) % 4]);
        q.Executar();
    }
    for (const char* tabela : {"TRIBUTACAOESPECIAL", "TRIBUTACAOESPECIFICA"}) {
        q.DefinirSQL(QStringLiteral("INSERT INTO %1 (IDTRIBUTACAO, ALIQUOTA) VALUES (:ID, :ALIQ)").arg(tabela));
        for (int i = 0; i < 500; ++i) {
            q.ParamInteiro("ID", i + 1);
            q.ParamTexto("ALIQ", aliquotas[i % 4]);
            q.Executar();
        }
    }
    c.Confirmar();
}

// Runs isql-fb on a script (embedded, plain path); returns milliseconds.
qint64 Isql(const QString& banco, const QString& script)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("script.sql");
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
        throw std::runtime_error("cannot write the isql script");
    f.close();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start("isql-fb", {"-q", "-bail", "-user", ValorConfig("QUORVAT_FB_USER"), "-password",
                        ValorConfig("QUORVAT_FB_PASSWORD"), "-i", arquivo, banco});
    if (!p.waitForFinished(3600 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("isql-fb failed");
    return t.elapsed();
}

// Program in microseconds, isql in milliseconds.
void Linha(const char* fase, qint64 programaUs, qint64 isql, qint64 isqlSemConexao)
{
    const double programa = double(programaUs) / 1000.0;
    std::printf("%-10s program %10.1f ms | isql %8lld ms (%8lld ms without its connect) | ratio %.2f (%.2f)\n",
                fase, programa, static_cast<long long>(isql), static_cast<long long>(isqlSemConexao),
                isql > 0 ? programa / double(isql) : 0.0,
                isqlSemConexao > 0 ? programa / double(isqlSemConexao) : 0.0);
}

int Bancada(int produtos, int subgrupos, int terminais)
{
    TAmbienteAtualizacao amb;
    std::printf("filling %d selected products (+%d others), %d subgroups...\n", produtos, produtos, subgrupos);
    std::fflush(stdout);
    Preencher(amb.Banco(), produtos, subgrupos);
    QStringList linhas;
    for (int t = 1; t <= terminais; ++t)
        linhas << QStringLiteral("PATHDSX%1=C:\\TEV\\TERMINAL%1").arg(t);
    // A settings file of a realistic size: most lines are not terminals.
    for (int i = 0; i < 60; ++i)
        linhas << QStringLiteral("CHAVE%1=valor de configuracao numero %1").arg(i);
    amb.GravarIni(linhas);

    // isql works on an identical copy, made while nobody is attached.
    const QString copia = amb.Banco().Arquivo() + QStringLiteral(".isql.fdb");
    if (!QFile::copy(amb.Banco().Arquivo(), copia))
        throw std::runtime_error("cannot copy the database");

    amb.AbrirJanela();
    // The selection alone, as the run makes it (same statement, every row
    // fetched), on a connection of its own.
    qint64 selecaoSo = 0;
    QStringList ids;
    {
        db::TConexao c(amb.Banco().Parametros());
        c.Conectar();
        db::TConsulta q(c);
        QElapsedTimer t;
        t.start();
        q.DefinirSQL(SelecaoProdutos);
        q.Abrir();
        if (q.TotalRegistros() != produtos)
            throw std::runtime_error("unexpected selection size");
        selecaoSo = t.nsecsElapsed() / 1000;
        for (q.Primeiro(); !q.Fim(); q.Proximo())
            ids.append(q.CampoTexto("IDPRODUTO"));
    }

    qint64 inicioAtualizacao = -1, inicioMarcadores = -1, fimMarcadores = -1;
    std::vector<qint64> amostras;
    int vistasUltimo = 0;
    const QString ultimo = QStringLiteral("[%1/%1]").arg(produtos);
    amb.AoAmostrar = [&](qint64 us, const QString& texto) {
        if (inicioAtualizacao < 0 && texto.startsWith(QStringLiteral("Atualizando")))
            inicioAtualizacao = us;
        if (inicioMarcadores < 0 && texto.endsWith(QStringLiteral("[1/%1]").arg(produtos)))
            inicioMarcadores = us;
        // The sample after the one that showed the last product's text ran
        // inside the notice's wait: the markers were done by then.
        if (texto.endsWith(ultimo) && ++vistasUltimo == 2)
            fimMarcadores = us;
        amostras.push_back(us);
    };
    const TExecucao e = amb.Atualizar();
    if (e.Caixas.size() != 2 || e.Caixas[1].Texto != QStringLiteral("Concluído com sucesso."))
        throw std::runtime_error("the run did not complete");
    const qint64 selecao = e.UsPrevia;
    const qint64 atualizacao = inicioMarcadores - inicioAtualizacao;
    const qint64 marcadores = fimMarcadores - inicioMarcadores;
    // From the last sample in the notice's wait to the success box.
    qint64 ultimaNaEspera = fimMarcadores;
    for (qint64 us : amostras)
        if (us <= e.UsCaixas[1])
            ultimaNaEspera = us;
    const qint64 auditoria = e.UsCaixas[1] - ultimaNaEspera;

    // isql: the same statements, the same commits.
    const qint64 vazio = Isql(copia, "SELECT 1 FROM RDB$DATABASE;\n");
    const qint64 iSelecao = Isql(copia, SelecaoProdutos + ";\n");
    QString script = "SET AUTODDL OFF;\n";
    for (const QString& s : ComandosAtualizacao)
        script += s + ";\n";
    script += "COMMIT;\n";
    const qint64 iAtualizacao = Isql(copia, script);
    script.clear();
    for (const QString& id : ids) {
        script += QStringLiteral("update or insert into SINCPROD (ID, ACAO, DATAHORA, REPLICADO) values ('%1', 0, "
                                 "CURRENT_TIMESTAMP, 1) matching (ID, ACAO);\nCOMMIT;\n")
                      .arg(id);
        for (int t = 1; t <= terminais; ++t)
            script += QStringLiteral("update or insert into SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) values ('%1', "
                                     "%2, 0, CURRENT_TIMESTAMP) matching (ID, TERMINAL, ACAO) ;\nCOMMIT;\n")
                          .arg(id)
                          .arg(t);
    }
    const qint64 iMarcadores = Isql(copia, script);
    const qint64 iAuditoria =
        Isql(copia, "Insert into AUDITORIA (IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, HISTORICO, VERSAO)  "
                    "Values ('20240207090503042', '2024-02-07', '09:05:03', 0, 2, 'PRODUTOS', 'Atualizado a "
                    "aliquota de 30.000 produtos utilizando o programa Quorvat', 'Quorvat2024');\nCOMMIT;\n");

    std::printf("%d selected products, %d subgroups, %d terminals (%d marker statements)\n", produtos, subgrupos,
                terminais, produtos * (1 + terminais));
    Linha("selection", selecaoSo, iSelecao, iSelecao - vazio);
    std::printf("           (in the run, press to preview shown, report pages prepared: %.1f ms)\n",
                double(selecao) / 1000.0);
    Linha("update", atualizacao, iAtualizacao, iAtualizacao - vazio);
    Linha("markers", marcadores, iMarcadores, iMarcadores - vazio);
    Linha("audit", auditoria, iAuditoria, iAuditoria - vazio);
    std::printf("whole press of the button: %.1f ms (isql connect+disconnect alone: %lld ms)\n",
                double(e.UsTotal) / 1000.0, static_cast<long long>(vazio));
    QFile::remove(copia);
    return 0;
}

int Executar(const QString& banco)
{
    TAmbienteAtualizacao amb(false, banco);
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV\\T1")});
    amb.AbrirJanela();
    bool avisado = false;
    amb.AoAmostrar = [&](qint64, const QString& texto) {
        if (!avisado && texto.startsWith(QStringLiteral("Atualizando"))) {
            avisado = true;
            std::printf("ATUALIZANDO\n");
            std::fflush(stdout);
        }
    };
    const TExecucao e = amb.Atualizar();
    for (const PedidoCaixa& c : e.Caixas)
        std::printf("BOX [%s] %s\n", qPrintable(c.Titulo), qPrintable(QString(c.Texto).replace('\n', " / ")));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacao aplicacao(argc, argv);
    const QStringList args = aplicacao.arguments().mid(1);
    try {
        if (args.value(0) == QStringLiteral("executar"))
            return Executar(args.value(1));
        return Bancada(args.value(0, "30000").toInt(), args.value(1, "3000").toInt(), args.value(2, "3").toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_atualizacao: %s\n", e.what());
        return 1;
    }
}
