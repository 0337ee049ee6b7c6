#pragma once
// One row of the product list shown before an update, and the texts its
// eight value boxes print: the current values as stored and the values the
// update will store.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace quorvat {

// A number as the database gave it. An exact numeric (NUMERIC, DECIMAL or an
// integer) keeps its decimal digits, Inteiro x 10^-Escala, and prints from
// them; a floating-point value prints from its binary value.
struct TNumero {
    double Valor = 0;
    bool Exato = false;
    std::int64_t Inteiro = 0;
    int Escala = 0; // digits after the point

    static TNumero Real(double valor) { return {valor, false, 0, 0}; }
    // The decimal text of an exact numeric ("12.3456", "-0.0005", "123").
    static std::optional<TNumero> DeTextoExato(const QString& texto);
};
using TValor = std::optional<TNumero>; // empty for NULL

// The values are copied from the product query: the current ones and the
// ones the update statements will store (worked out by the database).
struct TLinhaRelatorio {
    QString Codigo;
    QString Nome;
    TValor Aliquota;
    TValor Reducao;
    TValor Carga;
    TValor NovaAliquota;
    TValor NovaReducao;
    TValor NovaCarga;
};

// Fixed notation with `casas` decimals, no grouping, the regional decimal
// separator; halves round away from zero and a value that rounds to zero
// carries no sign. Empty for NULL.
QString NumeroFixo(const TValor& valor, int casas);
// The same with the regional grouping of the whole part.
QString NumeroAgrupadoOpcional(const TValor& valor, int casas);

// The printed texts of a row, in the order of the boxes from left to right:
// code, name, current rate, reduction, burden, new rate, reduction, burden.
enum ColunaRelatorio {
    ColCodigo,
    ColNome,
    ColAliquota,
    ColReducao,
    ColCarga,
    ColNovaAliquota,
    ColNovaReducao,
    ColNovaCarga,
    TotalColunas
};
using TTextosLinha = std::array<QString, TotalColunas>;
TTextosLinha TextosLinha(const TLinhaRelatorio& linha);

} // namespace quorvat
