// Message buffers by themselves: parameters written into an input message
// and rows read out of an output message, laid out as the client library
// lays them (field at its offset, a 16-bit NULL flag at its own).
#include "platform/erro.h"
#include "db/mensagem.h"

#include <gtest/gtest.h>
#include <cstring>
#include <limits>

using namespace quorvat::db::interno;
using quorvat::db::TValor;

namespace {

// A message of one field at offset 0 and its NULL flag at offset 40.
struct TMensagem {
    alignas(8) unsigned char Bytes[48] = {};
    TColuna Coluna(unsigned tipo, int escala = 0, unsigned charset = 0, unsigned tamanho = 0) const
    {
        TColuna c;
        c.Nome = QStringLiteral("C");
        c.Tipo = tipo;
        c.Escala = escala;
        c.Charset = charset;
        c.Tamanho = tamanho;
        c.Deslocamento = 0;
        c.DeslocamentoNulo = 40;
        return c;
    }
    template <typename T> void Por(const T& valor) { std::memcpy(Bytes, &valor, sizeof valor); }
    TValor Ler(const TColuna& coluna, bool utf8 = false) const
    {
        TValor v;
        LerLinha(Bytes, {coluna}, utf8, &v,
                 [](ISC_QUAD, unsigned charset) { return QStringLiteral("blob lido em %1").arg(charset); });
        return v;
    }
};

QByteArray Varying(const QByteArray& bytes)
{
    const auto n = static_cast<unsigned short>(bytes.size());
    return QByteArray(reinterpret_cast<const char*>(&n), 2) + bytes;
}

} // namespace

TEST(Mensagem, DatasContamDiasDesde17DeNovembroDe1858)
{
    EXPECT_EQ(DataFirebird(QDate(1858, 11, 17)), 0);
    EXPECT_EQ(DataFirebird(QDate(2000, 1, 1)), 51544); // the published modified Julian day
    EXPECT_EQ(DeDataFirebird(51544), QDate(2000, 1, 1));
    EXPECT_EQ(DeDataFirebird(DataFirebird(QDate(2024, 2, 29))), QDate(2024, 2, 29));
}

TEST(Mensagem, NumerosExatosGuardamOsDigitos)
{
    EXPECT_EQ(EscaladoParaTexto(123456, -4), QStringLiteral("12.3456"));
    EXPECT_EQ(EscaladoParaTexto(-5, -4), QStringLiteral("-0.0005"));
    EXPECT_EQ(EscaladoParaTexto(12, 2), QStringLiteral("1200"));
    EXPECT_EQ(EscaladoParaTexto(0, -2), QStringLiteral("0.00"));
    EXPECT_EQ(EscaladoParaTexto(-123, -1), QStringLiteral("-12.3"));
    EXPECT_EQ(EscaladoParaTexto(7, 0), QStringLiteral("7"));
    EXPECT_EQ(EscaladoParaTexto(std::numeric_limits<std::int64_t>::min(), -2), QStringLiteral("-92233720368547758.08"));
}

TEST(Mensagem, CadaTipoDeColunaLidoDoSeuLugar)
{
    TMensagem m;
    m.Por(std::int64_t(-52635));
    TValor v = m.Ler(m.Coluna(SQL_INT64, -4));
    EXPECT_EQ(v.T, TValor::Tipo::Escalado);
    EXPECT_EQ(EscaladoParaTexto(v.I, v.Escala), QStringLiteral("-5.2635"));

    m.Por(std::int32_t(7));
    EXPECT_EQ(m.Ler(m.Coluna(SQL_LONG)).I, 7);
    m.Por(std::int16_t(-3));
    EXPECT_EQ(m.Ler(m.Coluna(SQL_SHORT)).I, -3);
    m.Por(20.5);
    v = m.Ler(m.Coluna(SQL_DOUBLE));
    EXPECT_EQ(v.T, TValor::Tipo::Real);
    EXPECT_EQ(v.D, 20.5);

    ISC_TIMESTAMP ts{DataFirebird(QDate(2024, 2, 6)), ((9 * 60 + 5) * 60 + 3) * 10000 + 420};
    m.Por(ts);
    v = m.Ler(m.Coluna(SQL_TIMESTAMP));
    EXPECT_EQ(v.T, TValor::Tipo::DataHora);
    EXPECT_EQ(v.I, QDate(2024, 2, 6).toJulianDay() * MsPorDia + ((9 * 60 + 5) * 60 + 3) * 1000 + 42);

    // Text: WIN1252 bytes decoded here; UTF-8 for a real character set
    // (transliterated by the server); CHAR loses its padding.
    const QByteArray acao1252("A\xE7\xE3o \x80", 6);
    std::memcpy(m.Bytes, Varying(acao1252).constData(), 8);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_VARYING, 0, CharsetWin1252)).S, QStringLiteral("Ação €"));
    std::memcpy(m.Bytes, Varying("A\xC3\xA7\xC3\xA3o").constData(), 9);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_VARYING, 0, CharsetUtf8)).S, QStringLiteral("Ação"));
    std::memcpy(m.Bytes, "SP      ", 8);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_TEXT, 0, CharsetWin1252, 8)).S, QStringLiteral("SP"));
    // Charset NONE: Windows-1252, unless the database is UTF8.
    std::memcpy(m.Bytes, Varying("\xC3\xA9").constData(), 4);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_VARYING)).S, QStringLiteral("Ã©"));
    EXPECT_EQ(m.Ler(m.Coluna(SQL_VARYING), true).S, QStringLiteral("é"));

    // A text blob is read in its column's character set; a binary one raw.
    TColuna blob = m.Coluna(SQL_BLOB, 0, CharsetWin1252);
    blob.SubTipo = 1;
    EXPECT_EQ(m.Ler(blob).S, QStringLiteral("blob lido em 53"));
    blob.SubTipo = 0;
    EXPECT_EQ(m.Ler(blob).S, QStringLiteral("blob lido em 0"));

    // The NULL flag wins over whatever the field holds.
    const short nulo = -1;
    std::memcpy(m.Bytes + 40, &nulo, 2);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_LONG)).T, TValor::Tipo::Nulo);
}

TEST(Mensagem, TipoDesconhecidoEhErroComONomeDaColuna)
{
    TMensagem m;
    try {
        m.Ler(m.Coluna(SQL_ARRAY));
        FAIL() << "array column accepted";
    } catch (const quorvat::Erro& e) {
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral(" C"))) << e.Mensagem().toStdString();
    }
}

// What is written reads back as the value that was set.
TEST(Mensagem, ParametrosEscritosVoltamIguais)
{
    TMensagem m;
    short indicador = 99;
    TParam p;
    p.T = TParam::Tipo::Texto;
    p.S = QStringLiteral("Ação €");
    EscreverParametro(m.Bytes, &indicador, p, BytesTexto(p.S, false), {});
    EXPECT_EQ(indicador, 0);
    EXPECT_EQ(m.Ler(m.Coluna(SQL_VARYING, 0, CharsetWin1252)).S, p.S);
    EXPECT_EQ(BytesTexto(p.S, true), p.S.toUtf8());

    p = {};
    p.T = TParam::Tipo::DataHora;
    p.DtHr = QDateTime(QDate(2024, 2, 7), QTime(23, 59, 58, 123));
    EscreverParametro(m.Bytes, &indicador, p, {}, {});
    const TValor v = m.Ler(m.Coluna(SQL_TIMESTAMP));
    EXPECT_EQ(QDateTime(QDate::fromJulianDay(v.I / MsPorDia), QTime::fromMSecsSinceStartOfDay(int(v.I % MsPorDia))),
              p.DtHr);

    p = {};
    p.T = TParam::Tipo::Data;
    p.Dt = QDate(2024, 2, 6);
    EscreverParametro(m.Bytes, &indicador, p, {}, {});
    EXPECT_EQ(m.Ler(m.Coluna(SQL_TYPE_DATE)).I, QDate(2024, 2, 6).toJulianDay());

    p = {};
    EscreverParametro(m.Bytes, &indicador, p, {}, {});
    EXPECT_EQ(indicador, -1);
}
