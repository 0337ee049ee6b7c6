/*
 * Finds terminal names in settings lines and turns a name into a 32-bit terminal number. Every
 * line that is not a valid terminal is skipped, and any name that is not a valid number parses as
 * 0.
 */
#include "atualizacao/terminais.h"

#include "common/funcoes.h"

namespace quorvat {

namespace {

// Gives a hex digit's value in either case, or -1 for any other character; the caller also rejects
// digits at or above its base.
int ValorDigito(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QStringList NomesTerminais(const QStringList& linhas)
{
    QStringList nomes;
    for (const QString& linha : linhas) {
        if (linha.left(7).toUpper() != QLatin1String("PATHDSX"))
            continue;
        // Only the 20 characters after the prefix are searched for '='; for example,
        // "PathDsx3=..." gives "3".
        const QString trecho = linha.mid(7, 20);
        const qsizetype igual = trecho.indexOf(QLatin1Char('='));
        if (igual < 0)
            continue;
        nomes.append(trecho.left(igual));
    }
    return nomes;
}

std::int32_t NumeroTerminal(const QString& nome)
{
    qsizetype i = 0;
    const qsizetype n = nome.size();
    while (i < n && nome[i] == QLatin1Char(' '))
        ++i;
    bool negativo = false;
    if (i < n && (nome[i] == QLatin1Char('-') || nome[i] == QLatin1Char('+'))) {
        negativo = nome[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (nome[i] == QLatin1Char('$') || nome[i] == QLatin1Char('X') || nome[i] == QLatin1Char('x'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && nome[i] == QLatin1Char('0') &&
               (nome[i + 1] == QLatin1Char('X') || nome[i + 1] == QLatin1Char('x'))) {
        base = 16;
        i += 2;
    }
    // An empty name, or a sign or prefix with nothing after it, gives 0.
    if (i >= n)
        return 0;
    std::uint64_t valor = 0;
    for (; i < n; ++i) {
        const int digito = ValorDigito(nome[i]);
        if (digito < 0 || digito >= base)
            return 0;
        valor = valor * base + std::uint64_t(digito);
        if (valor > 0xFFFFFFFFull)
            return 0;
    }
    // Hex keeps all 32 bits as a signed value, so "$FFFFFFFF" gives -1.
    if (base == 16) {
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(valor));
        return negativo ? -bits : bits;
    }
    // Decimal accepts -2147483648 to 2147483647; "2147483648" gives 0.
    if (negativo)
        return valor <= 0x80000000ull ? static_cast<std::int32_t>(-static_cast<std::int64_t>(valor)) : 0;
    return valor <= 0x7FFFFFFFull ? static_cast<std::int32_t>(valor) : 0;
}

} // namespace quorvat
