/*
 * Text helpers that keep no state: a table of removable characters per cleaning mode, built once,
 * plus trimming, zero-padding, CPF/CNPJ masking and loading a file's lines. LimparTexto checks
 * each character against the table through Removido and then trims the result with Aparar.
 * FormatarCpfCnpj chains LimparTexto in mode 2, ZerosEsquerda and 1-based slices. CarregarLinhas
 * deciphers each line first and upper-cases it afterwards.
 */
#include "common/funcoes.h"

#include "platform/textfile.h"
#include "settings/cipher.h"

#include <array>
#include <string_view>

namespace quorvat {
namespace {

// The characters each mode of LimparTexto removes; all lie in U+0020-U+00BF.
constexpr std::u16string_view ConjuntoA = u"\"'()-./:[]_`{|}\u00A6\u00A7\u00AA\u00B0\u00B4\u00BA";
constexpr std::u16string_view ConjuntoB = u"\"$'(),./0123456789:[\\]_`{|}\u00A6\u00A7\u00AA\u00B0\u00B4\u00BA";

// Marks only ever get set to true, so a mode built from two sets (mode 5) removes their union.
struct Modos {
    // Removidos[modo][c]: modes 0 to 9, characters below U+0100.
    std::array<std::array<bool, 256>, 10> Removidos{};

    Modos()
    {
        const auto marcar = [this](int modo, std::u16string_view caracteres) {
            for (const char16_t c : caracteres)
                Removidos[modo][c] = true;
        };
        marcar(0, u" $%().R");
        marcar(1, u" ,.");
        marcar(2, u" %(),-./_");
        marcar(3, u",.");
        marcar(4, ConjuntoA);
        marcar(5, ConjuntoA);
        marcar(5, u" +,\\");
        marcar(6, u" ,");
        marcar(7, u" $-R");
        marcar(8, ConjuntoB);
        marcar(9, u",");
    }
};

bool Removido(std::uint16_t modo, QChar c)
{
    // Function-local static: the table is built on the first call and shared by every later one.
    static const Modos modos;
    // Modes above 9 remove every character, so any non-empty text cleans to "".
    if (modo > 9)
        return true;
    // The table covers only codes below 256, so higher characters survive every mode from 0 to 9.
    return c.unicode() < 256 && modos.Removidos[modo][c.unicode()];
}

// Characters first to last of the text, 1-based and inclusive.
QString Trecho(const QString& texto, int primeiro, int ultimo)
{
    // Converts to QString::mid's 0-based start, e.g. Trecho("12345678901234", 3, 5) gives "345".
    return texto.mid(primeiro - 1, ultimo - primeiro + 1);
}

QString MaiusculasAscii(QString texto)
{
    for (QChar& c : texto)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return texto;
}

} // namespace

QString Aparar(const QString& texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    // An all-blank text meets in the middle (inicio == fim) and gives "".
    while (inicio < fim && texto.at(inicio).unicode() <= 0x20)
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= 0x20)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString LimparTexto(const QString& texto, std::uint16_t modo)
{
    if (texto.isEmpty())
        return modo == 2 || modo == 4 || modo == 5 ? QString() : QStringLiteral("0");
    QString resultado;
    resultado.reserve(texto.size());
    for (QChar c : texto) {
        // Turning "(" into "-" before the removal test keeps a minus sign: "R$ (1.234,56)" gives
        // "-1234,56".
        if (modo == 0 && c == u'(')
            c = u'-';
        if (!Removido(modo, c))
            resultado.append(c);
    }
    return Aparar(resultado);
}

QString ZerosEsquerda(const QString& texto, std::int32_t largura)
{
    QString aparado = Aparar(texto);
    // A text already at or beyond the width, e.g. "123456" at width 4, comes back unpadded.
    if (aparado.size() >= largura)
        return aparado;
    return QString(largura - aparado.size(), u'0') + aparado;
}

QString FormatarCpfCnpj(const QString& texto)
{
    QString d = LimparTexto(texto, 2);
    if (Aparar(d).isEmpty())
        return d;
    // Length after cleaning picks the mask: "12.345.678/0001-90" cleans to 14 characters and is
    // masked back as a CNPJ; slices stop at character 14, so longer input loses its tail.
    if (d.size() > 11) {
        const QString n = ZerosEsquerda(d, 14);
        return Trecho(n, 1, 2) + u'.' + Trecho(n, 3, 5) + u'.' + Trecho(n, 6, 8) + u'/' + Trecho(n, 9, 12) + u'-' +
               Trecho(n, 13, 14);
    }
    // "123456789" pads to "00123456789" and becomes "001.234.567-89".
    const QString n = ZerosEsquerda(d, 11);
    return Trecho(n, 1, 3) + u'.' + Trecho(n, 4, 6) + u'.' + Trecho(n, 7, 9) + u'-' + Trecho(n, 10, 11);
}

QStringList CarregarLinhas(const QString& arquivo, bool manterCaixa, bool decifrar)
{
    auto texto = LerLinhasArquivo(arquivo);
    // No file gives an empty optional and so an empty list.
    if (!texto)
        return {};
    QStringList linhas = std::move(texto->Linhas);
    if (decifrar) {
        // One key for the whole file; each line still restarts the keystream.
        const kor::inis::TCifraLinhas cifra(kor::inis::FraseCifra());
        for (QString& linha : linhas)
            linha = cifra.Decifrar(linha);
    }
    // Upper-casing comes after deciphering, so it applies to the plain text rather than to the
    // ciphered one.
    if (!manterCaixa)
        for (QString& linha : linhas)
            linha = MaiusculasAscii(std::move(linha));
    return linhas;
}

} // namespace quorvat
