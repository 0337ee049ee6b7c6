#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using namespace quorvat;

// This program runs as on a system whose C library has no converter for
// Windows-1252: every request for one fails, every other goes through. The
// code page must then still decode and encode every byte right.
extern "C" void* iconv_open(const char* para, const char* de)
{
    for (const char* nome : {para, de})
        if (strcasecmp(nome, "WINDOWS-1252") == 0 || strcasecmp(nome, "CP1252") == 0 ||
            strcasecmp(nome, "MS-ANSI") == 0)
            return reinterpret_cast<void*>(-1);
    using TIconvOpen = void* (*)(const char*, const char*);
    static const auto real = reinterpret_cast<TIconvOpen>(dlsym(RTLD_NEXT, "iconv_open"));
    return real ? real(para, de) : reinterpret_cast<void*>(-1);
}

struct CasoAnsi {
    const char16_t* texto;
    QByteArray bytes;
};

TEST(CodePage, ConverteCaracteresDoWindows1252)
{
    const CasoAnsi casos[] = {
        {u"abc", QByteArray("abc")},
        {u"A LUA BRILHA, NO MAR \u00C9 CALMO", QByteArray("A LUA BRILHA, NO MAR \xC9 CALMO")},
        {u"a\u00E7\u00E3o \u20AC", QByteArray("a\xE7\xE3o \x80")},
        {u"\u201Cx\u201D \u2013", QByteArray("\x93x\x94 \x96")},
        {u"\u00BA\u00AA", QByteArray("\xBA\xAA")},
    };
    for (const auto& caso : casos) {
        const QString texto = QString::fromUtf16(caso.texto);
        EXPECT_EQ(ParaAnsi(texto), caso.bytes) << texto.toStdString();
        EXPECT_EQ(DeAnsi(caso.bytes), texto) << texto.toStdString();
    }
}

TEST(CodePage, SemEquivalenteUsaMelhorSubstitutoOuInterrogacao)
{
    // Ā and ő have base letters in the code page; CJK and emoji do not.
    EXPECT_EQ(ParaAnsi(QString::fromUtf16(u"\u0100\u0151")), QByteArray("Ao"));
    EXPECT_EQ(ParaAnsi(QString::fromUtf16(u"\u4E2D")), QByteArray("?"));
    EXPECT_EQ(ParaAnsi(QString::fromUtf16(u"x\U0001F600y")), QByteArray("x?y"));
}

// The 27 bytes where Windows-1252 differs from Latin-1, with their code
// points as the published mapping (CP1252.TXT) gives them.
TEST(CodePage, FaixaOndeDifereDoLatin1)
{
    const std::pair<unsigned char, char16_t> casos[] = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021},
        {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018},
        {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC},
        {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
    };
    ASSERT_EQ(std::size(casos), 27u);
    for (const auto& [byte, unicode] : casos) {
        const QByteArray bytes(1, static_cast<char>(byte));
        const QString texto{QChar(unicode)};
        EXPECT_EQ(DeAnsi(bytes), texto) << std::hex << int(byte);
        EXPECT_EQ(ParaAnsi(texto), bytes) << std::hex << int(byte);
        // The control character of the same value is not in the code page.
        EXPECT_EQ(ParaAnsi(QString(QChar(char16_t(byte)))), QByteArray("?")) << std::hex << int(byte);
    }
    // The five undefined bytes keep their value both ways.
    for (const unsigned char indefinido : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const QByteArray bytes(1, static_cast<char>(indefinido));
        EXPECT_EQ(DeAnsi(bytes), QString(QChar(char16_t(indefinido)))) << std::hex << int(indefinido);
        EXPECT_EQ(ParaAnsi(DeAnsi(bytes)), bytes) << std::hex << int(indefinido);
    }
}

TEST(CodePage, TodoByteViraUmCaractereEVolta)
{
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos.append(static_cast<char>(b));
    const QString texto = DeAnsi(todos);
    ASSERT_EQ(texto.size(), 256);
    EXPECT_EQ(texto.at(0), QChar(u'\0'));
    EXPECT_EQ(texto.at(0x81), QChar(u'\u0081')); // undefined in the code page
    EXPECT_EQ(ParaAnsi(texto), todos);
    // Outside 0x80-0x9F every byte is the code point of the same value.
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80 && b <= 0x9F)
            continue;
        EXPECT_EQ(texto.at(b).unicode(), b) << b;
    }
}
