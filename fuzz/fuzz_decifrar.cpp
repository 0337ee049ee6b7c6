// Any text as an enciphered settings line: the lenient Base64 decoder and
// Decifrar must take it without failing, and agree with each other and with
// the encoder.
#include "settings/cipher.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kor::inis;

namespace {

void Exigir(bool condicao)
{
    if (!condicao)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    // Any phrase serves: the key only changes which bytes come out.
    static const QString frase = QStringLiteral("frase de teste");
    static const TCifraLinhas cifra(frase);

    const QByteArray bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    const QByteArray decodificado = primitivas::DecodificarBase64Leniente(bytes);
    Exigir(decodificado.size() <= bytes.size() / 4 * 3);
    Exigir(decodificado.size() >= bytes.size() / 4);

    // Canonical Base64 decodes to what the encoder was given.
    if (primitivas::CodificarBase64(decodificado) == bytes.left(bytes.size() / 4 * 4))
        Exigir(primitivas::DecodificarBase64Leniente(primitivas::CodificarBase64(decodificado)) == decodificado);

    // As a line of text (Latin-1 and UTF-8 readings of the same bytes).
    for (const QString& linha : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        const QString texto = Decifrar(linha, frase);
        Exigir(cifra.Decifrar(linha) == texto);
        // One character per deciphered byte, each with a byte of its own.
        Exigir(Cifrar(texto, frase).size() == 4 * ((texto.size() + 2) / 3));
    }
    // Every byte survives the code page, so enciphering the text again gives
    // the canonical form of the line's bytes.
    const QString latin = QString::fromLatin1(bytes);
    Exigir(Cifrar(Decifrar(latin, frase), frase).toLatin1() ==
           primitivas::CodificarBase64(primitivas::DecodificarBase64Leniente(bytes)));
    return 0;
}
