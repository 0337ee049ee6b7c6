/*
 * Translates between caller values and the raw bytes of Firebird message buffers.
 * EscreverParametro lays one TParam at its field and sets its null indicator. LerLinha walks a
 * fetched row's column list, checks each null indicator and turns each field into a TValor,
 * handing blob ids to a callback. The date helpers shift between Qt's Julian days and Firebird's
 * day count, and AnexarEscalado renders exact numerics as decimal text.
 */
#include "db/mensagem.h"

#include "db/erros.h"
#include "platform/codepage.h"

#include <QVarLengthArray>
#include <cstring>

namespace quorvat::db::interno {

namespace {

// Julian day of 17 November 1858, day 0 of a Firebird date.
constexpr qint64 DiaZeroFirebird = 2400001;

// Copies through memcpy so that a field at any offset is read without an unaligned or type-punned
// access.
template <typename T> T Ler(const unsigned char* campo)
{
    T x;
    std::memcpy(&x, campo, sizeof x);
    return x;
}

QString LerTexto(const TColuna& col, const unsigned char* campo, bool charsetUtf8)
{
    // VARCHAR fields carry a 2-byte length before their bytes. CHAR fields have the fixed width
    // Tamanho and lose their trailing spaces, so "AB  " in a CHAR(4) reads as "AB".
    const char* inicio = reinterpret_cast<const char*>(campo);
    unsigned short tamanho = 0;
    if (col.Tipo == SQL_VARYING) {
        tamanho = Ler<unsigned short>(campo);
        inicio += 2;
    } else {
        tamanho = static_cast<unsigned short>(col.Tamanho);
        while (tamanho > 0 && inicio[tamanho - 1] == ' ') // CHAR arrives padded
            --tamanho;
    }
    // fromRawData does not copy, so the bytes are only borrowed until they are decoded. ASCII and
    // WIN1252 go through the code-page table, and any other charset above 1 arrives as UTF-8.
    // Charset 0 or 1 is read as UTF-8 only when the database default is UTF8.
    const QByteArray bytes = QByteArray::fromRawData(inicio, tamanho);
    if (CharsetAnsi(col.Charset))
        return DeAnsi(bytes);
    return (col.Charset > 1 || charsetUtf8) ? QString::fromUtf8(bytes) : DeAnsi(bytes);
}

} // namespace

bool CharsetAnsi(unsigned charset) { return charset == CharsetAscii || charset == CharsetWin1252; }

void AnexarEscalado(QByteArray& destino, std::int64_t valor, int escala)
{
    // A non-negative scale appends zeros: 12 with scale 2 gives "1200".
    if (escala >= 0) {
        destino += QByteArray::number(static_cast<qlonglong>(valor));
        destino += QByteArray(escala, '0');
        return;
    }
    const bool negativo = valor < 0;
    // Work on the magnitude as unsigned so the smallest int64 has one too.
    std::uint64_t magnitude = negativo ? (~static_cast<std::uint64_t>(valor) + 1) : static_cast<std::uint64_t>(valor);
    // Written backwards into a buffer: large reads turn many thousands of
    // values into text.
    const int casas = -escala;
    // The casas digits after the point, at most 20 digits of a 64-bit magnitude, the point and the
    // sign all fit in casas + 24 bytes.
    QVarLengthArray<char, 64> texto(casas + 24);
    char* const fim = texto.data() + texto.size();
    char* p = fim;
    for (int i = 0; i < casas; ++i) {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    *--p = '.';
    // The do-while writes at least one digit. So -5 with scale -4 is written back to front as
    // 0005, the point, 0 and the minus sign, giving "-0.0005".
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negativo)
        *--p = '-';
    destino.append(p, fim - p);
}

QString EscaladoParaTexto(std::int64_t valor, int escala)
{
    QByteArray digitos;
    AnexarEscalado(digitos, valor, escala);
    return QString::fromLatin1(digitos);
}

double Potencia10(int n)
{
    double p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

ISC_DATE DataFirebird(const QDate& data) { return static_cast<ISC_DATE>(data.toJulianDay() - DiaZeroFirebird); }

QDate DeDataFirebird(ISC_DATE data) { return QDate::fromJulianDay(static_cast<qint64>(data) + DiaZeroFirebird); }

QByteArray BytesTexto(const QString& texto, bool unicode) { return unicode ? texto.toUtf8() : ParaAnsi(texto); }

void EscreverParametro(unsigned char* campo, short* indicador, const TParam& p, const QByteArray& texto,
                       const ISC_QUAD& blob)
{
    *indicador = p.T == TParam::Tipo::Nulo ? -1 : 0;
    switch (p.T) {
    case TParam::Tipo::Nulo: break;
    // Laid out as a VARCHAR: a 2-byte length followed by the bytes from BytesTexto.
    case TParam::Tipo::Texto: {
        const auto tamanho = static_cast<unsigned short>(texto.size());
        std::memcpy(campo, &tamanho, 2);
        std::memcpy(campo + 2, texto.constData(), tamanho);
        break;
    }
    case TParam::Tipo::Inteiro: std::memcpy(campo, &p.I, 4); break;
    case TParam::Tipo::Real: std::memcpy(campo, &p.D, 8); break;
    case TParam::Tipo::Escalado: std::memcpy(campo, &p.E, 8); break;
    case TParam::Tipo::Data: {
        const ISC_DATE data = DataFirebird(p.Dt);
        std::memcpy(campo, &data, 4);
        break;
    }
    case TParam::Tipo::DataHora: {
        ISC_TIMESTAMP ts;
        ts.timestamp_date = DataFirebird(p.DtHr.date());
        // 1/10000 s since midnight.
        ts.timestamp_time = static_cast<ISC_TIME>(p.DtHr.time().msecsSinceStartOfDay()) * 10;
        // 01:00:00.500 is 3600500 ms and is sent as 36005000.
        std::memcpy(campo, &ts, 8);
        break;
    }
    // Only the 8-byte blob id goes into the message; the text itself was written to the blob
    // beforehand.
    case TParam::Tipo::TextoLongo: std::memcpy(campo, &blob, 8); break;
    }
}

void LerLinha(const unsigned char* base, const std::vector<TColuna>& colunas, bool charsetUtf8, TValor* destino,
              const TLerBlob& lerBlob)
{
    for (size_t i = 0; i < colunas.size(); ++i) {
        const TColuna& col = colunas[i];
        TValor& v = destino[i];
        // Each value is reset first, so a NULL field leaves a default TValor and nothing from the
        // previous row remains.
        v = TValor();
        if (Ler<short>(base + col.DeslocamentoNulo))
            continue;
        const unsigned char* campo = base + col.Deslocamento;
        switch (col.Tipo) {
        case SQL_VARYING:
        case SQL_TEXT:
            v.T = TValor::Tipo::Texto;
            v.S = LerTexto(col, campo, charsetUtf8);
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // Scaled integers keep their raw digits in I, with Escala beside them. A NUMERIC(9,2)
            // holding 12.34 arrives as 1234 with scale -2 and becomes Escalado.
            v.I = col.Tipo == SQL_SHORT  ? Ler<std::int16_t>(campo)
                  : col.Tipo == SQL_LONG ? Ler<std::int32_t>(campo)
                                         : Ler<std::int64_t>(campo);
            v.Escala = static_cast<std::int8_t>(col.Escala);
            v.T = col.Escala == 0 ? TValor::Tipo::Inteiro : TValor::Tipo::Escalado;
            break;
        case SQL_FLOAT:
            v.T = TValor::Tipo::Real;
            v.D = Ler<float>(campo);
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            v.T = TValor::Tipo::Real;
            v.D = Ler<double>(campo);
            break;
        case SQL_BOOLEAN:
            v.T = TValor::Tipo::Logico;
            v.I = *campo ? 1 : 0;
            break;
        case SQL_TYPE_DATE:
            v.T = TValor::Tipo::Data;
            // Dates and times end up on Qt's scales: dates as a Julian day, times as milliseconds
            // since midnight, and timestamps as Julian day × MsPorDia plus milliseconds.
            v.I = DeDataFirebird(Ler<ISC_DATE>(campo)).toJulianDay();
            break;
        case SQL_TYPE_TIME:
            v.T = TValor::Tipo::Hora;
            v.I = static_cast<std::int64_t>(Ler<ISC_TIME>(campo)) / 10; // 1/10000 s to ms
            break;
        case SQL_TIMESTAMP: {
            const auto ts = Ler<ISC_TIMESTAMP>(campo);
            v.T = TValor::Tipo::DataHora;
            v.I = DeDataFirebird(ts.timestamp_date).toJulianDay() * MsPorDia +
                  static_cast<std::int64_t>(ts.timestamp_time) / 10;
            break;
        }
        case SQL_BLOB:
            v.T = TValor::Tipo::Texto;
            // Only text blobs (subtype 1) pass their charset; other blobs are read with 0.
            v.S = lerBlob(Ler<ISC_QUAD>(campo), col.SubTipo == 1 ? col.Charset : 0);
            break;
        default:
            throw EBancoDados(QStringLiteral("Tipo de coluna não suportado (%1) em %2.").arg(col.Tipo).arg(col.Nome));
        }
    }
}

} // namespace quorvat::db::interno
