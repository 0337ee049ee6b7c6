#include "settings/legibilidade.h"

#include "settings/cipher.h"

namespace kor::inis {

namespace {

bool Branca(const QString& linha)
{
    for (const QChar c : linha)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

bool LetraBase64(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

// Base64 as the cipher writes it: whole groups of four, "=" only as the
// padding of the last group.
bool FormaBase64(const QString& linha)
{
    if (linha.isEmpty() || linha.size() % 4 != 0)
        return false;
    qsizetype fim = linha.size();
    while (fim > 0 && linha.at(fim - 1) == u'=' && linha.size() - fim < 2)
        --fim;
    for (qsizetype i = 0; i < fim; ++i)
        if (!LetraBase64(linha.at(i).unicode()))
            return false;
    return fim > 0;
}

// Key=value text: a key before the first "=", and none of the control
// characters (C0 but the tab, DEL, C1) that junk bytes bring in.
bool TextoDeEntrada(const QString& texto)
{
    if (texto.indexOf(QLatin1Char('=')) <= 0)
        return false;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            return false;
    }
    return true;
}

} // namespace

bool LinhaLegivel(const QString& linha, const TCifraLinhas* cifra)
{
    if (cifra)
        return TextoDeEntrada(cifra->Decifrar(linha));
    if (!TextoDeEntrada(linha))
        return false;
    // "QUJDRA==" is an enciphered line, not the key "QUJDRA" with the value "=".
    if (FormaBase64(linha)) {
        const QString valor = linha.mid(linha.indexOf(QLatin1Char('=')) + 1);
        if (valor.count(QLatin1Char('=')) == valor.size())
            return false;
    }
    return true;
}

TLegibilidade AvaliarLinhas(const QStringList& linhas, const TCifraLinhas* cifra)
{
    TLegibilidade resultado;
    for (const QString& linha : linhas) {
        if (Branca(linha))
            continue;
        if (LinhaLegivel(linha, cifra))
            ++resultado.Legiveis;
        else
            ++resultado.Ilegiveis;
    }
    return resultado;
}

} // namespace kor::inis
