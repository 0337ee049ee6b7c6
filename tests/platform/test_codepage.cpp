#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace quorvat;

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
}
