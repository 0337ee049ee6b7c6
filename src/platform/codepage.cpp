#include "platform/codepage.h"

#include <QHash>
#include <array>
#include <mutex>

namespace quorvat {
namespace {

// Windows-1252 is Latin-1 except for 0x80-0x9F, where it puts typographic
// signs instead of the C1 controls. The table is part of the program: the
// settings files' cipher keys and the database's texts depend on every one
// of these bytes, so no system converter may decide them. The five bytes the
// code page leaves undefined keep the control character of the same value.
constexpr std::array<char16_t, 32> Faixa80a9F{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021', // 80-87
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F', // 88-8F
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', // 90-97
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178', // 98-9F
};

// Both directions are table lookups built once: a whole settings file is
// converted once per product during the update.
struct Tabelas {
    std::array<char16_t, 256> ParaUnicode{};
    QHash<char16_t, unsigned char> ParaByte;
};

const Tabelas& TabelasWin1252()
{
    static Tabelas tabelas;
    static std::once_flag pronto;
    std::call_once(pronto, [] {
        for (std::size_t b = 0; b < 256; ++b)
            tabelas.ParaUnicode[b] = b >= 0x80 && b <= 0x9F ? Faixa80a9F[b - 0x80] : static_cast<char16_t>(b);
        for (int b = 255; b >= 0; --b)
            tabelas.ParaByte.insert(tabelas.ParaUnicode[static_cast<size_t>(b)], static_cast<unsigned char>(b));
    });
    return tabelas;
}

// Best fit for a character the code page lacks: its compatibility
// decomposition's leading character when the code page has that one
// (Ā → A, ő → o, ﬁ → f), otherwise "?".
unsigned char MelhorSubstituto(char32_t c, const Tabelas& t)
{
    const QString decomposto = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    if (!decomposto.isEmpty() && decomposto != QString::fromUcs4(&c, 1)) {
        const auto it = t.ParaByte.constFind(decomposto.at(0).unicode());
        if (it != t.ParaByte.constEnd() && it.value() != 0)
            return it.value();
    }
    return '?';
}

} // namespace

QByteArray ParaAnsi(const QString& texto)
{
    const Tabelas& t = TabelasWin1252();
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t u = texto.at(i).unicode();
        if (u < 0x80) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        const auto it = t.ParaByte.constFind(u);
        if (it != t.ParaByte.constEnd()) {
            bytes.append(static_cast<char>(it.value()));
            continue;
        }
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(u, texto.at(i + 1).unicode());
            ++i;
        }
        bytes.append(static_cast<char>(MelhorSubstituto(c, t)));
    }
    return bytes;
}

QString DeAnsi(const QByteArray& bytes)
{
    const Tabelas& t = TabelasWin1252();
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar* destino = texto.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        destino[i] = QChar(t.ParaUnicode[static_cast<unsigned char>(bytes.at(i))]);
    return texto;
}

} // namespace quorvat
