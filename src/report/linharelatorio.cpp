#include "report/linharelatorio.h"

#include "platform/regional.h"

#include <algorithm>

namespace quorvat {

std::optional<double> NovaAliquota(std::optional<double> aliquota)
{
    if (!aliquota || (*aliquota != 18 && *aliquota != 19))
        return aliquota;
    return 20.5;
}

std::optional<double> NovaCarga(std::optional<double> carga)
{
    return NovaAliquota(carga);
}

std::optional<double> NovaReducao(std::optional<double> aliquota, std::optional<double> carga)
{
    // "and" binds tighter than "or": (rate 18 and burden not 18) or (rate 19
    // and burden not 19). A NULL burden is "not 18" and then divides to NULL.
    const bool a18 = aliquota && *aliquota == 18;
    const bool a19 = aliquota && *aliquota == 19;
    const bool c18 = carga && *carga == 18;
    const bool c19 = carga && *carga == 19;
    if ((a18 && !c18) || (a19 && !c19)) {
        if (!carga)
            return std::nullopt;
        return ((*carga / 20.5) - 1) * (-100);
    }
    return 0.0;
}

QString NumeroFixo(std::optional<double> valor, int casas)
{
    if (!valor)
        return {};
    QString texto = QString::number(*valor, 'f', casas);
    const bool zero = std::none_of(texto.cbegin(), texto.cend(),
                                   [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (zero && texto.startsWith(u'-'))
        texto.remove(0, 1);
    texto.replace(u'.', Regional().decimalPoint());
    return texto;
}

QString NumeroAgrupadoOpcional(std::optional<double> valor, int casas)
{
    return valor ? NumeroAgrupado(*valor, casas) : QString();
}

TTextosLinha TextosLinha(const TLinhaRelatorio& linha)
{
    return {linha.Codigo,
            linha.Nome,
            NumeroAgrupadoOpcional(linha.Aliquota, 2),
            NumeroAgrupadoOpcional(linha.Reducao, 3),
            NumeroAgrupadoOpcional(linha.Carga, 2),
            NumeroFixo(NovaAliquota(linha.Aliquota), 2),
            NumeroFixo(NovaReducao(linha.Aliquota, linha.Carga), 3),
            NumeroFixo(NovaCarga(linha.Carga), 2)};
}

} // namespace quorvat
