#pragma once
// The line cipher of the ERP's settings files. Every line is enciphered on
// its own: the Windows-1252 bytes of the text are run through RC4, keyed with
// the whole SHA-1 digest (160 bits) of the pass phrase's Windows-1252 bytes,
// with the keystream restarted for every line, and written as standard Base64
// ("=" padding, no line breaks). Equal lines give equal enciphered lines.
//
// Deciphering never fails: the Base64 decoder is lenient (a character outside
// the alphabet counts as 0, leftover characters are ignored, "=" marks a
// shorter group anywhere), so a damaged line comes back as unreadable text.
//
// RC4 and SHA-1 come from OpenSSL (RC4 from its legacy provider, loaded into
// a library context of our own); the key material is wiped after use.

#include <QByteArray>
#include <QString>
#include <memory>

namespace kor::inis {

// Enciphers one line of text under the pass phrase.
QString Cifrar(const QString& texto, const QString& frase);

// Deciphers one enciphered line under the pass phrase.
QString Decifrar(const QString& linha, const QString& frase);

// The pass phrase of the installations' settings files: the setting
// QUORVAT_CIPHER_PHRASE of quorvat.conf (raises EConfiguracao when unset).
QString FraseCifra();

// Many lines under one pass phrase: the key is derived once and every line
// restarts from a copy of the keyed RC4 state. Output identical to
// Cifrar/Decifrar.
class TCifraLinhas {
public:
    explicit TCifraLinhas(const QString& frase);
    ~TCifraLinhas(); // wipes the keyed state
    TCifraLinhas(const TCifraLinhas&) = delete;
    TCifraLinhas& operator=(const TCifraLinhas&) = delete;

    QString Cifrar(const QString& texto) const;
    QString Decifrar(const QString& linha) const;

private:
    struct Estado;
    std::unique_ptr<Estado> d;
};

// The primitives, exposed for their published test vectors and for fuzzing.
namespace primitivas {

QByteArray Sha1(const QByteArray& dados);
// RC4 with the given key (1 to 256 bytes): the data XORed with the keystream
// from its first byte.
QByteArray Rc4(const QByteArray& chave, const QByteArray& dados);
QByteArray CodificarBase64(const QByteArray& dados);
// Never fails; see above.
QByteArray DecodificarBase64Leniente(const QByteArray& texto);

} // namespace primitivas

} // namespace kor::inis
