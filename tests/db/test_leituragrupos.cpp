// Rows read several to a fetched row come back exactly as a direct reading
// gives them: every count of rows around a group's size, every type the
// update's tables hold (doubles to the bit, exact numerics to the digit,
// NULLs, text in the database's character set), in the order asked.

#include "db/consulta.h"
#include "db/leituragrupos.h"
#include "support/bancoteste.h"

#include <gtest/gtest.h>

using namespace quorvat;
using namespace quorvat::db;
using teste::TBancoTeste;
using teste::TPastaTemp;

namespace {

TLinhasLidas Direta(TConexao& c, const QString& sql)
{
    TConsulta q(c);
    q.DefinirSQL(sql);
    q.Abrir();
    return q.Linhas();
}

TLinhasLidas Bloco(TConexao& c, const QString& bloco)
{
    TConsulta q(c);
    q.DefinirBloco(bloco, {});
    q.Abrir();
    return q.Linhas();
}

void Iguais(const TLinhasLidas& esperadas, const TLinhasLidas& lidas)
{
    ASSERT_EQ(lidas.Total(), esperadas.Total());
    ASSERT_EQ(lidas.Colunas(), esperadas.Colunas());
    for (int l = 0; l < esperadas.Total(); ++l)
        for (int c = 0; c < esperadas.Colunas(); ++c)
            ASSERT_TRUE(ValoresIguais(lidas.Valor(l, c), esperadas.Valor(l, c)))
                << "linha " << l << " coluna " << c << ": " << TextoValor(lidas.Valor(l, c)).toStdString() << " / "
                << TextoValor(esperadas.Valor(l, c)).toStdString();
}

class LeituraGrupos : public ::testing::TestWithParam<int> {
protected:
    TPastaTemp Pasta;
    TBancoTeste Banco{Pasta};
};

// Values no decimal text gives back exactly, negative zero, NULLs in every
// value column, a text with accents and a blank at its end, exact numerics
// with four places.
void Preencher(const TBancoTeste& banco, int linhas)
{
    QStringList comandos;
    for (int i = 0; i < linhas; ++i) {
        const QString id = QStringLiteral("Pç %1 ").arg(1000 - i, 4, 10, QLatin1Char('0'));
        const QString aliquota = i % 5 == 0 ? QStringLiteral("NULL") : QStringLiteral("(0.1 + %1e-17) * 3").arg(i);
        const QString reducao = i % 7 == 0 ? QStringLiteral("NULL") : QStringLiteral("%1.0001").arg(i % 100);
        const QString carga = i % 3 == 0 ? QStringLiteral("-0e0") : QStringLiteral("%1e0 / 7").arg(i + 1);
        comandos << QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) "
                                   "VALUES ('%1', %2, %3, %4)")
                        .arg(id, aliquota, reducao, carga);
        comandos << QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (%1, %2.%3)")
                        .arg(i + 1)
                        .arg(i)
                        .arg(i % 10000, 4, 10, QLatin1Char('0'));
    }
    banco.Executar(comandos);
}

} // namespace

TEST_P(LeituraGrupos, DaAsMesmasLinhasQueALeituraDireta)
{
    Preencher(Banco, GetParam());
    TConexao c(Banco.Parametros());
    const QString produtos =
        QStringLiteral("SELECT P.IDPRODUTO, P.ALIQUOTAPRO, P.REDUCAOPRO, P.CARGATRIBPRO FROM PRODUTOS P");
    const QStringList tipos = {QStringLiteral("TYPE OF COLUMN PRODUTOS.IDPRODUTO"),
                               QStringLiteral("TYPE OF COLUMN PRODUTOS.ALIQUOTAPRO"),
                               QStringLiteral("TYPE OF COLUMN \"PRODUTOS\".\"REDUCAOPRO\""),
                               QStringLiteral("TYPE OF COLUMN PRODUTOS.CARGATRIBPRO")};
    // In the order the server reads them, and in an order asked for.
    Iguais(Direta(c, produtos), LerEmGrupos(c, produtos, tipos, {}, true));
    // The server takes the grouped form itself (a statement it refused would
    // be read directly, and the rows would not tell): a row per group.
    EXPECT_EQ(Bloco(c, SqlEmGrupos(produtos, tipos, QStringLiteral("C0"))).Total(), (GetParam() + 7) / 8);
    Iguais(Direta(c, produtos + QStringLiteral(" ORDER BY P.IDPRODUTO")),
           LerEmGrupos(c, produtos, tipos, QStringLiteral("C0"), true));
    Iguais(Direta(c, produtos + QStringLiteral(" ORDER BY P.REDUCAOPRO DESC, P.IDPRODUTO")),
           LerEmGrupos(c, produtos, tipos, QStringLiteral("C2 DESC, C0"), true));
    const QString regras = QStringLiteral("SELECT T.IDTRIBUTACAO, T.ALIQUOTA, IIF(T.ALIQUOTA > 3, 1, 0) "
                                          "FROM TRIBUTACAOESPECIAL T WHERE T.IDTRIBUTACAO > 1");
    const QStringList tiposRegras = {QStringLiteral("TYPE OF COLUMN TRIBUTACAOESPECIAL.IDTRIBUTACAO"),
                                     QStringLiteral("TYPE OF COLUMN TRIBUTACAOESPECIAL.ALIQUOTA"),
                                     QStringLiteral("INTEGER")};
    Iguais(Direta(c, regras + QStringLiteral(" ORDER BY 1")),
           LerEmGrupos(c, regras, tiposRegras, QStringLiteral("C0"), true));
    // The caller's text goes into the block as it is, "%1" included.
    const QString comPorcento = regras + QStringLiteral(" AND CAST(T.ALIQUOTA AS VARCHAR(30)) NOT LIKE '%1%'");
    EXPECT_EQ(Bloco(c, SqlEmGrupos(comPorcento, tiposRegras, QStringLiteral("C0"))).Total(),
              (Direta(c, comPorcento).Total() + 7) / 8);
    // Read directly where grouping does not pay (the embedded engine has no
    // round trips): the same rows.
    Iguais(Direta(c, produtos + QStringLiteral(" ORDER BY P.IDPRODUTO")),
           LerEmGrupos(c, produtos, tipos, QStringLiteral("C0")));
}

// Around a group of eight: none, one, a group less and more one, two
// groups and one, and a read of several fetches.
INSTANTIATE_TEST_SUITE_P(Tamanhos, LeituraGrupos, ::testing::Values(0, 1, 7, 8, 9, 17, 2500));

// A text BLOB travels in the groups like any other column; a type the
// server does not know makes it read the rows directly, the same rows.
TEST(LeituraGruposTipos, TextoLongoEUmTipoQueOServidorRecusa)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    banco.Executar({QStringLiteral("INSERT INTO AUDITORIA (IDAUDITORIA, HISTORICO) VALUES ('1', 'primeiro texto')"),
                    QStringLiteral("INSERT INTO AUDITORIA (IDAUDITORIA, HISTORICO) VALUES ('2', 'segundo')")});
    TConexao c(banco.Parametros());
    const QString sql = QStringLiteral("SELECT A.IDAUDITORIA, A.HISTORICO FROM AUDITORIA A");
    EXPECT_EQ(Bloco(c, SqlEmGrupos(sql,
                                   {QStringLiteral("TYPE OF COLUMN AUDITORIA.IDAUDITORIA"),
                                    QStringLiteral("TYPE OF COLUMN AUDITORIA.HISTORICO")},
                                   QStringLiteral("C0")))
                  .Total(),
              1);
    for (const QString& tipoHistorico :
         {QStringLiteral("TYPE OF COLUMN AUDITORIA.HISTORICO"), QStringLiteral("TYPE OF COLUMN AUDITORIA.NENHUMA")}) {
        const TLinhasLidas lidas =
            LerEmGrupos(c, sql, {QStringLiteral("TYPE OF COLUMN AUDITORIA.IDAUDITORIA"), tipoHistorico},
                        QStringLiteral("C0"), true);
        ASSERT_EQ(lidas.Total(), 2);
        EXPECT_EQ(TextoValor(lidas.Valor(0, 1)), QStringLiteral("primeiro texto"));
        EXPECT_EQ(TextoValor(lidas.Valor(1, 0)), QStringLiteral("2"));
    }
}
