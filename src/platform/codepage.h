#pragma once
// The ANSI code page of this system: Windows-1252.

#include <QByteArray>
#include <QString>

namespace quorvat {

// Text to Windows-1252 bytes, one byte per character. A character the code
// page lacks becomes its best-fit character (the base letter of an accented
// one, for instance) where there is one, otherwise "?".
QByteArray ParaAnsi(const QString& texto);

// Windows-1252 bytes to text. Every byte gives one character; the five
// bytes the code page leaves undefined give the control character of the
// same value, and a zero byte gives U+0000.
QString DeAnsi(const QByteArray& bytes);

} // namespace quorvat
