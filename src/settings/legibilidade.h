#pragma once
// Whether a settings file reads in the mode it is opened with.
//
// Deciphering never fails (settings/cipher.h): a wrong pass phrase, or a
// plain file read as enciphered, gives junk without an error, and an
// enciphered file read as plain gives Base64 lines. The lines themselves tell:
// a line that reads is key=value text, a key before the first "=" and no
// control characters. Blank lines tell nothing and are not counted.

#include <QString>
#include <QStringList>

namespace kor::inis {

class TCifraLinhas;

struct TLegibilidade {
    int Legiveis = 0;  // lines that give key=value text
    int Ilegiveis = 0; // lines that do not

    // Most of the lines read: at least half of them (a file without any
    // line that counts reads).
    bool Legivel() const { return Legiveis >= Ilegiveis; }
};

// Whether one line of a file gives key=value text: deciphered with cifra
// when it is given, taken as it is otherwise (a Base64 line whose only "="
// are its padding is an enciphered line, not a key with the value "=").
bool LinhaLegivel(const QString& linha, const TCifraLinhas* cifra);

// The count over a file's lines.
TLegibilidade AvaliarLinhas(const QStringList& linhas, const TCifraLinhas* cifra);

} // namespace kor::inis
