#include "platform/codepage.h"

#include <QHash>
#include <array>
#include <iconv.h>
#include <mutex>

namespace quorvat {
namespace {

// Both directions are table lookups built once from the C library's
// converter: a whole settings file is converted once per product during the
// update, so a per-call iconv round trip would dominate.
struct Tabelas {
    std::array<char16_t, 256> ParaUnicode{};
    QHash<char16_t, unsigned char> ParaByte;
};

const Tabelas& TabelasWin1252()
{
    static Tabelas tabelas;
    static std::once_flag pronto;
    std::call_once(pronto, [] {
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            char entrada = static_cast<char>(b);
            char saida[4] = {};
            char* pe = &entrada;
            char* ps = saida;
            size_t ne = 1;
            size_t ns = sizeof saida;
            char16_t c = static_cast<char16_t>(b); // undefined bytes keep their value
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &pe, &ne, &ps, &ns) != static_cast<size_t>(-1) && ps - saida == 2)
                    c = static_cast<char16_t>(static_cast<unsigned char>(saida[0]) |
                                              (static_cast<unsigned char>(saida[1]) << 8));
            }
            tabelas.ParaUnicode[static_cast<size_t>(b)] = c;
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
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
