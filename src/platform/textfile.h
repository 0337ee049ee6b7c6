#pragma once
// Reading and writing text files, the one pair of routines that every reader
// and writer of the program uses (settings files, the terminal lines, the run
// log, quorvat.conf).
//
// Reading: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE and is not
// part of the text; without one the bytes are Windows-1252. The text ends at
// its first U+0000. Lines end at CR LF, a lone CR or a lone LF; a break at the
// very end starts no further line.
//
// Writing: CR LF after every line, the last included; Windows-1252 without
// byte-order mark unless the caller keeps the encoding of a file it read.
// Files are written the safe way of platform/gravacao.h, so a failed write
// never loses what was there.

#include "platform/gravacao.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvat {

enum class Codificacao { Ansi, Utf8Bom, Utf16LEBom, Utf16BEBom };

struct TextoArquivo {
    QStringList Linhas;
    Codificacao Cod = Codificacao::Ansi;
};

// Decodes a whole file's bytes by the rules above, reporting the encoding.
QString DecodificarTexto(const QByteArray& bytes, Codificacao* cod = nullptr);

// Text to the bytes of an encoding, and back, without the byte-order mark.
QByteArray CodificarSemMarca(const QString& texto, Codificacao cod);
QString DecodificarSemMarca(const QByteArray& bytes, Codificacao cod);

// Splits a text into lines by the rules above.
QStringList DividirLinhas(const QString& texto);

// True when a regular file (or a link to one) exists at the path.
bool ArquivoExiste(const QString& caminho);

// Reads a file's bytes as they are, with the same outcomes as below.
std::optional<QByteArray> LerBytesArquivo(const QString& caminho);

// Reads a file's lines. Returns nothing when no file exists there (a folder
// does not count); raises EArquivo when it exists but cannot be read.
std::optional<TextoArquivo> LerLinhasArquivo(const QString& caminho);

// Writes the lines, replacing the file. Raises EArquivo on any failure; the
// previous contents are then untouched.
void GravarLinhasArquivo(const QString& caminho, const QStringList& linhas, Codificacao cod = Codificacao::Ansi,
                         const TOpcoesGravacao& opcoes = {});

// Writes the bytes as they are, replacing the file the same safe way.
void GravarBytesArquivo(const QString& caminho, const QByteArray& bytes, const TOpcoesGravacao& opcoes = {});

} // namespace quorvat
