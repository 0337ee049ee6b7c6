#pragma once
// One row of the product list shown before an update, and the texts its
// eight value boxes print: the current values as stored and the values the
// update is expected to give the product.

#include <QString>
#include <array>
#include <optional>

namespace quorvat {

// A NULL column is an empty optional: it prints as an empty box.
struct TLinhaRelatorio {
    QString Codigo;
    QString Nome;
    std::optional<double> Aliquota;
    std::optional<double> Reducao;
    std::optional<double> Carga;
};

// The expected values. A rate or burden of exactly 18 or 19 becomes 20.5;
// any other value (18.001 included) stays. The new reduction is the one that
// keeps the current burden under a 20.5 rate, and 0 unless the rate is 18 or
// 19 with a burden different from it. A NULL operand gives NULL, except that
// a NULL rate fails the comparisons and so gives a reduction of 0.
std::optional<double> NovaAliquota(std::optional<double> aliquota);
std::optional<double> NovaCarga(std::optional<double> carga);
std::optional<double> NovaReducao(std::optional<double> aliquota, std::optional<double> carga);

// Fixed notation with `casas` decimals, no grouping, the regional decimal
// separator; halves round away from zero and a value that rounds to zero
// carries no sign. Empty for NULL.
QString NumeroFixo(std::optional<double> valor, int casas);
// Grouping and `casas` decimals in the regional separators. Empty for NULL.
QString NumeroAgrupadoOpcional(std::optional<double> valor, int casas);

// The printed texts of a row, in the order of the boxes from left to right:
// code, name, current rate, reduction, burden, new rate, reduction, burden.
enum ColunaRelatorio {
    ColCodigo, ColNome, ColAliquota, ColReducao, ColCarga,
    ColNovaAliquota, ColNovaReducao, ColNovaCarga, TotalColunas
};
using TTextosLinha = std::array<QString, TotalColunas>;
TTextosLinha TextosLinha(const TLinhaRelatorio& linha);

} // namespace quorvat
