#pragma once
// The undo file's records as bytes, field by field: the text fields quoted
// ("" inside doubles a quote), the numbers bare, a record per line.

#include "db/valor.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

namespace quorvat {

// The file is built as bytes: a run may write tens of thousands of lines,
// and building them as text costs more than the rest of the capture. A line
// is put together in a buffer of its own and added to the file whole.
class TSaidaCsv {
public:
    void Reservar(qsizetype bytes) { FBytes.reserve(FBytes.size() + bytes); }
    void Comentario(const char* utf8) { FLinha += utf8; }
    TSaidaCsv& Nome(const char* nome)
    {
        Separar();
        FLinha += nome;
        return *this;
    }
    TSaidaCsv& Texto(const QString& texto)
    {
        Separar();
        FLinha += '"';
        if (!Ascii(texto, true)) {
            const QByteArray utf8 = texto.toUtf8().replace('"', "\"\"");
            FLinha.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        FLinha += '"';
        return *this;
    }
    // A bare field: a number, or nothing for NULL.
    TSaidaCsv& Bruto(const QString& valor)
    {
        Separar();
        if (!Ascii(valor, false)) {
            const QByteArray utf8 = valor.toUtf8();
            FLinha.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
        return *this;
    }
    // A key as a quoted field, straight from the value read.
    TSaidaCsv& Chave(const db::TValor& v)
    {
        if (v.T == db::TValor::Tipo::Inteiro) {
            Separar();
            FLinha += '"';
            Numero(v.I);
            FLinha += '"';
            return *this;
        }
        if (v.T == db::TValor::Tipo::Texto)
            return Texto(v.S);
        return Texto(db::TextoValor(v));
    }
    // A value as a bare field: an exact numeric's digits, a double's
    // seventeen significant digits (which read back as the same double),
    // nothing for NULL.
    TSaidaCsv& Valor(const db::TValor& v, const QString& coluna)
    {
        Separar();
        if (v.T == db::TValor::Tipo::Nulo)
            return *this;
        if (v.T == db::TValor::Tipo::Inteiro) {
            Numero(v.I);
            return *this;
        }
        if (db::ValorExato(v)) {
            FDigitos.clear();
            db::AnexarDigitos(FDigitos, v);
            FLinha.append(FDigitos.constData(), static_cast<std::size_t>(FDigitos.size()));
            return *this;
        }
        Real(db::DoubleValor(v, coluna));
        return *this;
    }
    TSaidaCsv& Inteiro(qsizetype n)
    {
        Separar();
        Numero(n);
        return *this;
    }
    void Fim()
    {
        FLinha += '\n';
        FInicio = true;
        FBytes.append(FLinha.data(), static_cast<qsizetype>(FLinha.size()));
        FLinha.clear();
    }
    // The lines ended so far.
    QByteArray& Bytes()
    {
        if (!FLinha.empty()) {
            FBytes.append(FLinha.data(), static_cast<qsizetype>(FLinha.size()));
            FLinha.clear();
        }
        return FBytes;
    }

private:
    // Appends plain ASCII text (without quotes, when it is a quoted field)
    // byte for byte, which is most of a file; false, with nothing appended,
    // for any other.
    bool Ascii(const QString& texto, bool entreAspas)
    {
        for (const QChar c : texto)
            if (c.unicode() >= 0x80 || (entreAspas && c == QLatin1Char('"')))
                return false;
        for (const QChar c : texto)
            FLinha += static_cast<char>(c.unicode());
        return true;
    }
    void Separar()
    {
        if (!FInicio)
            FLinha += ',';
        FInicio = false;
    }
    void Numero(std::int64_t n)
    {
        char texto[24];
        const std::to_chars_result r = std::to_chars(texto, texto + sizeof texto, n);
        FLinha.append(texto, static_cast<std::size_t>(r.ptr - texto));
    }
    // printf's %.17g, as QByteArray::number(d, 'g', 17) writes it, at a
    // small part of its cost. A file holds few distinct rates, burdens and
    // reductions many times over: the last texts are kept by the value's
    // bits.
    void Real(double d)
    {
        if (d == 0) {
            FLinha += '0'; // as Qt writes it, whatever the sign
            return;
        }
        const auto bits = std::bit_cast<std::uint64_t>(d);
        TReal& guardado = FReais[(bits ^ (bits >> 29) ^ (bits >> 47)) % FReais.size()];
        if (guardado.Tamanho == 0 || guardado.Bits != bits) {
            const std::to_chars_result r =
                std::to_chars(guardado.Texto.data(), guardado.Texto.data() + guardado.Texto.size(), d,
                              std::chars_format::general, 17);
            guardado.Bits = bits;
            guardado.Tamanho = static_cast<std::uint8_t>(r.ptr - guardado.Texto.data());
        }
        FLinha.append(guardado.Texto.data(), guardado.Tamanho);
    }
    struct TReal {
        std::uint64_t Bits = 0;
        std::uint8_t Tamanho = 0;
        std::array<char, 31> Texto{};
    };
    QByteArray FBytes;
    std::string FLinha;
    QByteArray FDigitos;
    std::array<TReal, 64> FReais{};
    bool FInicio = true;
};

} // namespace quorvat
