#pragma once
// One field of a fetched row, as the database layer keeps it: the value in
// its own kind (exact numerics as a scaled integer, so no digit is lost),
// with the conversions every reader of fields shares.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace quorvat::db {

struct TValor {
    enum class Tipo : std::uint8_t { Nulo, Texto, Inteiro, Escalado, Real, Data, Hora, DataHora, Logico };
    Tipo T = Tipo::Nulo;
    std::int8_t Escala = 0; // negative: digits after the point
    std::int64_t I = 0;     // integer, scaled integer, Julian day, ms of day, or both packed
    double D = 0;
    QString S;
};

// The value as text: exact numerics with their digits ("12.3400"), doubles
// with 15 significant digits, dates in ISO form; NULL is a null QString.
QString TextoValor(const TValor& v);

// The value as a double; `nome` names the field in the error for a value
// that is not a number.
double DoubleValor(const TValor& v, const QString& nome);

// An integer, NUMERIC or DECIMAL.
inline bool ValorExato(const TValor& v) { return v.T == TValor::Tipo::Inteiro || v.T == TValor::Tipo::Escalado; }

// Appends an exact numeric's digits, as TextoValor gives them, in ASCII;
// for writers of many values, which need no QString for each.
void AnexarDigitos(QByteArray& destino, const TValor& v);

// The same kind and the same value, to the bit for doubles (so 0 and -0
// differ, as their texts do).
bool ValoresIguais(const TValor& a, const TValor& b);

// Consistent with ValoresIguais.
size_t qHash(const TValor& v, size_t seed = 0) noexcept;

} // namespace quorvat::db
