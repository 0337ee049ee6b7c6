// Connection layer vs isql-fb on the same embedded database of 100,000
// products: (1) fetching the whole product selection, (2) the eight UPDATE
// statements of the rate change in one transaction. Prints medians and ratios.
//   bench_conexao [products=100000] [repetitions=5]
#include "atualizacao/comandosatualizacao.h"
#include "db/consulta.h"
#include "platform/configprograma.h"
#include "support/bancoteste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvat;
using namespace quorvat::db;

namespace {

// Fills the template database in one transaction that is committed only at the end: `produtos`
// rows in PRODUTOS, then 3000 in SUBGRUPOS. For example, i = 5 gives ID "100000005", COD 6, ALIQ
// aliquotas[1] = 19 and CARGA aliquotas[(5 / 2) % 4] = aliquotas[2] = 12.
void Preencher(const teste::TBancoTeste& banco, int produtos)
{
    TConexao c(banco.Parametros());
    TConsulta q(c);
    c.IniciarTransacao();
    q.DefinirSQL("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) "
                 "VALUES (:ID, :COD, :NOME, :ALIQ, :RED, :CARGA)");
    // ALIQ takes only the first two entries, alternating by row. CARGA walks all four in pairs:
    // rows 0–1 get 18, rows 2–3 get 19, rows 4–5 get 12 and rows 6–7 get 20.5.
    const double aliquotas[] = {18, 19, 12, 20.5};
    for (int i = 0; i < produtos; ++i) {
        q.ParamTexto("ID", QString::number(100000000 + i));
        q.ParamInteiro("COD", i + 1);
        // Names count down from `produtos` to 1 and are zero-padded to six digits, so name order
        // is the reverse of ID order. With 100000 products the first row is numbered 100000 and
        // the last 000001.
        q.ParamTexto("NOME", QStringLiteral("PRODUTO DE TESTE Nº %1 AÇÚCAR").arg(produtos - i, 6, 10, QChar('0')));
        q.ParamTexto("ALIQ", QString::number(aliquotas[i % 2]));
        q.ParamTexto("RED", "0");
        q.ParamTexto("CARGA", QString::number(aliquotas[(i / 2) % 4]));
        q.Executar();
    }
    // The same query object takes a new statement. Only ID is bound per row; the other three
    // subgroup values are literals in the SQL.
    q.DefinirSQL(
        "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (:ID, 18, 0, 12)");
    for (int i = 0; i < 3000; ++i) {
        q.ParamInteiro("ID", i + 1);
        q.Executar();
    }
    c.Confirmar();
}

// Takes the vector by value so that sorting leaves the caller's order alone. It needs at least one
// element. With an even count it returns the upper of the two middle values: with four values it
// returns index 2.
double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes the script to a file, then times isql-fb running it against `banco`, and returns
// milliseconds. The clock starts after the file is written, so it covers process start-up,
// connecting and running the script. The user and password come from ValorConfig.
double Isql(const QString& banco, const QString& script)
{
    QFile arquivo(QStringLiteral("/tmp/bench_conexao_script.sql"));
    arquivo.open(QIODevice::WriteOnly);
    arquivo.write(script.toUtf8());
    arquivo.close();
    QProcess isql;
    // The rows isql-fb prints are discarded instead of reaching this benchmark's console.
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    isql.start("isql-fb", {"-q", "-user", ValorConfig("QUORVAT_FB_USER"), "-password",
                           ValorConfig("QUORVAT_FB_PASSWORD"), "-i", arquivo.fileName(), banco});
    isql.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Times connecting, opening, fetching every row and disconnecting, so that each run pays for its
// own connection, as each isql-fb run does.
double LayerSelecao(const QString& banco)
{
    QElapsedTimer t;
    t.start();
    ParametrosConexao p;
    p.Banco = banco;
    TConexao c(p);
    TConsulta q(c);
    q.DefinirSQL(SelecaoProdutos);
    q.Abrir();
    // Read every field the way the program does: texts as text, the three
    // percentages as numbers.
    qint64 soma = 0;
    double total = 0;
    const QStringList textos = {"IDPRODUTO", "CODIGOPRODUTO", "NOMEPRODUTO"};
    const QStringList numeros = {"ALIQUOTAPRO", "REDUCAOPRO", "CARGATRIBPRO"};
    for (; !q.Fim(); q.Proximo()) {
        for (const QString& campo : textos)
            soma += q.CampoTexto(campo).size();
        for (const QString& campo : numeros)
            total += q.CampoDouble(campo);
    }
    // Folding both sums into one value that is then tested gives the field reads a use that the
    // compiler cannot drop.
    soma += static_cast<qint64>(total > 0);
    c.Desconectar();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (soma == 0)
        std::printf("(no rows?)\n");
    return ms;
}

// Runs each statement of ComandosAtualizacao in order on one query, inside a single transaction,
// and commits once. The clock covers the time from before connecting to after disconnecting.
double LayerAtualizacao(const QString& banco)
{
    QElapsedTimer t;
    t.start();
    ParametrosConexao p;
    p.Banco = banco;
    TConexao c(p);
    TConsulta q(c);
    c.IniciarTransacao();
    for (const QString& sql : ComandosAtualizacao) {
        q.DefinirSQL(sql);
        q.Executar();
    }
    c.Confirmar();
    c.Desconectar();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int produtos = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeticoes = argc > 2 ? std::atoi(argv[2]) : 5;
    teste::TPastaTemp pasta;
    // The template is filled once. Selection runs read it directly, while update runs work on
    // copies of it.
    teste::TBancoTeste modelo(pasta, "modelo.fdb");
    Preencher(modelo, produtos);
    std::printf("database: %d products, 3000 subgroups (embedded engine)\n", produtos);

    std::vector<double> camada, isql;
    for (int i = 0; i < repeticoes; ++i) {
        camada.push_back(LayerSelecao(modelo.Banco()));
        // isql-fb runs a statement only once it ends with ";", hence the terminator and newline.
        isql.push_back(Isql(modelo.Banco(), SelecaoProdutos + ";\n"));
    }
    const double sc = Mediana(camada), si = Mediana(isql);
    // A ratio above 1 means the layer took longer than isql-fb.
    std::printf("selection fetch:   layer %8.1f ms   isql-fb %8.1f ms   ratio %.2f\n", sc, si, sc / si);

    camada.clear();
    isql.clear();
    // Joins the statements so that isql-fb also commits at the end, as Confirmar does for the
    // layer. For example, statements A and B become "A;\nB;\nCOMMIT;\n".
    const QString script = ComandosAtualizacao.join(";\n") + ";\nCOMMIT;\n";
    for (int i = 0; i < repeticoes; ++i) {
        // Each repetition gives each tool a fresh copy of the template, so no run sees updates
        // made by the other tool or by an earlier run.
        const QString a = pasta.Arquivo(QStringLiteral("a%1.fdb").arg(i));
        const QString b = pasta.Arquivo(QStringLiteral("b%1.fdb").arg(i));
        QFile::copy(modelo.Arquivo(), a);
        QFile::copy(modelo.Arquivo(), b);
        camada.push_back(LayerAtualizacao(a));
        isql.push_back(Isql(b, script));
    }
    const double uc = Mediana(camada), ui = Mediana(isql);
    std::printf("eight statements:  layer %8.1f ms   isql-fb %8.1f ms   ratio %.2f\n", uc, ui, uc / ui);
    return 0;
}
