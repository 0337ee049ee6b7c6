/*
 * Exercises TConsulta against databases built by TBancoTeste in temporary folders. The tests cover
 * text under three connection charsets, exact numerics, dates and nulls read back, parameters of
 * each kind written, a cursor that returns to its first row, an open select that leaves
 * manual-commit work unconfirmed, and detached rows that outlive their query. Each test makes its
 * own folder and database, so no state is shared between tests.
 */
#include "db/consulta.h"
#include "support/bancoteste.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace quorvat;
using namespace quorvat::db;
using teste::TBancoTeste;
using teste::TPastaTemp;

// The parameter is the charset name given to TBancoTeste; its three values come from the
// instantiation at the end of the file.
class TextoPorCharset : public ::testing::TestWithParam<const char*> { };

TEST_P(TextoPorCharset, TextoNaoAsciiIdaEVolta)
{
    TPastaTemp pasta;
    const QString charset = QString::fromLatin1(GetParam());
    TBancoTeste banco(pasta, QStringLiteral("t.fdb"), charset, false, false);
    banco.Executar(
        QStringLiteral("CREATE TABLE T (ID INTEGER, NOME VARCHAR(30), FIXO CHAR(10), OBS BLOB SUB_TYPE TEXT)"));
    // Accented letters, curly quotes, the euro sign and ordinal marks, none of them ASCII.
    const QString texto = QStringLiteral("Ação “ç” € ºª");
    // 40000 copies of é plus "fim" makes 40003 characters, far beyond the VARCHAR(30), so this
    // value goes into the text blob through ParamTextoLongo.
    const QString longo = QString(40000, QChar(u'é')) + QStringLiteral("fim");
    TConexao c(banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("INSERT INTO T (ID, NOME, FIXO, OBS) VALUES (:ID, :NOME, :FIXO, :OBS)"));
    q.ParamInteiro(QStringLiteral("ID"), 1);
    q.ParamTexto(QStringLiteral("NOME"), texto);
    q.ParamTexto(QStringLiteral("FIXO"), QStringLiteral("São"));
    q.ParamTextoLongo(QStringLiteral("OBS"), longo);
    q.Executar();
    // Checked after a statement has run, so the connection reports the charset the database was
    // created with.
    EXPECT_EQ(c.CharsetBanco(), charset);

    // Filtering on the same text finds the row only if the stored NOME matches what was sent.
    q.DefinirSQL(QStringLiteral("SELECT NOME, FIXO, OBS, CHAR_LENGTH(NOME) N FROM T WHERE NOME = :NOME"));
    q.ParamTexto(QStringLiteral("NOME"), texto);
    q.Abrir();
    ASSERT_FALSE(q.Fim());
    EXPECT_EQ(q.CampoTexto(QStringLiteral("NOME")), texto);
    // The lower-case name still finds FIXO, and the CHAR(10) value comes back as "São" with no
    // trailing padding.
    EXPECT_EQ(q.CampoTexto(QStringLiteral("fixo")), QStringLiteral("São"));
    EXPECT_EQ(q.CampoTexto(QStringLiteral("OBS")), longo);
    // The sample text has 13 characters, all in the BMP, so its QString size and CHAR_LENGTH must
    // both be 13.
    EXPECT_EQ(q.CampoInteiro(QStringLiteral("N")), texto.size()); // stored as characters, not mojibake
}

INSTANTIATE_TEST_SUITE_P(Charsets, TextoPorCharset, ::testing::Values("WIN1252", "UTF8", "NONE"));

TEST(Tipos, NumerosExatosDatasENulos)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, QStringLiteral("t.fdb"), QStringLiteral("WIN1252"), false, false);
    // Row 1 holds the BIGINT maximum and row 2 the minimum, so D covers the full signed 64-bit
    // range.
    banco.Executar(
        {QStringLiteral("CREATE TABLE N (ID INTEGER, A NUMERIC(18,4), B NUMERIC(9,2), C DOUBLE PRECISION, "
                        "D BIGINT, E SMALLINT, F DATE, G TIMESTAMP, H VARCHAR(5))"),
         QStringLiteral("INSERT INTO N VALUES (1, 12.3456, 12.35, 0.1, 9223372036854775807, -7, "
                        "'2024-02-29', '2024-02-29 23:59:58.1234', NULL)"),
         QStringLiteral("INSERT INTO N VALUES (2, -0.0005, -1.00, 20.5, -9223372036854775808, 0, NULL, NULL, 'x')")});
    TConexao c(banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("SELECT * FROM N ORDER BY ID"));
    q.Abrir();
    // NUMERIC text keeps the declared scale: 12.3456 at scale 4, and 12.35 at scale 2.
    EXPECT_EQ(q.CampoTexto(QStringLiteral("A")), QStringLiteral("12.3456"));
    EXPECT_EQ(q.CampoDouble(QStringLiteral("A")), 12.3456);
    EXPECT_EQ(q.CampoTexto(QStringLiteral("B")), QStringLiteral("12.35"));
    EXPECT_EQ(q.CampoDouble(QStringLiteral("C")), 0.1);
    EXPECT_EQ(q.CampoTexto(QStringLiteral("D")), QStringLiteral("9223372036854775807"));
    EXPECT_EQ(q.CampoInteiro(QStringLiteral("E")), -7);
    EXPECT_EQ(q.CampoTexto(QStringLiteral("F")), QStringLiteral("2024-02-29"));
    // The stored fraction .1234 comes back as .123, so timestamp text carries milliseconds.
    EXPECT_EQ(q.CampoTexto(QStringLiteral("G")), QStringLiteral("2024-02-29 23:59:58.123"));
    EXPECT_TRUE(q.CampoNulo(QStringLiteral("H")));
    // A null field reads as a null QString, not as an empty one.
    EXPECT_EQ(q.CampoTexto(QStringLiteral("H")), QString());
    q.Proximo();
    EXPECT_EQ(q.CampoTexto(QStringLiteral("A")), QStringLiteral("-0.0005"));
    // Scale 2 keeps both zeros of -1.00.
    EXPECT_EQ(q.CampoTexto(QStringLiteral("B")), QStringLiteral("-1.00"));
    EXPECT_EQ(q.CampoDouble(QStringLiteral("C")), 20.5);
    EXPECT_EQ(q.CampoTexto(QStringLiteral("D")), QStringLiteral("-9223372036854775808"));
    EXPECT_TRUE(q.CampoNulo(QStringLiteral("F")));
    q.Proximo();
    EXPECT_TRUE(q.Fim());
}

TEST(Tipos, ParametrosDeDataInteiroENulo)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    TConexao c(banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(
        QStringLiteral("INSERT INTO AUDITORIA (IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, HISTORICO, VERSAO) "
                       "VALUES (:ID, :DATA, :HORA, :ESTACAO, :ACAO, :TABELA, :HISTORICO, :VERSAO)"));
    // The id is sent as text, although it is all digits.
    q.ParamTexto(QStringLiteral("ID"), QStringLiteral("20240206143005123"));
    q.ParamData(QStringLiteral("DATA"), QDate(2024, 2, 6));
    q.ParamTexto(QStringLiteral("HORA"), QStringLiteral("14:30:05"));
    q.ParamInteiro(QStringLiteral("ESTACAO"), 0);
    q.ParamInteiro(QStringLiteral("ACAO"), 2);
    // TABELA is null on purpose, and VERSAO is never given a value; both read back as <null>
    // below.
    q.ParamNulo(QStringLiteral("TABELA"));
    q.ParamTextoLongo(QStringLiteral("HISTORICO"), QStringLiteral("Atualizado a alíquota"));
    q.Executar();
    // Linhas joins the columns with | and writes nulls as <null>.
    EXPECT_EQ(
        banco.Linhas(QStringLiteral("SELECT * FROM AUDITORIA")),
        QStringList{QStringLiteral("20240206143005123|2024-02-06|14:30:05|0|2|<null>|Atualizado a alíquota|<null>")});
}

TEST(Tipos, CursorGuardaAsLinhasParaVoltarAoPrimeiro)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    QStringList insercoes;
    for (int i = 1; i <= 5; ++i)
        insercoes.append(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO) VALUES ('P%1', %1)").arg(i));
    banco.Executar(insercoes);
    TConexao c(banco.Parametros());
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("SELECT CODIGOPRODUTO FROM PRODUTOS ORDER BY CODIGOPRODUTO"));
    q.Abrir();
    EXPECT_EQ(q.CampoInteiro(QStringLiteral("CODIGOPRODUTO")), 1);
    // The count is 5 right after Abrir, while the cursor is still on the first row.
    EXPECT_EQ(q.TotalRegistros(), 5);
    int soma = 0;
    for (q.Primeiro(); !q.Fim(); q.Proximo())
        soma += static_cast<int>(q.CampoInteiro(QStringLiteral("CODIGOPRODUTO")));
    // 1+2+3+4+5 = 15, so each row is visited exactly once.
    EXPECT_EQ(soma, 15);
    // Going back to the first row after reaching the end gives code 1 again, so the rows already
    // read are kept.
    q.Primeiro();
    EXPECT_EQ(q.CampoInteiro(QStringLiteral("CODIGOPRODUTO")), 1);

    q.DefinirSQL(QStringLiteral("SELECT CODIGOPRODUTO FROM PRODUTOS WHERE 1 = 0"));
    q.Abrir();
    EXPECT_TRUE(q.Fim());
    EXPECT_EQ(q.TotalRegistros(), 0);
    // On an empty result, reading a field throws EBancoDados instead of giving a default.
    EXPECT_THROW(q.CampoTexto(QStringLiteral("CODIGOPRODUTO")), EBancoDados);
}

TEST(Tipos, AbrirSelectNaoConfirmaNadaNoModoManual)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    ParametrosConexao p = banco.Parametros();
    // With manual commit, the insert stays in this connection's open transaction.
    p.AutoCommit = false;
    TConexao c(p);
    TConsulta q(c);
    q.DefinirSQL(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '1', 'a')"));
    q.Executar();
    q.DefinirSQL(QStringLiteral("SELECT COUNT(*) N FROM USUARIOS"));
    q.Abrir();
    EXPECT_EQ(q.CampoInteiro(QStringLiteral("N")), 1);
    // The query's own connection counts its uncommitted row, but the separate read through banco
    // counts none, so Abrir committed nothing.
    EXPECT_EQ(banco.Valor(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")), QStringLiteral("0"));
}

// Rows handed over are read after the query and its connection are gone,
// from another thread, as the query's fields read them; two reads compare
// and hash their values alike.
TEST(Tipos, LinhasEntreguesSemAConsulta)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, QStringLiteral("t.fdb"), QStringLiteral("UTF8"), false, false);
    banco.Executar({QStringLiteral("CREATE TABLE L (ID VARCHAR(10), A NUMERIC(18,4), C DOUBLE PRECISION)"),
                    QStringLiteral("INSERT INTO L VALUES ('um', -0.0005, 7.25)"),
                    QStringLiteral("INSERT INTO L VALUES ('dois', NULL, 20.5)"),
                    QStringLiteral("INSERT INTO L VALUES ('três', 12, NULL)")});
    // The optionals are filled inside the block and read after its connection and query have been
    // destroyed.
    std::optional<TLinhasLidas> linhas;
    std::optional<TLinhasLidas> outra;
    {
        TConexao c(banco.Parametros());
        TConsulta q(c);
        q.DefinirSQL(QStringLiteral("SELECT ID, A, C FROM L ORDER BY C"));
        q.Abrir();
        linhas = q.Linhas();
        // Handing the rows over leaves the query closed.
        EXPECT_FALSE(q.Aberta());
        q.DefinirSQL(QStringLiteral("SELECT ID, A, C FROM L ORDER BY C"));
        q.Abrir();
        q.Proximo(); // rows already fetched are handed over too
        outra = q.Linhas();
    }
    std::thread([&] {
        ASSERT_EQ(linhas->Total(), 3);
        ASSERT_EQ(linhas->Colunas(), 3);
        // ORDER BY C puts the null C first: "três" is row 0, "um" (7.25) is row 1 and "dois"
        // (20.5) is row 2.
        EXPECT_EQ(TextoValor(linhas->Valor(0, 0)), QStringLiteral("três"));
        EXPECT_TRUE((linhas->Valor(0, 2).T == TValor::Tipo::Nulo));
        EXPECT_EQ(TextoValor(linhas->Valor(0, 1)), QStringLiteral("12.0000"));
        EXPECT_TRUE(ValorExato(linhas->Valor(0, 1)));
        EXPECT_EQ(TextoValor(linhas->Valor(1, 1)), QStringLiteral("-0.0005"));
        EXPECT_EQ(DoubleValor(linhas->Valor(1, 2), QStringLiteral("C")), 7.25);
        EXPECT_FALSE(ValorExato(linhas->Valor(1, 2)));
        EXPECT_TRUE((linhas->Valor(2, 1).T == TValor::Tipo::Nulo));
        EXPECT_EQ(DoubleValor(linhas->Valor(2, 2), QStringLiteral("C")), 20.5);
        // Row 3 and column 3 are each one past the end, and both throw.
        EXPECT_THROW(TextoValor(linhas->Valor(3, 0)), EBancoDados);
        EXPECT_THROW(TextoValor(linhas->Valor(0, 3)), EBancoDados);
        ASSERT_EQ(outra->Total(), 3);
        for (int l = 0; l < 3; ++l)
            for (int c = 0; c < 3; ++c) {
                // The same cell from the two handovers must compare equal and hash equal.
                EXPECT_TRUE(ValoresIguais(linhas->Valor(l, c), outra->Valor(l, c))) << l << ',' << c;
                EXPECT_EQ(qHash(linhas->Valor(l, c)), qHash(outra->Valor(l, c))) << l << ',' << c;
            }
        // 12.0000 against -0.0005, and a null against 7.25, must compare unequal.
        EXPECT_FALSE(ValoresIguais(linhas->Valor(0, 1), linhas->Valor(1, 1)));
        EXPECT_FALSE(ValoresIguais(linhas->Valor(0, 2), linhas->Valor(1, 2)));
    }).join();
    TValor zero;
    zero.T = TValor::Tipo::Real;
    TValor menosZero = zero;
    // 0.0 and -0.0 are equal as doubles, yet ValoresIguais must keep them apart.
    menosZero.D = -0.0;
    EXPECT_FALSE(ValoresIguais(zero, menosZero)); // as their texts differ in the undo file's reader
}
