#pragma once
// The undo file's records as bytes, field by field: the text fields quoted
// ("" inside doubles a quote), the numbers bare, a record per line.

#include "db/valor.h"

#include <QByteArray>
#include <QString>
#include <charconv>

namespace quorvat {

// The file is built as bytes: a run may write tens of thousands of lines,
// and building them as text costs more than the rest of the capture.
class TSaidaCsv {
public:
    void Reservar(qsizetype bytes) { FBytes.reserve(FBytes.size() + bytes); }
    void Comentario(const char* utf8) { FBytes += utf8; }
    TSaidaCsv& Nome(const char* nome)
    {
        Separar();
        FBytes += nome;
        return *this;
    }
    TSaidaCsv& Texto(const QString& texto)
    {
        Separar();
        FBytes += '"';
        if (!Ascii(texto, true))
            FBytes += texto.toUtf8().replace('"', "\"\"");
        FBytes += '"';
        return *this;
    }
    // A bare field: a number, or nothing for NULL.
    TSaidaCsv& Bruto(const QString& valor)
    {
        Separar();
        if (!Ascii(valor, false))
            FBytes += valor.toUtf8();
        return *this;
    }
    // A key as a quoted field, straight from the value read.
    TSaidaCsv& Chave(const db::TValor& v)
    {
        if (v.T == db::TValor::Tipo::Inteiro) {
            Separar();
            FBytes += '"';
            FBytes += QByteArray::number(static_cast<qlonglong>(v.I));
            FBytes += '"';
            return *this;
        }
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
        if (db::ValorExato(v)) {
            db::AnexarDigitos(FBytes, v);
            return *this;
        }
        const double d = db::DoubleValor(v, coluna);
        if (d == 0) {
            FBytes += '0'; // as Qt writes it, whatever the sign
            return *this;
        }
        // printf's %.17g, as QByteArray::number(d, 'g', 17) writes it, at a
        // small part of its cost.
        char texto[32];
        const std::to_chars_result r = std::to_chars(texto, texto + sizeof texto, d, std::chars_format::general, 17);
        FBytes.append(texto, r.ptr - texto);
        return *this;
    }
    TSaidaCsv& Inteiro(qsizetype n)
    {
        Separar();
        FBytes += QByteArray::number(n);
        return *this;
    }
    void Fim()
    {
        FBytes += '\n';
        FInicio = true;
    }
    QByteArray& Bytes() { return FBytes; }

private:
    // Appends plain ASCII text (without quotes, when it is a quoted field)
    // byte for byte, which is most of a file; false, with nothing appended,
    // for any other.
    bool Ascii(const QString& texto, bool entreAspas)
    {
        for (const QChar c : texto)
            if (c.unicode() >= 0x80 || (entreAspas && c == QLatin1Char('"')))
                return false;
        const qsizetype inicio = FBytes.size();
        FBytes.resize(inicio + texto.size());
        char* destino = FBytes.data() + inicio;
        for (const QChar c : texto)
            *destino++ = static_cast<char>(c.unicode());
        return true;
    }
    void Separar()
    {
        if (!FInicio)
            FBytes += ',';
        FInicio = false;
    }
    QByteArray FBytes;
    bool FInicio = true;
};

} // namespace quorvat
