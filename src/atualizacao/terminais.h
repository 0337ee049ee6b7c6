#pragma once
// The terminals of an installation, as its settings file names them: every
// line whose key is "PATHDSX" followed by the terminal's number.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quorvat {

// The terminal names of the (deciphered, upper-cased) settings lines, in file
// order, duplicates kept: for each line that starts with "PATHDSX", the text
// between it and the first "=" among the line's characters 8 to 27 (1-based).
// A line without "=" there is no terminal line; the name may be empty.
QStringList NomesTerminais(const QStringList& linhas);

// A terminal name read as a whole number: leading blanks, an optional sign,
// and hexadecimal digits after a "$", "X" or "0X" prefix are accepted (any
// letter case); anything else, or a value outside 32 bits, counts as 0.
// Hexadecimal values wrap as unsigned 32-bit numbers ("$FFFFFFFF" is -1).
std::int32_t NumeroTerminal(const QString& nome);

} // namespace quorvat
