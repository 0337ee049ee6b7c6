// The text conversions of the typed reads and writes, in the process-wide
// regional settings.
#include "settings/inis.h"

#include "platform/regional.h"
#include "platform/relogio.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace kor::inis {

namespace conversao {
namespace {

bool Digito(QChar c) { return c >= u'0' && c <= u'9'; }

int ValorHex(QChar c)
{
    if (Digito(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Only U+0020 blanks, as the integer and float grammars allow them.
QString SemBrancos(const QString& texto)
{
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto.at(inicio) == u' ')
        ++inicio;
    while (fim > inicio && texto.at(fim - 1) == u' ')
        --fim;
    return texto.mid(inicio, fim - inicio);
}

// A non-empty run of decimal digits, as a number; nothing for anything else.
std::optional<int> Numero(const QString& texto)
{
    if (texto.isEmpty() || texto.size() > 9)
        return std::nullopt;
    int valor = 0;
    for (const QChar c : texto) {
        if (!Digito(c))
            return std::nullopt;
        valor = valor * 10 + (c.unicode() - u'0');
    }
    return valor;
}

// The first character of a format that is not a field letter or a quote: the
// separator of its fields.
QChar Separador(const QString& formato, QChar padrao)
{
    for (const QChar c : formato)
        if (!c.isLetter() && c != u'\'')
            return c;
    return padrao;
}

// The text without blanks of any kind (a no-break space sits inside
// some locales' "a. m.").
QString SemEspacos(const QString& texto)
{
    QString compacto;
    for (const QChar c : texto)
        if (!c.isSpace())
            compacto.append(c);
    return compacto;
}

// The hour a 12-hour marker adds: 0 before noon, 12 after; the locale's own
// texts and AM/PM are accepted in any letter case.
std::optional<int> Periodo(const QString& marcador)
{
    const QString procurado = SemEspacos(marcador);
    const QLocale& local = quorvat::Regional();
    const std::pair<QString, int> periodos[] = {
        {local.amText(), 0}, {local.pmText(), 12}, {QStringLiteral("AM"), 0}, {QStringLiteral("PM"), 12}};
    for (const auto& [nome, horas] : periodos) {
        const QString compacto = SemEspacos(nome);
        if (!compacto.isEmpty() && procurado.compare(compacto, Qt::CaseInsensitive) == 0)
            return horas;
    }
    return std::nullopt;
}

// Hours and minutes, optionally seconds, split at the time separator; a
// 12-hour marker may stand before or after them, and then the hour is 0 to 12.
std::optional<QTime> LerCamposHora(const QString& texto)
{
    const QString t = texto.trimmed();
    qsizetype inicio = 0, fim = t.size();
    while (inicio < fim && !Digito(t.at(inicio)))
        ++inicio;
    while (fim > inicio && !Digito(t.at(fim - 1)))
        --fim;
    const QString antes = t.left(inicio);
    const QString depois = t.mid(fim);
    if (!antes.isEmpty() && !depois.isEmpty())
        return std::nullopt;
    std::optional<int> periodo;
    if (!antes.isEmpty() || !depois.isEmpty()) {
        periodo = Periodo(antes + depois);
        if (!periodo)
            return std::nullopt;
    }
    const QStringList partes =
        t.mid(inicio, fim - inicio).split(Separador(quorvat::FormatoHoraLonga(), QLatin1Char(':')));
    if (partes.size() < 2 || partes.size() > 3)
        return std::nullopt;
    int campos[3] = {0, 0, 0};
    for (int k = 0; k < partes.size(); ++k) {
        const auto valor = Numero(partes.at(k));
        if (!valor)
            return std::nullopt;
        campos[k] = *valor;
    }
    if (periodo) {
        if (campos[0] > 12)
            return std::nullopt;
        campos[0] = campos[0] % 12 + *periodo;
    }
    const QTime hora(campos[0], campos[1], campos[2]);
    if (!hora.isValid())
        return std::nullopt;
    return hora;
}

} // namespace

std::optional<std::int32_t> LerInteiro(const QString& texto)
{
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (i < n && texto.at(i) == u' ')
        ++i;
    bool negativo = false;
    if (i < n && (texto.at(i) == u'+' || texto.at(i) == u'-'))
        negativo = texto.at(i++) == u'-';
    int base = 10;
    if (i < n && texto.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && texto.at(i) == u'0' && (texto.at(i + 1) == u'x' || texto.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;
    constexpr std::int64_t Limite = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t valor = 0;
    for (; i < n; ++i) {
        const int digito =
            base == 16 ? ValorHex(texto.at(i)) : (Digito(texto.at(i)) ? texto.at(i).unicode() - u'0' : -1);
        if (digito < 0)
            return std::nullopt;
        valor = valor * base + digito;
        if (valor > Limite)
            return std::nullopt;
    }
    if (negativo)
        valor = -valor;
    if (valor > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(valor);
}

std::optional<long double> LerReal(const QString& texto)
{
    // [sign] digits [separator digits] [(e|E) [sign] digits], at least one
    // mantissa digit, blanks allowed around it.
    const QString t = SemBrancos(texto);
    const QChar separador = quorvat::Regional().decimalPoint().at(0);
    std::string ascii;
    ascii.reserve(std::size_t(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == u'+' || t.at(i) == u'-'))
        if (t.at(i++) == u'-')
            ascii += '-';
    int digitos = 0;
    for (; i < n && Digito(t.at(i)); ++i, ++digitos)
        ascii += char(t.at(i).unicode());
    if (i < n && t.at(i) == separador) {
        ascii += '.';
        for (++i; i < n && Digito(t.at(i)); ++i, ++digitos)
            ascii += char(t.at(i).unicode());
    }
    if (digitos == 0)
        return std::nullopt;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (t.at(i) == u'+' || t.at(i) == u'-'))
            ascii += char(t.at(i++).unicode());
        int expoente = 0;
        for (; i < n && Digito(t.at(i)); ++i, ++expoente)
            ascii += char(t.at(i).unicode());
        if (expoente == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    long double valor = 0;
    const auto [fim, erro] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), valor);
    if (erro != std::errc() || fim != ascii.data() + ascii.size())
        return std::nullopt;
    return valor;
}

std::optional<QDate> LerData(const QString& texto)
{
    // The fields in the order of the short date format, split at its
    // separator; a year of one or two digits falls within the hundred years
    // that begin 50 years before the current one.
    const QString formato = quorvat::FormatoDataCurta();
    QString ordem;
    for (const QChar c : formato)
        if ((c == u'd' || c == u'M' || c == u'y') && !ordem.contains(c))
            ordem.append(c);
    if (ordem.size() != 3)
        return std::nullopt;
    const QStringList partes = texto.trimmed().split(Separador(formato, QLatin1Char('/')));
    if (partes.size() != 3)
        return std::nullopt;
    int dia = 0, mes = 0, ano = 0;
    for (int k = 0; k < 3; ++k) {
        const auto valor = Numero(partes.at(k));
        if (!valor)
            return std::nullopt;
        if (ordem.at(k) == u'd')
            dia = *valor;
        else if (ordem.at(k) == u'M')
            mes = *valor;
        else {
            ano = *valor;
            if (partes.at(k).size() <= 2) {
                const int base = quorvat::Agora().date().year() - 50;
                ano += base / 100 * 100;
                if (ano < base)
                    ano += 100;
            }
        }
    }
    const QDate data(ano, mes, dia);
    if (!data.isValid())
        return std::nullopt;
    return data;
}

std::optional<QTime> LerHora(const QString& texto)
{
    if (const auto hora = LerCamposHora(texto))
        return hora;
    // Whatever else the locale's long time format writes (a marker before
    // the hour, words between the fields, digits of another script) is read
    // back by that format itself.
    const QTime hora = quorvat::Regional().toTime(texto.trimmed(), quorvat::FormatoHoraLonga());
    if (!hora.isValid())
        return std::nullopt;
    return hora;
}

std::optional<QDateTime> LerDataHora(const QString& texto)
{
    const QString t = texto.trimmed();
    if (const auto data = LerData(t))
        return QDateTime(*data, QTime(0, 0));
    // A date, a blank and a time; tried at every blank, since some short
    // date formats hold blanks themselves.
    for (qsizetype espaco = t.indexOf(u' '); espaco > 0; espaco = t.indexOf(u' ', espaco + 1)) {
        const auto data = LerData(t.left(espaco));
        if (!data)
            continue;
        if (const auto hora = LerHora(t.mid(espaco + 1)))
            return QDateTime(*data, *hora);
    }
    return std::nullopt;
}

QString TextoReal(long double valor)
{
    // The general form: at most 15 significant digits without trailing
    // zeros; fixed notation from 0.00001 up to 15 digits before the
    // separator, scientific notation (1,5E-7, 1E20) otherwise.
    if (std::isnan(valor))
        return QStringLiteral("NAN");
    if (std::isinf(valor))
        return valor < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (valor == 0)
        return QStringLiteral("0");
    char buffer[64];
    const auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::scientific, 14);
    if (erro != std::errc())
        return QStringLiteral("0");
    // "-d.dddddddddddddde+XX"
    const std::string_view texto(buffer, std::size_t(fim - buffer));
    const bool negativo = texto.front() == '-';
    const std::size_t e = texto.find('e');
    std::string digitos;
    for (const char c : texto.substr(0, e))
        if (c >= '0' && c <= '9')
            digitos += c;
    int expoente = 0;
    std::from_chars(texto.data() + e + (texto[e + 1] == '+' ? 2 : 1), texto.data() + texto.size(), expoente);
    while (digitos.size() > 1 && digitos.back() == '0')
        digitos.pop_back();

    const QString separador = quorvat::Regional().decimalPoint();
    QString resultado = negativo ? QStringLiteral("-") : QString();
    if (expoente >= -5 && expoente < 15) {
        if (expoente < 0) {
            resultado += QLatin1Char('0') + separador + QString(-expoente - 1, u'0') + QString::fromLatin1(digitos);
        } else {
            const std::size_t inteiros = std::size_t(expoente) + 1;
            if (digitos.size() <= inteiros) {
                resultado += QString::fromLatin1(digitos) + QString(qsizetype(inteiros - digitos.size()), u'0');
            } else {
                resultado += QString::fromLatin1(digitos.substr(0, inteiros)) + separador +
                             QString::fromLatin1(digitos.substr(inteiros));
            }
        }
    } else {
        resultado += QLatin1Char(digitos.front());
        if (digitos.size() > 1)
            resultado += separador + QString::fromLatin1(digitos.substr(1));
        resultado += QLatin1Char('E') + QString::number(expoente);
    }
    return resultado;
}

} // namespace conversao

} // namespace kor::inis
