/*
 * Checks the primitives under the settings cipher (RC4, SHA-1 and Base64 with a lenient decoder)
 * against published vectors and hand-worked groups. It then checks the line cipher, Cifrar and
 * Decifrar, keyed by the phrase that FraseCifra returns. The cipher tests use the Cifra fixture,
 * derived from ComConfigDistribuida, and read the phrase through Frase. They cover known outputs,
 * length and padding, empty input, sameness of repeated lines, a round trip of every code-page
 * byte, and substitution of characters outside the code page. They also cover a wrong phrase,
 * damaged lines, and a reused keyed TCifraLinhas matching the free functions. The last test points
 * the configuration at a missing file to see how a missing phrase is reported.
 */
#include "platform/erro.h"
#include "platform/codepage.h"
#include "settings/cipher.h"
#include "support/configcifra.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

using namespace kor::inis;
using namespace kor::inis::primitivas;
using quorvat::teste::ComConfigDistribuida;

namespace {

// Lets the expected digests be written as hex, as in the vector tables.
QByteArray Hex(const char* texto) { return QByteArray::fromHex(QByteArray(texto)); }

QString Frase() { return FraseCifra(); }

} // namespace

// --- Published vectors of the primitives -----------------------------------

TEST(Rc4, VetoresRfc6229)
{
    // Each data line is either "key" plus the key in hex, or an offset followed by 16 hex parts
    // that together make the expected keystream block.
    QFile arquivo(QStringLiteral(QUORVAT_TEST_DATA "/settings/rfc6229.txt"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray fluxo;
    int chaves = 0, linhas = 0;
    while (!arquivo.atEnd()) {
        const QByteArray linha = arquivo.readLine().trimmed();
        if (linha.isEmpty() || linha.startsWith('#'))
            continue;
        const QList<QByteArray> partes = linha.split(' ');
        if (partes.at(0) == "key") {
            // The keystream itself: RC4 over zero bytes.
            fluxo = Rc4(QByteArray::fromHex(partes.at(1)), QByteArray(0x1010, '\0'));
            ++chaves;
            continue;
        }
        ASSERT_EQ(partes.size(), 17) << linha.toStdString();
        // The offset is parsed as hex. mid past the end of the stream would give fewer than 16
        // bytes and fail the comparison.
        const int deslocamento = partes.at(0).toInt(nullptr, 16);
        QByteArray esperado;
        for (int i = 1; i < partes.size(); ++i)
            esperado += QByteArray::fromHex(partes.at(i));
        EXPECT_EQ(fluxo.mid(deslocamento, 16).toHex(), esperado.toHex())
            << "key " << chaves << " offset " << partes.at(0).toStdString();
        ++linhas;
    }
    // These counts guard against a data file that silently holds fewer vectors.
    EXPECT_EQ(chaves, 7);
    EXPECT_EQ(linhas, 7 * 18);
}

TEST(Rc4, ChaveForaDoIntervaloELevantaErro)
{
    // The key must be 1 to 256 bytes: an empty key and a 257-byte key throw, while 256 bytes is
    // accepted and empty data gives empty output.
    EXPECT_THROW(Rc4(QByteArray(), QByteArray("x")), quorvat::Erro);
    EXPECT_THROW(Rc4(QByteArray(257, 'k'), QByteArray("x")), quorvat::Erro);
    EXPECT_EQ(Rc4(QByteArray(256, 'k'), QByteArray()).size(), 0);
}

TEST(Sha1, VetoresFips180)
{
    EXPECT_EQ(Sha1(QByteArray()), Hex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(Sha1(QByteArray("abc")), Hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(Sha1(QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              Hex("84983e441c3bd26ebaae4aa1f95129e5e54670f1"));
    // A million bytes runs the hash over many blocks, not just the padding of a short message.
    EXPECT_EQ(Sha1(QByteArray(1000000, 'a')), Hex("34aa973cd4c4daa4f61eeb2bdbad27316534016f"));
}

TEST(Base64, VetoresRfc4648CodificamEDecodificam)
{
    const std::pair<const char*, const char*> casos[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Each pair is checked in both directions, so the lenient decoder agrees with the standard on
    // well-formed text.
    for (const auto& [dados, texto] : casos) {
        EXPECT_EQ(CodificarBase64(QByteArray(dados)), QByteArray(texto)) << dados;
        EXPECT_EQ(DecodificarBase64Leniente(QByteArray(texto)), QByteArray(dados)) << texto;
    }
    // Every byte value, and no line breaks however long the input.
    QByteArray todos;
    // 10240 bytes, each value 40 times, with Qt's own toBase64 as the reference encoder.
    for (int i = 0; i < 256 * 40; ++i)
        todos.append(char(i));
    const QByteArray texto = CodificarBase64(todos);
    EXPECT_FALSE(texto.contains('\n'));
    EXPECT_EQ(texto, todos.toBase64());
    EXPECT_EQ(DecodificarBase64Leniente(texto), todos);
}

TEST(Base64, DecodificadorLenienteSegueAsQuatroRegras)
{
    // The cases show that only whole four-character groups decode. A '=' in the third place leaves
    // one byte and a '=' only in the fourth leaves two. A '=' in the first two places just enters
    // the arithmetic; for "=AAA" the first byte is (255 * 4 + 0 div 16) mod 256 = 1020 mod 256 =
    // 252, which is fc.
    const std::pair<const char*, QByteArray> casos[] = {
        // The examples of the line format.
        {"QQ==", Hex("41")},
        {"QUI=", Hex("4142")},
        {"QUJD", Hex("414243")},
        {"QQ==QQ==", Hex("4141")}, // a padded group in the middle only shortens
        {"QUJDR", Hex("414243")},  // the fifth character is ignored
        {"QUI", QByteArray()},     // fewer than four characters
        {"", QByteArray()},
        // Outside the alphabet counts as 0: " " like "A".
        {"Q Q=", DecodificarBase64Leniente("QAQ=")},
        {"\x01\x7F\xC9\xFF", Hex("000000")},
        // The pad marker enters the formulas as 255 in the first two places.
        {"=AAA", Hex("fc0000")},
        {"A=AA", Hex("0ff000")},
        {"====", Hex("0b")}, // (255 * 4 + 255 div 16) mod 256
        {"AA=A", Hex("00")},
        {"AAA=", Hex("0000")},
    };
    for (const auto& [texto, bytes] : casos)
        EXPECT_EQ(DecodificarBase64Leniente(QByteArray(texto)).toHex(), bytes.toHex()) << texto;
}

// --- The line cipher ------------------------------------------------------

class Cifra : public ComConfigDistribuida { };

TEST_F(Cifra, AFraseDistribuidaDaAChaveDoErp)
{
    // É must be the single byte 0xC9: 28 bytes, and this digest as the key.
    const QByteArray bytes = quorvat::ParaAnsi(Frase());
    EXPECT_EQ(bytes.size(), 28);
    EXPECT_EQ(bytes, QByteArray("A LUA BRILHA, NO MAR \xC9 CALMO"));
    EXPECT_EQ(Sha1(bytes).toHex(), QByteArray("4a49a10d52487431a469763856a13e298618fa36"));
}

TEST_F(Cifra, ResultadosConhecidos)
{
    // Computed independently (Python: hashlib, a plain RC4 and base64).
    const std::pair<const char16_t*, const char*> casos[] = {
        {u"abc", "cQKj"},
        {u"0123456789", "IFHyKEtt6WdNxA=="},
        {u"01234567890", "IFHyKEtt6WdNxDw="},
        {u"012345678901", "IFHyKEtt6WdNxDxX"},
        {u"a\u00E7\u00E3o=\u00E7\u20AC", "cYcjdEK/Xw=="},
        {u"BANCOTORMELA=C:\\TEV\\DADOS\\TORMELA.FDB", "UiGOWDAMkAI4uEAnd/3vYhUTFJm9Jheo/U28158W7xyl56NYng=="},
    };
    for (const auto& [texto, linha] : casos) {
        const QString t = QString::fromUtf16(texto);
        // The cases show that one character gives one byte and the line is Base64. Ten characters
        // give 16 characters ending in "==", eleven give one '=', and twelve give none.
        EXPECT_EQ(Cifrar(t, Frase()), QString::fromLatin1(linha)) << t.toStdString();
        EXPECT_EQ(Decifrar(QString::fromLatin1(linha), Frase()), t) << linha;
    }
    // The whole 160-bit digest is the key: a cipher that kept only the usual
    // 128 bits would give "wn2b" here.
    EXPECT_NE(Cifrar(QStringLiteral("abc"), Frase()), QStringLiteral("wn2b"));
}

TEST_F(Cifra, ComprimentoEPreenchimento)
{
    // The length is 4 * ceil(n / 3). Ten bytes leave a remainder of 1, hence two pads; eleven
    // leave 2, hence one pad; twelve leave none.
    EXPECT_EQ(Cifrar(QString(10, u'x'), Frase()).size(), 16);
    EXPECT_TRUE(Cifrar(QString(10, u'x'), Frase()).endsWith(QStringLiteral("==")));
    const QString onze = Cifrar(QString(11, u'x'), Frase());
    EXPECT_EQ(onze.size(), 16);
    EXPECT_TRUE(onze.endsWith(u'=') && !onze.endsWith(QStringLiteral("==")));
    const QString doze = Cifrar(QString(12, u'x'), Frase());
    EXPECT_EQ(doze.size(), 16);
    EXPECT_FALSE(doze.contains(u'='));
    for (int n = 0; n < 40; ++n) {
        // é is one code-page byte, so n characters encipher to n bytes. For n = 40 that gives 4 *
        // 14 = 56 characters, all from the Base64 alphabet.
        const QString linha = Cifrar(QString(n, u'\u00E9'), Frase());
        EXPECT_EQ(linha.size(), 4 * ((n + 2) / 3)) << n;
        for (const QChar c : linha)
            EXPECT_TRUE(c.isLetterOrNumber() || c == u'+' || c == u'/' || c == u'=') << n;
    }
}

TEST_F(Cifra, VazioDaVazio)
{
    EXPECT_EQ(Cifrar(QString(), Frase()), QString());
    EXPECT_EQ(Decifrar(QString(), Frase()), QString());
    // "QUI" holds no whole group, so it deciphers to empty, like the empty line.
    EXPECT_EQ(Decifrar(QStringLiteral("QUI"), Frase()), QString());
}

TEST_F(Cifra, MesmoTextoMesmaLinhaEPrefixosComuns)
{
    const QString a = QStringLiteral("PATHDSX1=\\\\CAIXA01\\");
    const QString b = QStringLiteral("PATHDSX1=\\\\CAIXA02\\");
    // There is no per-line randomness: equal text gives equal lines.
    EXPECT_EQ(Cifrar(a, Frase()), Cifrar(a, Frase()));
    // 17 bytes in common: the first 4 * 5 characters agree.
    const QString ca = Cifrar(a, Frase()), cb = Cifrar(b, Frase());
    // The texts differ first at byte 18. The sixth group covers bytes 16 to 18, so it already
    // differs, and the first 24 characters cannot agree.
    EXPECT_EQ(ca.left(20), cb.left(20));
    EXPECT_NE(ca.left(24), cb.left(24));
}

TEST_F(Cifra, IdaEVoltaDeTodoCaractereDoCodePage)
{
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos.append(char(b));
    const QString texto = quorvat::DeAnsi(todos); // U+0000 included
    // The zero character in the middle of the text must survive, and the bytes must come back
    // exactly, not just equal text.
    EXPECT_EQ(Decifrar(Cifrar(texto, Frase()), Frase()), texto);
    EXPECT_EQ(quorvat::ParaAnsi(Decifrar(Cifrar(texto, Frase()), Frase())), todos);
}

TEST_F(Cifra, CaractereForaDoCodePageVoltaComoSubstituto)
{
    // Characters outside the code page are replaced before enciphering: U+0100 gives the same line
    // as "Abc", and the CJK character comes back as '?'.
    EXPECT_EQ(Decifrar(Cifrar(QString::fromUtf16(u"\u0100bc"), Frase()), Frase()), QStringLiteral("Abc"));
    EXPECT_EQ(Cifrar(QString::fromUtf16(u"\u0100bc"), Frase()), Cifrar(QStringLiteral("Abc"), Frase()));
    EXPECT_EQ(Decifrar(Cifrar(QString::fromUtf16(u"x\u4E2Dy"), Frase()), Frase()), QStringLiteral("x?y"));
}

TEST_F(Cifra, OutraFraseDaTextoIlegivelSemErro)
{
    // The pass phrase written on a machine whose code page gives É other bytes.
    const QString linha = Cifrar(QStringLiteral("BANCOTORMELA=C:\\X.FDB"), Frase());
    // The phrase's UTF-8 bytes read as Latin-1 turn É into two characters, which gives another
    // key. Deciphering still returns text and does not throw.
    const QString outra = QString::fromLatin1(Frase().toUtf8());
    QString texto;
    EXPECT_NO_THROW(texto = Decifrar(linha, outra));
    EXPECT_NE(texto, QStringLiteral("BANCOTORMELA=C:\\X.FDB"));
}

TEST_F(Cifra, LinhaDanificadaNuncaFalha)
{
    const QStringList linhas = {
        QStringLiteral("not base64 at all!"),
        QStringLiteral("===="),
        QStringLiteral("a"),
        QStringLiteral("ab=c=d=="),
        QString::fromUtf16(u"\u00E9\u00E9\u00E9\u00E9\u4E2D\U0001F600"),
        QString(4, QChar(u'\0')),
        QStringLiteral("UiGOWDAMkAI4uEAnd/3vYhUTFJm9Jheo/U28158W7xyl56NYn"),
    };
    for (const QString& linha : linhas)
        EXPECT_NO_THROW(Decifrar(linha, Frase())) << linha.toStdString();
    // A truncated line gives the text of its whole groups.
    EXPECT_EQ(Decifrar(QStringLiteral("UiGOWDAMkAI4uEAnd/3vYhUTFJm9Jheo/U28158W7xyl56NYn"), Frase()),
              QStringLiteral("BANCOTORMELA=C:\\TEV\\DADOS\\TORMELA.FD"));
}

TEST_F(Cifra, EstadoChaveadoReaproveitadoDaOMesmoResultado)
{
    // One keyed object is reused across 500 texts and must match a fresh call each time, so keying
    // leaves no state behind between calls.
    const TCifraLinhas cifra(Frase());
    // A fixed seed makes every run draw the same texts.
    QRandomGenerator aleatorio(20240207);
    for (int i = 0; i < 500; ++i) {
        QString texto;
        const int n = int(aleatorio.bounded(120));
        for (int k = 0; k < n; ++k)
            texto.append(QChar(char16_t(aleatorio.bounded(i % 2 ? 0x80 : 0x3000))));
        EXPECT_EQ(cifra.Cifrar(texto), Cifrar(texto, Frase()));
        // Deciphering plain text that is not Base64 must also match, whatever it yields.
        EXPECT_EQ(cifra.Decifrar(texto), Decifrar(texto, Frase()));
        const QString linha = Cifrar(texto, Frase());
        EXPECT_EQ(cifra.Decifrar(linha), Decifrar(linha, Frase()));
    }
}

TEST_F(Cifra, FraseAusenteNaConfiguracaoLevantaErroQueNomeiaAChave)
{
    // With the configuration at a path that does not exist, the phrase cannot be found, and the
    // error must name the key to set.
    quorvat::DefinirArquivoConfig(QStringLiteral("/nonexistent/quorvat.conf"));
    try {
        FraseCifra();
        FAIL() << "no error";
    } catch (const quorvat::EConfiguracao& erro) {
        EXPECT_TRUE(erro.Mensagem().contains(QStringLiteral("QUORVAT_CIPHER_PHRASE")));
    }
}
