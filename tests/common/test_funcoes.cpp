/*
 * Tests the text helpers of common/funcoes.h against tables of inputs and expected outputs:
 * trimming, removing a set of characters chosen by a numeric mode, padding with zeros, CPF/CNPJ
 * masks chosen by length, and reading a file into lines. The line-reading cases share a fixture
 * that gives each test its own temporary folder, and some of them read enciphered settings files
 * from the test data folder.
 */
#include "platform/erro.h"
#include "common/funcoes.h"
#include "support/configcifra.h"
#include "support/pastatemp.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace quorvat;
using quorvat::teste::TPastaTemp;

namespace {

QString U(const char16_t* texto) { return QString::fromUtf16(texto); }

} // namespace

// Only characters up to U+0020 are stripped, and only at the ends: the no-break space U+00A0
// stays, and an all-blank input gives an empty string.
TEST(Aparar, RemoveAteU0020NasPontas)
{
    EXPECT_EQ(Aparar(U(u"\t\n x y \r\u0000")), QStringLiteral("x y"));
    EXPECT_EQ(Aparar(U(u"\u00A0x\u00A0")), U(u"\u00A0x\u00A0")); // no-break space is above U+0020
    EXPECT_EQ(Aparar(QStringLiteral("   ")), QString());
    EXPECT_EQ(Aparar(QString()), QString());
}

// The "0" for empty input needs the text to be empty before trimming: "abc" in mode 10 and "   "
// in any mode both end up empty, never "0".
TEST(LimparTexto, TodosOsModos)
{
    struct Caso {
        const char16_t* texto;
        int modo;
        const char16_t* resultado;
    };
    // Mode 0 turns "R$ (1.234,56)" into "-1234,56" by dropping R, $, the blank, the dot and ")"
    // and mapping "(" to "-", while a lower-case r survives. Mode 3 drops dots and commas, mode 1
    // drops blanks as well, and mode 9 drops only the comma.
    const Caso casos[] = {
        // Empty text: "" in modes 2, 4 and 5, "0" in every other mode.
        {u"", 0, u"0"},
        {u"", 1, u"0"},
        {u"", 2, u""},
        {u"", 3, u"0"},
        {u"", 4, u""},
        {u"", 5, u""},
        {u"", 6, u"0"},
        {u"", 7, u"0"},
        {u"", 8, u"0"},
        {u"", 9, u"0"},
        {u"", 10, u"0"},
        {u"", 65535, u"0"},
        // Mode 0: amounts; "(" becomes the minus sign.
        {u"R$ (1.234,56)", 0, u"-1234,56"},
        {u"r$ 5%", 0, u"r5"},
        {u"a-b", 0, u"a-b"},
        // Modes 1, 3 and 9 on a number with grouping.
        {u"1.234,56", 3, u"123456"},
        {u"1.234,56", 9, u"1.23456"},
        {u"1.234,56", 1, u"123456"},
        {u"1 234,56", 1, u"123456"},
        {u"1 234,56", 3, u"1 23456"},
        // Mode 2: document numbers.
        {u"12.345.678/0001-95", 2, u"12345678000195"},
        {u"(%)_ x ,", 2, u"x"},
        {u"R$ 1", 2, u"R$1"},
        // Mode 4: set A.
        {u"(11) 3456-7890 [ramal: 12]", 4, u"11 34567890 ramal 12"},
        {u"\"'`{|}\u00A6\u00A7\u00AA\u00B0\u00B4\u00BA", 4, u""},
        {u"a+b,c\\d", 4, u"a+b,c\\d"},
        // Mode 5: set A, blank, plus, comma, backslash.
        {u"+55 (11) 3456-7890, C:\\x", 5, u"551134567890Cx"},
        // Mode 6: blank, comma.
        {u"1 234,56.7", 6, u"123456.7"},
        // Mode 7: blank, $, -, R.
        {u"R$ -1.234", 7, u"1.234"},
        {u"r(1)", 7, u"r(1)"},
        // Mode 8: set B drops digits and punctuation, keeps letters, blanks, "-".
        {u"Rua 7 de Setembro, 1.234 - Apto. 5 (fundos)", 8, u"Rua  de Setembro  - Apto  fundos"},
        {u"\u00BA\u00AA x\u00E9\u4E2D", 8, u"x\u00E9\u4E2D"},
        // Above 9 removes everything: a non-empty text gives "".
        {u"abc", 10, u""},
        {u"abc", 65535, u""},
        // Characters outside U+0020-U+00BF are never removed by modes 4, 5, 8.
        {u"\u00E9\u2013\u4E2D", 4, u"\u00E9\u2013\u4E2D"},
        {u"\u00E9\u2013\u4E2D", 5, u"\u00E9\u2013\u4E2D"},
        // The result is always trimmed.
        {u"\t1.5\n", 3, u"15"},
        {u" a b ", 3, u"a b"},
        {u".\u0001x\u0001.", 1, u"x"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(LimparTexto(U(caso.texto), std::uint16_t(caso.modo)), U(caso.resultado))
            << "mode " << caso.modo << " text \"" << U(caso.texto).toStdString() << "\"";

    // Only blanks: empty in every mode.
    for (int modo = 0; modo <= 11; ++modo)
        EXPECT_EQ(LimparTexto(QStringLiteral("   "), std::uint16_t(modo)), QString()) << modo;
}

// Counts each mode's whole set over U+0021 to U+00BF (159 characters) plus one blank, as the
// length lost. Mode 2's 9 are . / - ( % ) _ , and the blank; mode 0's 6 are $ % ) . R and the
// blank.
TEST(LimparTexto, ConjuntosCompletos)
{
    // Every character from U+0021 to U+00BF, with a blank in the middle (at
    // the ends it would be trimmed): how many each mode removes.
    QString todos;
    for (char16_t c = 0x21; c < 0xC0; ++c)
        todos.append(QChar(c));
    // The blank goes at index 79 (159 / 2), so trimming cannot remove it and modes that drop
    // blanks count it.
    todos.insert(todos.size() / 2, u' ');
    const auto removidos = [&](int modo) { return todos.size() - LimparTexto(todos, std::uint16_t(modo)).size(); };
    EXPECT_EQ(removidos(4), 21);
    EXPECT_EQ(removidos(5), 25);
    EXPECT_EQ(removidos(8), 33);
    EXPECT_EQ(removidos(0), 6); // "(" becomes "-" and stays
    EXPECT_EQ(removidos(2), 9);
    EXPECT_EQ(removidos(9), 1);
    // Mode 8 keeps the hyphen that mode 4 removes, so mode 8's larger set does not contain all of
    // mode 4's.
    EXPECT_TRUE(LimparTexto(todos, 8).contains(u'-'));
    EXPECT_FALSE(LimparTexto(todos, 4).contains(u'-'));
}

// The text is trimmed first and then padded with zeros up to the width. Longer text is never cut,
// a width of 0 or below changes nothing, and letters are padded just like digits.
TEST(ZerosEsquerda, PreencheSemCortar)
{
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("  42  "), 5), QStringLiteral("00042"));
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("123456"), 3), QStringLiteral("123456"));
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("123"), 3), QStringLiteral("123"));
    EXPECT_EQ(ZerosEsquerda(QString(), 3), QStringLiteral("000"));
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("7"), 0), QStringLiteral("7"));
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("7"), -5), QStringLiteral("7"));
    EXPECT_EQ(ZerosEsquerda(QStringLiteral("\tab\n"), 4), QStringLiteral("00ab"));
}

// Mask characters and blanks are stripped, then the length picks the mask. Eleven characters or
// fewer get the CPF mask after zero-padding to 11; twelve or more get the CNPJ mask after padding
// to 14, losing anything past 14. If nothing is left, the result is empty.
TEST(FormatarCpfCnpj, MascarasPorComprimento)
{
    const std::pair<const char16_t*, const char16_t*> casos[] = {
        {u"123.456.789-09", u"123.456.789-09"},
        {u"12345678909", u"123.456.789-09"},
        {u"12345678000195", u"12.345.678/0001-95"},
        {u"12.345.678/0001-95", u"12.345.678/0001-95"},
        {u"1234567890", u"012.345.678-90"},
        {u"1", u"000.000.000-01"},
        {u"123456789012", u"00.123.456/7890-12"},    // 12 digits: a CNPJ
        {u"123456789012345", u"12.345.678/9012-34"}, // 15 digits: the last is lost
        {u"", u""},
        {u".-/", u""},
        {u"  ", u""},
        {u"( ) % _ , ", u""},
        {u"ABCDEFGHIJK", u"ABC.DEF.GHI-JK"}, // length decides, not the digits
        {u" 123.456.789-09 ", u"123.456.789-09"},
        {u"12 345 678 0001 95", u"12.345.678/0001-95"},
    };
    for (const auto& [texto, mascara] : casos)
        EXPECT_EQ(FormatarCpfCnpj(U(texto)), U(mascara)) << U(texto).toStdString();
    // Stripping the mask again (the selection dialog does this) gives the digits.
    EXPECT_EQ(LimparTexto(FormatarCpfCnpj(QStringLiteral("12345678000195")), 2), QStringLiteral("12345678000195"));
}

// --- CarregarLinhas -----------------------------------------------------------

class CarregarLinhas_ : public quorvat::teste::ComConfigDistribuida {
protected:
    // A fresh temporary folder per test: Gravar writes files into it, and Arquivo builds paths
    // inside it that need not exist.
    TPastaTemp Pasta;
};

TEST_F(CarregarLinhas_, ArquivoAusenteOuPastaDaListaVazia)
{
    EXPECT_TRUE(CarregarLinhas(Pasta.Arquivo(QStringLiteral("nada.ini")), false, true).isEmpty());
    QDir().mkpath(Pasta.Arquivo(QStringLiteral("pasta")));
    EXPECT_TRUE(CarregarLinhas(Pasta.Arquivo(QStringLiteral("pasta")), false, false).isEmpty());
}

// The arguments are the path, keep case and decipher. CRLF splits lines, an empty line stays as an
// empty entry, and the final break adds none. The byte E9 reads as U+00E9, and upper-casing
// changes ASCII letters only.
TEST_F(CarregarLinhas_, PlanoComMaiusculasSoAscii)
{
    // The literal is split after \xE9 because the hex escape would otherwise also take the
    // following f.
    const QString arq = Pasta.Gravar(QStringLiteral("x.txt"), "abc\r\n\r\nd\xE9"
                                                              "f\r\n");
    EXPECT_EQ(CarregarLinhas(arq, false, false), (QStringList{QStringLiteral("ABC"), QString(), U(u"D\u00E9F")}));
    EXPECT_EQ(CarregarLinhas(arq, true, false), (QStringList{QStringLiteral("abc"), QString(), U(u"d\u00E9f")}));
}

// The byte-order mark is dropped, and the two UTF-8 bytes after the newline decode to a single é.
TEST_F(CarregarLinhas_, MarcaUtf8NaoEntraNaPrimeiraLinha)
{
    // The literal is split after the byte-order mark for the same reason: a, b and c are hex
    // digits too.
    const QString arq = Pasta.Gravar(QStringLiteral("x.txt"), "\xEF\xBB\xBF"
                                                              "abc\n\xC3\xA9");
    EXPECT_EQ(CarregarLinhas(arq, true, false), (QStringList{QStringLiteral("abc"), U(u"\u00E9")}));
}

// The four files, named by their encoding, must all decipher to the same lines, upper-cased in
// ASCII only. Spaced keys, repeated keys, lines without "=" and the empty line are kept as they
// are.
TEST_F(CarregarLinhas_, DecifraEPassaParaMaiusculas)
{
    const QStringList esperado = {
        QStringLiteral("BANCOTORMELA=C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB"),
        QStringLiteral("PATHDSX1=\\\\CAIXA01\\SISTEMASKOR\\TEV\\"),
        QStringLiteral("PATHDSX2=\\\\CAIXA02\\SISTEMASKOR\\TEV\\"),
        U(u"EMPRESA=PADARIA S\u00E3O JO\u00E3O LTDA \u2013 FILIAL N\u00BA 2"),
        QStringLiteral("SENHAADMIN=SEGREDO"),
        QStringLiteral("A = B"),
        QStringLiteral("A=B=C"),
        QStringLiteral("VAZIO="),
        QStringLiteral("=SEM CHAVE"),
        QStringLiteral("LINHA SEM IGUAL"),
        QString(),
        U(u"BANCOTORMELA=MIN\u00FASCULAS N\u00E3O S\u00E3O A MESMA CHAVE"),
        QStringLiteral("PATHDSX1=\\\\CAIXA09\\SISTEMASKOR\\TEV\\"),
    };
    for (const char* nome : {"kor.ini", "kor-utf8bom.ini", "kor-utf16le.ini", "kor-utf16be.ini"})
        EXPECT_EQ(
            CarregarLinhas(QStringLiteral(QUORVAT_TEST_DATA "/settings/") + QString::fromLatin1(nome), false, true),
            esperado)
            << nome;
    const QStringList mantidas = CarregarLinhas(QStringLiteral(QUORVAT_TEST_DATA "/settings/kor.ini"), true, true);
    EXPECT_EQ(mantidas.at(11), U(u"bancotormela=min\u00FAsculas n\u00E3o s\u00E3o a mesma chave"));
    // Without deciphering, the Base64 lines themselves (upper-cased).
    const QStringList cifradas = CarregarLinhas(QStringLiteral(QUORVAT_TEST_DATA "/settings/kor.ini"), false, false);
    // Without deciphering, the file still gives its 13 enciphered lines.
    EXPECT_EQ(cifradas.size(), 13);
    EXPECT_EQ(cifradas.at(0), cifradas.at(0).toUpper());
}

TEST_F(CarregarLinhas_, ArquivoIlegivelLevantaErroDaPlataforma)
{
    // Reading /proc/self/mem from its start fails on Linux, so a file that exists but cannot be
    // read raises EArquivo instead of giving an empty list.
    EXPECT_THROW(CarregarLinhas(QStringLiteral("/proc/self/mem"), false, true), EArquivo);
}

TEST_F(CarregarLinhas_, TextoTerminaNoPrimeiroZero)
{
    // The explicit length keeps the zero byte in the array. The text ends at that byte, so "ef"
    // and the last line are dropped.
    const QString arq = Pasta.Gravar(QStringLiteral("z.txt"), QByteArray("ab\ncd\0ef\ngh", 11));
    EXPECT_EQ(CarregarLinhas(arq, true, false), (QStringList{QStringLiteral("ab"), QStringLiteral("cd")}));
}
