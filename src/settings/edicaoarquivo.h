#pragma once
// Changing one entry of a settings file in place.
//
// The file is held as its bytes, cut into lines by the reading rules of
// platform/textfile.h (CR LF, lone CR or lone LF; the text ends at its first
// U+0000). Setting a key replaces only the text of the line that gives the
// key its value, the last line with that key, or appends one line; every
// other byte stays as it was: the order, repeated keys, lines that give no
// entry, each line's own break, the encoding and the byte-order mark. An
// appended line takes the break of the file's last broken line (CR LF in a
// file without one), and a last line without a break first gets one.

#include "platform/textfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kor::inis {

class TCifraLinhas;

class TArquivoIniBruto {
public:
    // Reads the file; a missing file gives an empty one, written in the
    // ANSI code page. Raises EArquivo when it exists but cannot be read.
    explicit TArquivoIniBruto(const QString& caminho);

    bool Existia() const { return FExistia; }
    quorvat::Codificacao Codificacao() const { return FCod; }
    const QByteArray& Bytes() const { return FBytes; }

    // Each line's text as the readers see it (not deciphered).
    QStringList Linhas() const;

    // Whether the line text can be stored without loss: enciphered lines
    // and files in the ANSI code page hold only what Windows-1252 holds.
    bool Representavel(const QString& texto, bool cifrado) const;

    // Gives the key (non-empty, without "=") the value: the line Ident=Value (enciphered with cifra
    // when given) replaces the last line whose key is Ident, or is appended.
    // Returns the index of that line.
    qsizetype DefinirValor(const QString& Ident, const QString& Value, const TCifraLinhas* cifra);

private:
    struct Linha {
        qsizetype Inicio;   // first byte of the text
        qsizetype FimTexto; // first byte of the break (or of what follows)
        qsizetype Fim;      // first byte after the break
    };
    void Dividir();
    int Largura() const;
    char16_t Unidade(qsizetype posicao) const;
    QString Texto(const Linha& linha) const;
    QByteArray Quebra() const;

    QByteArray FBytes;
    quorvat::Codificacao FCod = quorvat::Codificacao::Ansi;
    bool FExistia = false;
    qsizetype FInicio = 0;   // after the byte-order mark
    qsizetype FFimTexto = 0; // where the readers stop (U+0000 or the end)
    std::vector<Linha> FLinhas;
};

} // namespace kor::inis
