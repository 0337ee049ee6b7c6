/*
 * Formats the numbers of a report line for display. Each value is rounded to a fixed number of
 * decimals and written with the regional decimal point and negative sign, with or without grouping
 * of the whole part. A number read from text (Exato) is rounded in 128-bit integer arithmetic from
 * its digits and scale, so decimal halves round as they were written. Other numbers round their
 * double through QString::number. TextosLinha groups Aliquota, Reducao and Carga and leaves the
 * Nova columns ungrouped.
 */
#include "report/linharelatorio.h"

#include "platform/regional.h"

#include <algorithm>
#include <cmath>

namespace quorvat {

namespace {

using Grande = __int128;

// 10 to the power n in 128 bits; 1 when n is zero or less.
Grande Potencia10(int n)
{
    Grande p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// A number rounded to `casas` decimals, half away from zero: its sign, its
// whole part and its decimal digits. Negative only when not all zero.
struct TArredondado {
    bool Negativo = false;
    QString Inteira; // digits, at least one
    QString Fracao;  // exactly `casas` digits
};

// Brings the digits to casas decimals: more decimals multiply, fewer divide and round up when the
// remainder is at least half the divisor. Example: Inteiro −12345, Escala 3, casas 2 gives 12345 /
// 10 = 1234 with remainder 5; since 2 × 5 ≥ 10 the result is 1235, so Inteira "12", Fracao "35",
// negative.
TArredondado ArredondarExato(const TNumero& n, int casas)
{
    Grande valor = n.Inteiro < 0 ? -Grande(n.Inteiro) : Grande(n.Inteiro);
    if (casas >= n.Escala) {
        valor *= Potencia10(casas - n.Escala);
    } else {
        const Grande divisor = Potencia10(n.Escala - casas);
        const Grande resto = valor % divisor;
        valor /= divisor;
        if (2 * resto >= divisor)
            ++valor;
    }
    QString digitos;
    for (Grande v = valor; v > 0; v /= 10)
        digitos.prepend(QChar(u'0' + static_cast<int>(v % 10)));
    // Padding to casas + 1 digits keeps at least one whole digit: 5 with two decimals becomes
    // "005", so "0" and "05"; a zero value becomes "000".
    digitos = digitos.rightJustified(casas + 1, u'0');
    TArredondado r;
    // A value that rounds to zero loses its sign, so no negative zero is printed.
    r.Negativo = n.Inteiro < 0 && valor != 0;
    r.Inteira = digitos.left(digitos.size() - casas);
    r.Fracao = digitos.right(casas);
    return r;
}

// The sign is set apart from the digits, so it can be dropped when every printed digit is zero.
TArredondado ArredondarReal(double valor, int casas)
{
    // Rounds the binary value as stored (1.0005 is a little below the half).
    QString texto = QString::number(std::abs(valor), 'f', casas);
    TArredondado r;
    const qsizetype ponto = texto.indexOf(u'.');
    r.Inteira = ponto < 0 ? texto : texto.left(ponto);
    r.Fracao = ponto < 0 ? QString() : texto.mid(ponto + 1);
    const bool zero = std::none_of(texto.cbegin(), texto.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    r.Negativo = valor < 0 && !zero;
    return r;
}

TArredondado Arredondar(const TNumero& n, int casas)
{
    return n.Exato ? ArredondarExato(n, casas) : ArredondarReal(n.Valor, casas);
}

// Joins the sign, the whole part and, when there are decimals, the regional decimal point and the
// fraction. With casas of zero, no point is written.
QString Juntar(const TArredondado& r, const QString& inteira)
{
    QString texto = r.Negativo ? Regional().negativeSign() : QString();
    texto += inteira;
    if (!r.Fracao.isEmpty())
        texto += Regional().decimalPoint() + r.Fracao;
    return texto;
}

// The whole part with the regional grouping, as the locale groups an
// integer of that size.
QString Agrupar(const QString& inteira)
{
    // A whole part too large for an unsigned 64-bit integer is returned ungrouped rather than
    // failing.
    bool ok = false;
    const qulonglong valor = inteira.toULongLong(&ok);
    return ok ? Regional().toString(valor) : inteira;
}

} // namespace

// Reads a decimal with an optional point: the digits without the point become Inteiro, and the
// count of digits after it becomes Escala. Example: " -1.50 " gives Inteiro −150, Escala 2, Valor
// −1.5. Text that toLongLong rejects gives nullopt.
std::optional<TNumero> TNumero::DeTextoExato(const QString& texto)
{
    const QString t = texto.trimmed();
    const qsizetype ponto = t.indexOf(u'.');
    const QString digitos = ponto < 0 ? t : t.left(ponto) + t.mid(ponto + 1);
    bool ok = false;
    const qlonglong inteiro = digitos.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    TNumero n;
    n.Exato = true;
    n.Inteiro = inteiro;
    n.Escala = ponto < 0 ? 0 : static_cast<int>(t.size() - ponto - 1);
    n.Valor = static_cast<double>(inteiro) / std::pow(10.0, n.Escala);
    return n;
}

// An absent value gives an empty text; otherwise, the rounded number without grouping.
QString NumeroFixo(const TValor& valor, int casas)
{
    if (!valor)
        return {};
    const TArredondado r = Arredondar(*valor, casas);
    return Juntar(r, r.Inteira);
}

// The same as NumeroFixo, but with the whole part grouped the way the locale groups integers.
QString NumeroAgrupadoOpcional(const TValor& valor, int casas)
{
    if (!valor)
        return {};
    const TArredondado r = Arredondar(*valor, casas);
    return Juntar(r, Agrupar(r.Inteira));
}

// The member order of TTextosLinha fixes the columns. Both the current and the new groups use 2, 3
// and 2 decimals.
TTextosLinha TextosLinha(const TLinhaRelatorio& linha)
{
    return {linha.Codigo,
            linha.Nome,
            NumeroAgrupadoOpcional(linha.Aliquota, 2),
            NumeroAgrupadoOpcional(linha.Reducao, 3),
            NumeroAgrupadoOpcional(linha.Carga, 2),
            NumeroFixo(linha.NovaAliquota, 2),
            NumeroFixo(linha.NovaReducao, 3),
            NumeroFixo(linha.NovaCarga, 2)};
}

} // namespace quorvat
