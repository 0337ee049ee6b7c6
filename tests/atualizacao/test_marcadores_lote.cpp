// The replication markers written a few large batches at a time, each batch
// in one block, leave exactly the rows one marker per product and terminal
// would: products over several batches, an id named twice across a batch's
// end, markers already there, terminals named twice or not as numbers, and
// none at all. The statements run as one block: a row another user
// holds undoes all of it.

#include "atualizacao/comandosatualizacao.h"
#include "atualizacao/sincronizacao.h"
#include "db/consulta.h"
#include "support/bancoteste.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvat;
using teste::TBancoTeste;
using teste::TPastaTemp;

namespace {

// The products the connection's transaction changed, in key order.
QStringList Movidos(db::TConexao& c)
{
    db::TConsulta q(c);
    q.DefinirSQL(QStringLiteral(
        "SELECT IDPRODUTO FROM PRODUTOS WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION ORDER BY IDPRODUTO"));
    QStringList ids;
    for (q.Abrir(); !q.Fim(); q.Proximo())
        ids.append(q.CampoTexto(QStringLiteral("IDPRODUTO")));
    return ids;
}

// `n` products with rate 18 (ids "M0000001"...), and as many at 12 that the
// run leaves alone, with ids between them.
void Preencher(const TBancoTeste& banco, int n)
{
    const QString numeros = QStringLiteral(
        "WITH RECURSIVE N AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 999) ");
    banco.Executar(QStringList{
        QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) %1"
                       "SELECT 'M' || LPAD(K, 7, '0'), 'P', 18, 0, 18 FROM (SELECT A.I * 1000 + B.I AS K FROM N A "
                       "CROSS JOIN N B) WHERE K < %2")
            .arg(numeros)
            .arg(n),
        QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) %1"
                       "SELECT 'M' || LPAD(K, 7, '0') || 'X', 'Q', 12, 0, 12 FROM (SELECT A.I * 1000 + B.I AS K "
                       "FROM N A CROSS JOIN N B) WHERE K < %2")
            .arg(numeros)
            .arg(n),
    });
}

struct Caso {
    const char* Nome;
    int Produtos;
    QStringList Terminais; // as the settings file names them
    QList<int> Esperados;  // the terminals that get rows
    bool Produto;          // SINCPROD rows
    QList<int> Lotes;      // products done after each batch
};

// More terminals than one block takes: 120 terminals, in three blocks.
Caso MuitosTerminais()
{
    Caso caso{"muitos_terminais", 40, {}, {}, true, {40}};
    for (int t = 120; t >= 1; --t) {
        caso.Terminais.append(QString::number(t));
        caso.Esperados.prepend(t);
    }
    return caso;
}

class MarcadoresEmLote : public ::testing::TestWithParam<Caso> { };

} // namespace

TEST_P(MarcadoresEmLote, DeixaUmMarcadorPorProdutoETerminal)
{
    const Caso& caso = GetParam();
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    Preencher(banco, caso.Produtos);
    // Markers already there: refreshed, not doubled, REPLICADO back to 1.
    banco.Executar({QStringLiteral("INSERT INTO SINCPROD (ID, ACAO, DATAHORA, REPLICADO) VALUES "
                                   "('M0000003', 0, '2020-01-01', 0)"),
                    QStringLiteral("INSERT INTO SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) VALUES "
                                   "('M0000003', 1, 0, '2020-01-01')")});
    TerminaisInstalacao terminais;
    terminais.Nomes = caso.Terminais;
    for (const QString& t : caso.Terminais)
        if (t.toInt() >= 1)
            terminais.Numeros.insert(t.toInt());

    db::TConexao c(banco.Parametros());
    c.IniciarTransacao();
    {
        db::TConsulta q(c);
        q.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 20.5 WHERE ALIQUOTAPRO = 18"));
        q.Executar();
    }
    QStringList ids = Movidos(c);
    ASSERT_EQ(ids.size(), caso.Produtos);
    ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // An id named twice where a batch would end stays in one batch.
    if (ids.size() > 5000)
        ids.insert(5000, ids[4999]);
    QList<int> feitos;
    GravarMarcadores(c, ids, terminais, [&](int f, int total) {
        EXPECT_EQ(total, ids.size());
        feitos.append(f);
    });
    c.Confirmar();
    c.Desconectar();

    // The progress moves by large batches to the whole; the id named twice
    // is counted in the first.
    EXPECT_EQ(feitos, caso.Lotes);

    QStringList sincProd, sincTerm;
    for (int i = 0; i < caso.Produtos; ++i) {
        const QString id = QStringLiteral("M%1").arg(i, 7, 10, QLatin1Char('0'));
        if (caso.Produto)
            sincProd << id + QStringLiteral("|0|1");
        for (const int t : caso.Esperados)
            sincTerm << QStringLiteral("%1|%2|0").arg(id).arg(t);
    }
    // The rows the run wrote or refreshed, and the old ones left alone.
    EXPECT_EQ(banco.Linhas("SELECT ID, ACAO, REPLICADO FROM SINCPROD WHERE DATAHORA > '2021-01-01' ORDER BY ID"),
              sincProd);
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SINCPROD").toInt(), sincProd.size() + (caso.Produto ? 0 : 1));
    const bool terminal1 = caso.Esperados.contains(1) && caso.Produtos > 3;
    EXPECT_EQ(banco.Valor("SELECT COUNT(*) FROM SINCPRODTERM").toInt(), sincTerm.size() + (terminal1 ? 0 : 1));
    QStringList termOrdenados = sincTerm;
    std::sort(termOrdenados.begin(), termOrdenados.end(), [](const QString& a, const QString& b) {
        const QStringList x = a.split('|'), y = b.split('|');
        return x[0] != y[0] ? x[0] < y[0] : x[1].toInt() < y[1].toInt();
    });
    QStringList linhasTerm = banco.Linhas("SELECT ID, TERMINAL, ACAO FROM SINCPRODTERM WHERE DATAHORA > '2021-01-01' "
                                          "ORDER BY ID, TERMINAL");
    EXPECT_EQ(linhasTerm, termOrdenados);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MarcadoresEmLote,
    ::testing::Values(Caso{"tres_lotes", 12000, {"1", "12", "12", "A", ""}, {1, 12}, true, {5001, 10001, 12001}},
                      Caso{"um_lote", 40, {"3"}, {3}, true, {40}}, Caso{"sem_terminais", 40, {}, {}, false, {40}},
                      Caso{"so_nomes_invalidos", 40, {"0", "A"}, {}, true, {40}},
                      Caso{"nenhum_produto", 0, {"1"}, {}, false, {}}, MuitosTerminais()),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.Nome); });

// The statements as one block: on a quiet database all of it, and with a
// subgroup another user holds, nothing at all, the products' statements
// that ran before it included.
TEST(AtualizacaoDeUmaVez, UmaLinhaSeguraPorOutroUsuarioDesfazOBlocoInteiro)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    banco.Executar({QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) "
                                   "VALUES ('A', 18, 0, 12)"),
                    QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, "
                                   "CARGATRIBSUBGRU) VALUES (1, 19, 0, 19)"),
                    QStringLiteral("INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 18)")});
    const QString antes = banco.Linhas("SELECT ALIQUOTAPRO, CARGATRIBPRO FROM PRODUTOS").join(';');

    db::TConexao outro(banco.Parametros());
    outro.IniciarTransacao();
    db::TConsulta segura(outro);
    segura.DefinirSQL(QStringLiteral("UPDATE SUBGRUPOS SET NOMESUBGRUPO = 'em uso' WHERE IDSUBGRUPO = 1"));
    segura.Executar();

    db::TConexao c(banco.Parametros());
    c.IniciarTransacao();
    EXPECT_FALSE(AtualizarDeUmaVez(c, ComandosAtualizacao));
    EXPECT_EQ(Movidos(c), QStringList{});
    outro.Desfazer();
    EXPECT_TRUE(AtualizarDeUmaVez(c, ComandosAtualizacao));
    EXPECT_EQ(Movidos(c), QStringList{QStringLiteral("A")});
    c.Confirmar();
    c.Desconectar();
    EXPECT_NE(banco.Linhas("SELECT ALIQUOTAPRO, CARGATRIBPRO FROM PRODUTOS").join(';'), antes);
    EXPECT_EQ(banco.Linhas("SELECT ALIQUOTAPRO, CARGATRIBPRO FROM PRODUTOS"), QStringList{"20.5|12"});
    EXPECT_EQ(banco.Linhas("SELECT ALIQUOTASUBGRU, CARGATRIBSUBGRU FROM SUBGRUPOS"), QStringList{"20.5|20.5"});
    EXPECT_EQ(banco.Valor("SELECT ALIQUOTA FROM TRIBUTACAOESPECIFICA"), QStringLiteral("20.5"));
}
