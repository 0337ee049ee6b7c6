#pragma once
// The terminals of an installation, as its settings file names them: every
// line whose key is "PATHDSX" followed by the terminal's number.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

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

// The terminal names of a settings file, read with CarregarLinhas
// (deciphered, upper-cased). The names are kept with the identity of the file
// they came from (device, inode, size, modification and status-change times
// to the nanosecond) and given again while that identity has not changed:
// any write, replacement or removal of the file changes it, and is then read
// again, exactly as a fresh read at every call would. Only an unchanged file
// is spared being read and deciphered once per product.
class TTerminaisArquivo {
public:
    const QStringList& Ler(const QString& arquivo);

private:
    struct Identidade {
        bool Existe = false;
        std::uint64_t Dispositivo = 0;
        std::uint64_t Inode = 0;
        std::int64_t Tamanho = 0;
        std::int64_t Modificacao = 0; // ns
        std::int64_t Alteracao = 0;   // ns
        bool operator==(const Identidade&) const = default;
    };
    static Identidade IdentidadeDe(const QString& arquivo);

    QString FArquivo;
    std::optional<Identidade> FIdentidade;
    QStringList FNomes;
};

} // namespace quorvat
