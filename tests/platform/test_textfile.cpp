/*
 * Tests the text-file helpers: splitting text into lines, decoding bytes by their byte-order mark,
 * writing lines in a chosen encoding, reading them back, and how reading and writing fail. Each
 * test uses its own TPastaTemp folder for file work, and that folder is also where the tests check
 * what was left behind. The writing test chains three writes to one path and then reads the last
 * one back. This shows that the encoding found on reading is the one that was asked for on
 * writing.
 */
#include "platform/erro.h"
#include "platform/textfile.h"
#include "support/pastatemp.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace quorvat;
using quorvat::teste::TPastaTemp;

// The cases show that a trailing break adds no empty line ("a\r\n" gives one line, "\r\n\r\n"
// gives two empty ones). CR and LF pair up only in that order, so "a\n\r" counts two breaks and
// ends in an empty line.
TEST(ArquivoTexto, DivideEmCrLfCrOuLf)
{
    struct Caso {
        QString texto;
        QStringList linhas;
    };
    const Caso casos[] = {
        {QStringLiteral(""), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\nb\rc\nd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\n\nb\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\n\r"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\r\n\r\n"), {QString(), QString()}},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(DividirLinhas(caso.texto), caso.linhas) << caso.texto.toStdString();
}

TEST(ArquivoTexto, DetectaMarcaDeOrdemETerminaNoPrimeiroZero)
{
    struct Caso {
        QByteArray bytes;
        QString texto;
        Codificacao cod;
    };
    // Bytes without a mark decode as the single-byte code page, so the lone 0xE9 becomes é. In the
    // last case the zero byte ends the text, and "cd" is never read.
    const Caso casos[] = {
        {QByteArray("d\xE9"
                    "f"),
         QStringLiteral("déf"), Codificacao::Ansi},
        {QByteArray("\xEF\xBB\xBF"
                    "d\xC3\xA9"
                    "f"),
         QStringLiteral("déf"), Codificacao::Utf8Bom},
        {QByteArray("\xFF\xFE"
                    "d\0\xE9\0f\0",
                    8),
         QStringLiteral("déf"), Codificacao::Utf16LEBom},
        {QByteArray("\xFE\xFF\0d\0\xE9\0f", 8), QStringLiteral("déf"), Codificacao::Utf16BEBom},
        {QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         QStringLiteral("a"), Codificacao::Utf16LEBom}, // odd byte dropped
        {QByteArray("ab\0cd", 5), QStringLiteral("ab"), Codificacao::Ansi},
    };
    for (const auto& caso : casos) {
        // cod is reset on each pass, so every comparison sees only what DecodificarTexto wrote
        // through the pointer.
        Codificacao cod{};
        EXPECT_EQ(DecodificarTexto(caso.bytes, &cod), caso.texto);
        EXPECT_EQ(cod, caso.cod);
    }
}

TEST(ArquivoTexto, GravaCrLfAposCadaLinhaEMantemCodificacaoPedida)
{
    TPastaTemp pasta;
    const QString arq = pasta.Arquivo(QStringLiteral("x.txt"));
    // With no encoding given, the file is Ansi without a mark. é is one byte, and the empty last
    // line still gets its own CR LF, so two lines end in two breaks.
    GravarLinhasArquivo(arq, {QStringLiteral("déf"), QString()});
    EXPECT_EQ(pasta.Ler(QStringLiteral("x.txt")), QByteArray("d\xE9"
                                                             "f\r\n\r\n"));
    GravarLinhasArquivo(arq, {QStringLiteral("é")}, Codificacao::Utf8Bom);
    EXPECT_EQ(pasta.Ler(QStringLiteral("x.txt")), QByteArray("\xEF\xBB\xBF\xC3\xA9\r\n"));
    GravarLinhasArquivo(arq, {QStringLiteral("é")}, Codificacao::Utf16BEBom);
    // In UTF-16 BE the break is encoded too. That makes 8 bytes: 2 for the mark, 2 for é, and 2
    // each for CR and LF.
    EXPECT_EQ(pasta.Ler(QStringLiteral("x.txt")), QByteArray("\xFE\xFF\0\xE9\0\r\0\n", 8));
    // Reading back reports the encoding from the mark and one line, because the final CR LF adds
    // no empty line.
    const auto lido = LerLinhasArquivo(arq);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->Cod, Codificacao::Utf16BEBom);
    EXPECT_EQ(lido->Linhas, QStringList{QStringLiteral("é")});
}

TEST(ArquivoTexto, ArquivoAusenteOuPastaNaoSaoArquivo)
{
    TPastaTemp pasta;
    // A missing file and a directory both give an empty result rather than an exception.
    EXPECT_FALSE(LerLinhasArquivo(pasta.Arquivo(QStringLiteral("nada.txt"))));
    QDir().mkpath(pasta.Arquivo(QStringLiteral("pasta.txt")));
    EXPECT_FALSE(LerLinhasArquivo(pasta.Arquivo(QStringLiteral("pasta.txt"))));
}

TEST(ArquivoTexto, FalhaAoGravarLevantaErroENaoDeixaTemporarios)
{
    TPastaTemp pasta;
    // A directory at the target name makes the write fail, and so does the missing parent folder
    // on the next call.
    QDir().mkpath(pasta.Arquivo(QStringLiteral("alvo.txt")));
    EXPECT_THROW(GravarLinhasArquivo(pasta.Arquivo(QStringLiteral("alvo.txt")), {QStringLiteral("x")}), EArquivo);
    EXPECT_THROW(GravarLinhasArquivo(pasta.Arquivo(QStringLiteral("naoexiste/x.txt")), {QStringLiteral("x")}),
                 EArquivo);
    // After both failures the folder holds only the directory made above, so a failed write leaves
    // neither the target nor any temporary file.
    EXPECT_EQ(QDir(pasta.Caminho()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("alvo.txt")});
}
