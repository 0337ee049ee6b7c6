// The undo restore sends a table's rows in batches of a fixed number of
// parameters: rows of every table, batch boundaries inside a table, a last
// batch shorter than the rest, rows left alone in the middle of a batch,
// and DOUBLE and NUMERIC values side by side all come back exactly as the
// file says, and only those rows.

#include "atualizacao/desfazer/loterestauracao.h"
#include "atualizacao/desfazer/restauracao.h"
#include "db/consulta.h"
#include "support/bancoteste.h"
#include "support/instalacaoteste.h"

#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <map>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// A value of the file and of the database: a double's text with 17
// significant digits (some the server's own reading of would miss by a unit
// in the last place), an exact numeric with its digits.
QString Real(double d) { return QString::number(d, 'g', 17); }

struct Cenario {
    const char* Nome;
    int Produtos;  // rows of PRODUTOS in the file
    int Subgrupos; // rows of SUBGRUPOS
    int Especiais; // rows of TRIBUTACAOESPECIAL
    // Rows of PRODUTOS (by their place in the file) written again by
    // another user after the run, and one whose values are no longer the
    // ones the file says the run wrote.
    std::vector<int> Alteradas;
    int ValoresOutros;
};

class RestauracaoEmLotes : public ::testing::TestWithParam<Cenario> { };

// The ids sort as the file lists them.
QString IdProduto(int i) { return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')); }

TEST_P(RestauracaoEmLotes, CadaLinhaVoltaExataEAsDeixadasFicam)
{
    const Cenario& c = GetParam();
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    const QString instalacao = pasta.Caminho() + QStringLiteral("loja/");
    CriarInstalacao(instalacao, {{QStringLiteral("BANCOTORMELA"), banco.Banco()},
                                 {QStringLiteral("PATHDSX1"), QStringLiteral("C:\\TEV\\TERMINAL1")},
                                 {QStringLiteral("PATHDSX2"), QStringLiteral("C:\\TEV\\TERMINAL2")}});

    ArquivoDesfazer arquivo;
    arquivo.Banco = banco.Banco();
    arquivo.Instalacao = instalacao;
    arquivo.Documento = QStringLiteral("12.345.678/0001-95");
    arquivo.Empresa = QStringLiteral("Loja de Teste");
    arquivo.DataHora = QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3));
    TabelaDesfazer produtos{
        QStringLiteral("PRODUTOS"),
        {QStringLiteral("IDPRODUTO")},
        {QStringLiteral("ALIQUOTAPRO"), QStringLiteral("REDUCAOPRO"), QStringLiteral("CARGATRIBPRO")},
        {},
        {}};
    TabelaDesfazer subgrupos{
        QStringLiteral("SUBGRUPOS"),
        {QStringLiteral("IDSUBGRUPO")},
        {QStringLiteral("ALIQUOTASUBGRU"), QStringLiteral("REDUCAOSUBGRU"), QStringLiteral("CARGATRIBSUBGRU")},
        {},
        {}};
    TabelaDesfazer especiais{
        QStringLiteral("TRIBUTACAOESPECIAL"), {QStringLiteral("IDTRIBUTACAO")}, {QStringLiteral("ALIQUOTA")}, {}, {}};
    // Before: doubles k/100 + 7 (7.31, 7.52... among them) and 0.1 + 0.2,
    // reductions with four decimals, some NULL; after: the run's 20.5 and
    // a reduction computed from the burden.
    for (int i = 0; i < c.Produtos; ++i) {
        const double antes = i % 7 == 3 ? 0.1 + 0.2 : 7 + (i % 300) / 100.0;
        const QString reducao =
            i % 5 == 0 ? QString() : QStringLiteral("%1.%2").arg(i % 90).arg(i % 10000, 4, 10, QLatin1Char('0'));
        produtos.Linhas.push_back({{IdProduto(i)},
                                   {Real(antes), reducao, Real(antes / 3)},
                                   {QStringLiteral("20.5"), QStringLiteral("12.1951"), Real(antes / 3)}});
    }
    for (int i = 0; i < c.Subgrupos; ++i)
        subgrupos.Linhas.push_back({{QString::number(i + 1)},
                                    {QStringLiteral("19"), QStringLiteral("0.0000"), Real(18 + i / 1000.0)},
                                    {QStringLiteral("20.5"), QStringLiteral("0.0000"), Real(18 + i / 1000.0)}});
    for (int i = 0; i < c.Especiais; ++i)
        especiais.Linhas.push_back(
            {{QString::number(i + 1)}, {QStringLiteral("18.0000")}, {QStringLiteral("20.5000")}});

    // The run: one transaction writes the "after" values.
    {
        db::TConexao conexao(banco.Parametros());
        conexao.IniciarTransacao();
        db::TConsulta p(conexao);
        p.DefinirSQL(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES "
                                    "(:ID, 20.5, 12.1951, :C)"));
        for (const LinhaDesfazer& l : produtos.Linhas) {
            p.ParamTexto(QStringLiteral("ID"), l.Chave[0]);
            p.ParamDouble(QStringLiteral("C"), l.Depois[2].toDouble());
            p.Executar();
        }
        db::TConsulta s(conexao);
        s.DefinirSQL(QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, "
                                    "CARGATRIBSUBGRU) VALUES (:ID, 20.5, 0, :C)"));
        for (const LinhaDesfazer& l : subgrupos.Linhas) {
            s.ParamInteiro(QStringLiteral("ID"), l.Chave[0].toInt());
            s.ParamDouble(QStringLiteral("C"), l.Depois[2].toDouble());
            s.Executar();
        }
        db::TConsulta e(conexao);
        e.DefinirSQL(QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (:ID, 20.5)"));
        for (const LinhaDesfazer& l : especiais.Linhas) {
            e.ParamInteiro(QStringLiteral("ID"), l.Chave[0].toInt());
            e.Executar();
        }
        db::TConsulta t(conexao);
        t.DefinirSQL(QStringLiteral("SELECT CURRENT_TRANSACTION AS T FROM RDB$DATABASE"));
        t.Abrir();
        arquivo.Transacao = t.CampoInteiro(QStringLiteral("T"));
        t.Fechar();
        conexao.Confirmar();
    }
    arquivo.Produtos = c.Produtos;
    // Another user afterwards: a row written again with the same values,
    // one deleted, one with another rate.
    QStringList esperadas;
    for (std::size_t k = 0; k < c.Alteradas.size(); ++k) {
        const QString id = IdProduto(c.Alteradas[k]);
        esperadas.append(id);
        banco.Executar(
            k % 3 == 1 ? QStringLiteral("DELETE FROM PRODUTOS WHERE IDPRODUTO = '%1'").arg(id)
            : k % 3 == 2
                ? QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 17 WHERE IDPRODUTO = '%1'").arg(id)
                : QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = ALIQUOTAPRO WHERE IDPRODUTO = '%1'").arg(id));
    }
    // The file says the run wrote 20 for this one: it is left alone.
    if (c.ValoresOutros >= 0) {
        produtos.Linhas[static_cast<std::size_t>(c.ValoresOutros)].Depois[0] = QStringLiteral("20");
        esperadas.append(IdProduto(c.ValoresOutros));
    }
    std::sort(esperadas.begin(), esperadas.end());
    arquivo.Tabelas = {produtos, subgrupos, especiais,
                       TabelaDesfazer{QStringLiteral("TRIBUTACAOESPECIFICA"),
                                      {QStringLiteral("IDTRIBUTACAO")},
                                      {QStringLiteral("ALIQUOTA")},
                                      {},
                                      {}}};
    const int deixadas = static_cast<int>(esperadas.size());
    const int total = c.Produtos + c.Subgrupos + c.Especiais;

    // Only checking: the same counts, nothing written.
    const QString depoisDaExecucao = banco
                                         .Linhas(QStringLiteral("SELECT IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                                                "CARGATRIBPRO FROM PRODUTOS ORDER BY 1"))
                                         .join(QLatin1Char('\n'));
    const Restauracao previa = Restaurar(banco.Parametros(), arquivo, false);
    EXPECT_EQ(previa.Restauraveis(), total - deixadas);
    EXPECT_EQ(previa.Produtos, c.Produtos - deixadas);
    EXPECT_EQ(previa.Tabelas[0].Alteradas, esperadas);
    EXPECT_EQ(banco
                  .Linhas(QStringLiteral("SELECT IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO FROM PRODUTOS "
                                         "ORDER BY 1"))
                  .join(QLatin1Char('\n')),
              depoisDaExecucao);

    const Restauracao r = Restaurar(banco.Parametros(), arquivo, true);
    ASSERT_EQ(r.Tabelas.size(), 4u);
    EXPECT_EQ(r.Restauraveis(), total - deixadas);
    EXPECT_EQ(r.Produtos, c.Produtos - deixadas);
    EXPECT_EQ(r.Tabelas[0].Alteradas, esperadas);
    EXPECT_EQ(r.Tabelas[1].Restauraveis, c.Subgrupos);
    EXPECT_EQ(r.Tabelas[2].Restauraveis, c.Especiais);
    EXPECT_TRUE(r.Tabelas[1].Alteradas.isEmpty() && r.Tabelas[2].Alteradas.isEmpty());

    // Every restored value to the bit; the rows left alone as the other
    // user left them.
    db::TConexao conexao(banco.Parametros());
    db::TConsulta q(conexao);
    q.DefinirSQL(QStringLiteral("SELECT IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO FROM PRODUTOS"));
    std::map<QString, std::vector<QString>> lidos;
    for (q.Abrir(); !q.Fim(); q.Proximo()) {
        auto bits = [&](const char* campo) {
            return q.CampoNulo(QLatin1String(campo))
                       ? QString()
                       : QString::number(std::bit_cast<quint64>(q.CampoDouble(QLatin1String(campo))), 16);
        };
        lidos[q.CampoTexto(QStringLiteral("IDPRODUTO"))] = {
            bits("ALIQUOTAPRO"), q.CampoNulo(QStringLiteral("REDUCAOPRO")) ? QString() : q.CampoTexto("REDUCAOPRO"),
            bits("CARGATRIBPRO")};
    }
    q.Fechar();
    int conferidas = 0;
    for (const LinhaDesfazer& l : produtos.Linhas) {
        const QString& id = l.Chave[0];
        if (esperadas.contains(id))
            continue;
        const std::vector<QString>& v = lidos[id];
        ASSERT_EQ(v.size(), 3u) << qPrintable(id);
        EXPECT_EQ(v[0], QString::number(std::bit_cast<quint64>(l.Antes[0].toDouble()), 16)) << qPrintable(id);
        EXPECT_EQ(v[1], l.Antes[1]) << qPrintable(id);
        EXPECT_EQ(v[1].isNull(), l.Antes[1].isNull()) << qPrintable(id);
        EXPECT_EQ(v[2], QString::number(std::bit_cast<quint64>(l.Antes[2].toDouble()), 16)) << qPrintable(id);
        ++conferidas;
    }
    EXPECT_EQ(conferidas, c.Produtos - deixadas);
    for (std::size_t k = 0; k < c.Alteradas.size(); ++k) {
        const QString id = IdProduto(c.Alteradas[k]);
        if (k % 3 == 1)
            EXPECT_EQ(lidos.count(id), 0u) << qPrintable(id);
        else
            EXPECT_EQ(lidos[id][0], QString::number(std::bit_cast<quint64>(k % 3 == 2 ? 17.0 : 20.5), 16))
                << qPrintable(id);
    }
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM SUBGRUPOS WHERE ALIQUOTASUBGRU = 19")),
              QString::number(c.Subgrupos));
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM TRIBUTACAOESPECIAL WHERE ALIQUOTA = 18")),
              QString::number(c.Especiais));

    // The markers name exactly the products put back, for both terminals.
    QStringList restaurados;
    for (const LinhaDesfazer& l : produtos.Linhas)
        if (!esperadas.contains(l.Chave[0]))
            restaurados.append(l.Chave[0]);
    std::sort(restaurados.begin(), restaurados.end());
    EXPECT_EQ(banco.Linhas(QStringLiteral("SELECT ID FROM SINCPROD WHERE ACAO = 0 AND REPLICADO = 1 ORDER BY ID")),
              restaurados);
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM SINCPRODTERM WHERE TERMINAL IN (1, 2)")),
              QString::number(2 * restaurados.size()));
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM SINCPRODTERM")),
              QString::number(2 * restaurados.size()));

    // Used once: the second time every row is left alone, whole batches too.
    const Restauracao outra = Restaurar(banco.Parametros(), arquivo, true);
    EXPECT_EQ(outra.Restauraveis(), 0);
    EXPECT_EQ(outra.Tabelas[0].Alteradas.size(), qsizetype(c.Produtos));
    EXPECT_EQ(outra.Tabelas[1].Alteradas.size(), qsizetype(c.Subgrupos));
}

// A batch holds LinhasPorLote rows; the cases put the edges around it.
INSTANTIATE_TEST_SUITE_P(Lotes, RestauracaoEmLotes,
                         ::testing::Values(
                             // Two full batches and a short one, rows left at both ends of a
                             // batch, across the boundary, and in the short one.
                             Cenario{"dois_lotes_e_um_curto",
                                     2 * LinhasPorLote + 17,
                                     3,
                                     LinhasPorLote,
                                     {0, 5, LinhasPorLote - 1, LinhasPorLote, 2 * LinhasPorLote + 16},
                                     LinhasPorLote + 100},
                             // Exactly one batch in each table, one row left in the middle.
                             Cenario{"lote_exato", LinhasPorLote, LinhasPorLote, 1, {LinhasPorLote / 2}, -1},
                             // Fewer rows than a batch, and one more than a batch.
                             Cenario{"menos_que_um_lote", 7, LinhasPorLote + 1, 2, {}, 3}),
                         [](const ::testing::TestParamInfo<Cenario>& i) { return std::string(i.param.Nome); });

} // namespace

namespace {

// The catalogue is read once for every table of the file: a key or a
// column the database does not have refuses the file with the same words
// as ever, before anything is written.
struct CasoCatalogo {
    const char* Nome;
    const char* Tabela; // TRIBUTACAOESPECIFICA as the database has it
    bool Recusado;      // EArquivoDesfazer (a damaged file) rather than Erro
    const char* Mensagem;
};

class CatalogoDaRestauracao : public ::testing::TestWithParam<CasoCatalogo> { };

TEST_P(CatalogoDaRestauracao, RecusaComAsMesmasPalavrasENadaMuda)
{
    const CasoCatalogo& c = GetParam();
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    const QString instalacao = pasta.Caminho() + QStringLiteral("loja/");
    CriarInstalacao(instalacao, {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});
    banco.Executar({QStringLiteral("DROP TABLE TRIBUTACAOESPECIFICA"), QString::fromUtf8(c.Tabela)});

    ArquivoDesfazer arquivo;
    arquivo.Banco = banco.Banco();
    arquivo.Instalacao = instalacao;
    arquivo.Produtos = 1;
    {
        db::TConexao conexao(banco.Parametros());
        conexao.IniciarTransacao();
        db::TConsulta p(conexao);
        p.DefinirSQL(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES "
                                    "('P1', 20.5, 0, 18)"));
        p.Executar();
        p.DefinirSQL(QStringLiteral("SELECT CURRENT_TRANSACTION AS T FROM RDB$DATABASE"));
        p.Abrir();
        arquivo.Transacao = p.CampoInteiro(QStringLiteral("T"));
        p.Fechar();
        conexao.Confirmar();
    }
    TabelaDesfazer produtos{
        QStringLiteral("PRODUTOS"),
        {QStringLiteral("IDPRODUTO")},
        {QStringLiteral("ALIQUOTAPRO"), QStringLiteral("REDUCAOPRO"), QStringLiteral("CARGATRIBPRO")},
        {},
        {}};
    produtos.Linhas.push_back({{QStringLiteral("P1")},
                               {QStringLiteral("19"), QStringLiteral("0.0000"), QStringLiteral("18")},
                               {QStringLiteral("20.5"), QStringLiteral("0.0000"), QStringLiteral("18")}});
    arquivo.Tabelas = {produtos, TabelaDesfazer{QStringLiteral("TRIBUTACAOESPECIFICA"),
                                                {QStringLiteral("IDTRIBUTACAO")},
                                                {QStringLiteral("ALIQUOTA")},
                                                {},
                                                {}}};
    const QString antes = banco.Linhas(QStringLiteral("SELECT * FROM PRODUTOS")).join(QLatin1Char('\n'));
    for (const bool aplicar : {false, true}) {
        try {
            Restaurar(banco.Parametros(), arquivo, aplicar);
            ADD_FAILURE() << "not refused";
        } catch (const EArquivoDesfazer& e) {
            EXPECT_TRUE(c.Recusado);
            EXPECT_EQ(e.Mensagem(), QString::fromUtf8(c.Mensagem));
        } catch (const Erro& e) {
            EXPECT_FALSE(c.Recusado);
            EXPECT_EQ(e.Mensagem(), QString::fromUtf8(c.Mensagem));
        }
    }
    EXPECT_EQ(banco.Linhas(QStringLiteral("SELECT * FROM PRODUTOS")).join(QLatin1Char('\n')), antes);
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM SINCPROD")), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(
    Recusas, CatalogoDaRestauracao,
    ::testing::Values(
        CasoCatalogo{"sem_chave", "CREATE TABLE TRIBUTACAOESPECIFICA (IDTRIBUTACAO INTEGER, ALIQUOTA DOUBLE PRECISION)",
                     true,
                     "A chave da tabela TRIBUTACAOESPECIFICA no arquivo (IDTRIBUTACAO) não é a chave primária da "
                     "tabela no banco (nenhuma)."},
        CasoCatalogo{"outra_chave",
                     "CREATE TABLE TRIBUTACAOESPECIFICA (IDTRIBUTACAO INTEGER NOT NULL, DESCRICAO VARCHAR(40) NOT "
                     "NULL, ALIQUOTA DOUBLE PRECISION, PRIMARY KEY (IDTRIBUTACAO, DESCRICAO))",
                     true,
                     "A chave da tabela TRIBUTACAOESPECIFICA no arquivo (IDTRIBUTACAO) não é a chave primária da "
                     "tabela no banco (IDTRIBUTACAO, DESCRICAO)."},
        CasoCatalogo{"sem_coluna",
                     "CREATE TABLE TRIBUTACAOESPECIFICA (IDTRIBUTACAO INTEGER NOT NULL PRIMARY KEY, DESCRICAO "
                     "VARCHAR(40))",
                     false, "A coluna ALIQUOTA da tabela TRIBUTACAOESPECIFICA não existe no banco."}),
    [](const ::testing::TestParamInfo<CasoCatalogo>& i) { return std::string(i.param.Nome); });

} // namespace
