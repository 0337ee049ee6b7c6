/*
 * Converts a TValor to text, to a double or to digit bytes, and gives it equality and a hash for
 * Qt containers. Equality and hash look at the same members for each type, and reals are compared
 * and hashed by bit pattern.
 */
#include "db/valor.h"

#include "db/erros.h"
#include "db/mensagem.h"

#include <QDate>
#include <QTime>
#include <cstring>

namespace quorvat::db {

using interno::EscaladoParaTexto;
using interno::MsPorDia;
using interno::Potencia10;

namespace {

// The bit pattern makes equality and hash treat a real the same way; 0.0 and -0.0 count as
// different.
std::uint64_t Bits(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

} // namespace

QString TextoValor(const TValor& v)
{
    switch (v.T) {
    case TValor::Tipo::Nulo: return {};
    case TValor::Tipo::Texto: return v.S;
    case TValor::Tipo::Inteiro: return QString::number(v.I);
    case TValor::Tipo::Escalado: return EscaladoParaTexto(v.I, v.Escala);
    // Fifteen significant digits, so 0.1 prints as "0.1" without binary tail digits.
    case TValor::Tipo::Real: return QString::number(v.D, 'g', 15);
    case TValor::Tipo::Logico: return v.I ? QStringLiteral("True") : QStringLiteral("False");
    case TValor::Tipo::Data: return QDate::fromJulianDay(v.I).toString(Qt::ISODate);
    // Times drop their milliseconds in text; date-times keep them.
    case TValor::Tipo::Hora:
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(v.I)).toString(QStringLiteral("HH:mm:ss"));
    case TValor::Tipo::DataHora:
        return QDate::fromJulianDay(v.I / MsPorDia).toString(Qt::ISODate) + QLatin1Char(' ') +
               QTime::fromMSecsSinceStartOfDay(static_cast<int>(v.I % MsPorDia))
                   .toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    return {};
}

double DoubleValor(const TValor& v, const QString& nome)
{
    switch (v.T) {
    case TValor::Tipo::Nulo: return 0;
    case TValor::Tipo::Real: return v.D;
    case TValor::Tipo::Inteiro:
    case TValor::Tipo::Logico: return static_cast<double>(v.I);
    // Digits 12345 with scale -2 give 12345 / 100 = 123.45.
    case TValor::Tipo::Escalado:
        // Divide by the power of ten: multiplying by 1e-4 adds binary error.
        return v.Escala < 0 ? static_cast<double>(v.I) / Potencia10(-v.Escala)
                            : static_cast<double>(v.I) * Potencia10(v.Escala);
    // Text is parsed after trimming; text that is not a number raises an error naming the field.
    case TValor::Tipo::Texto: {
        bool ok = false;
        const double x = v.S.trimmed().toDouble(&ok);
        if (!ok)
            throw EBancoDados(QStringLiteral("\"%1\" não é um número válido (campo %2).").arg(v.S, nome));
        return x;
    }
    // Dates, times and date-times are not converted and raise an error.
    default: throw EBancoDados(QStringLiteral("O campo %1 não é numérico.").arg(nome));
    }
}

void AnexarDigitos(QByteArray& destino, const TValor& v)
{
    // Integers and scaled numbers are written straight as ASCII bytes without building a QString;
    // other types go through their text as UTF-8.
    if (v.T == TValor::Tipo::Inteiro)
        destino += QByteArray::number(static_cast<qlonglong>(v.I));
    else if (v.T == TValor::Tipo::Escalado)
        interno::AnexarEscalado(destino, v.I, v.Escala);
    else
        destino += TextoValor(v).toUtf8();
}

bool ValoresIguais(const TValor& a, const TValor& b)
{
    if (a.T != b.T)
        return false;
    switch (a.T) {
    case TValor::Tipo::Nulo: return true;
    case TValor::Tipo::Texto: return a.S == b.S;
    case TValor::Tipo::Escalado: return a.I == b.I && a.Escala == b.Escala;
    case TValor::Tipo::Real: return Bits(a.D) == Bits(b.D);
    default: return a.I == b.I;
    }
}

size_t qHash(const TValor& v, size_t seed) noexcept
{
    switch (v.T) {
    case TValor::Tipo::Nulo: return ::qHash(0, seed);
    case TValor::Tipo::Texto: return ::qHash(v.S, seed);
    case TValor::Tipo::Real: return ::qHash(Bits(v.D), seed);
    // Escala is mixed in so that the same digits at different scales hash apart.
    default: return ::qHash(v.I, seed) ^ static_cast<size_t>(v.Escala);
    }
}

} // namespace quorvat::db
