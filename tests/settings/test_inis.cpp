/*
 * Tests the key=value settings store kept by TIni and TFileIniSource, read from a file that may be
 * line-enciphered and stored as ANSI, UTF-8 with BOM or UTF-16. Each test gets a fresh temporary
 * folder from the Ini fixture and compares what is loaded with the map from EntradasDaFixtura, or
 * with values it has just written. Writes change only the in-memory map until Save, and Refresh
 * reloads from disk. Typed reads and writes follow the process-wide regional setting and clock set
 * through DefinirRegional and DefinirRelogio, which the tests change. The last group feeds junk,
 * damaged lines, huge files, unreadable paths and failing saves, and expects either an EArquivo or
 * a result that leaves the good entries intact.
 */
#include "support/dadosteste.h"
#include "platform/erro.h"
#include "platform/codepage.h"
#include "platform/relogio.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "settings/inis.h"
#include "support/configcifra.h"
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace kor::inis;
using quorvat::EArquivo;
using quorvat::teste::TPastaTemp;
using Mapa = QHash<QString, QString>;

using quorvat::teste::Dado;
using quorvat::teste::LerBytes;

namespace {

// What every fixture made from kor.txt holds.
Mapa EntradasDaFixtura()
{
    // The map encodes the parser's rules: keys are case-sensitive, spaces on either side of '='
    // are kept, only the first '=' splits, a key with nothing after '=' is stored with an empty
    // value, and a repeated key keeps its last value.
    return {
        {QStringLiteral("BANCOTORMELA"), QStringLiteral("C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB")},
        {QStringLiteral("PATHDSX1"), QStringLiteral("\\\\CAIXA09\\SISTEMASKOR\\TEV\\")}, // the later line wins
        {QStringLiteral("PATHDSX2"), QStringLiteral("\\\\CAIXA02\\SISTEMASKOR\\TEV\\")},
        {QStringLiteral("EMPRESA"), QString::fromUtf16(u"Padaria S\u00E3o Jo\u00E3o Ltda \u2013 Filial n\u00BA 2")},
        {QStringLiteral("SENHAADMIN"), QStringLiteral("segredo")},
        {QStringLiteral("a "), QStringLiteral(" b")},
        {QStringLiteral("a"), QStringLiteral("b=c")},
        {QStringLiteral("VAZIO"), QString()},
        {QStringLiteral("bancotormela"), QString::fromUtf16(u"min\u00FAsculas n\u00E3o s\u00E3o a mesma chave")},
    };
}

class Ini : public quorvat::teste::ComConfigDistribuida {
protected:
    // Passing an empty function restores the default clock, so a fixed moment set by one test does
    // not carry into the next.
    void TearDown() override { quorvat::DefinirRelogio({}); }
    // GoogleTest builds a new fixture for each test, so each test starts with its own empty
    // folder.
    TPastaTemp Pasta;
};

} // namespace

// --- The ERP's file format --------------------------------------------------

TEST_F(Ini, FixturasCifradasEmQualquerCodificacaoDaoAsMesmasEntradas)
{
    // The constructor gets only the path and the cipher flag, so the reader must work out the
    // encoding from the bytes themselves.
    for (const char* nome : {"kor.ini", "kor-utf8bom.ini", "kor-utf16le.ini", "kor-utf16be.ini"}) {
        const TIni ini(Dado(nome), true);
        EXPECT_EQ(ini.Data(), EntradasDaFixtura()) << nome;
    }
    const TIni plano(Dado("plano.ini"), false);
    EXPECT_EQ(plano.Data(), EntradasDaFixtura());
}

TEST_F(Ini, FixturaFeitaPeloKoriniConfereByteAByteComACifra)
{
    // kor.ini was made from kor.txt by "korini encipher" (gerar.sh).
    const QStringList linhas = quorvat::DividirLinhas(QString::fromUtf8(LerBytes(Dado("kor.txt"))));
    // Guards the fixture: the expected byte images below are rebuilt from these lines, so kor.txt
    // and the .ini files must change together.
    ASSERT_EQ(linhas.size(), 13);
    QByteArray cifrado, plano;
    for (const QString& linha : linhas) {
        // Each line is enciphered on its own with the shared passphrase and ends in CRLF; the
        // plain image converts each line to the ANSI code page instead.
        cifrado += Cifrar(linha, FraseCifra()).toLatin1() + "\r\n";
        plano += quorvat::ParaAnsi(linha) + "\r\n";
    }
    EXPECT_EQ(LerBytes(Dado("kor.ini")), cifrado);
    EXPECT_EQ(LerBytes(Dado("plano.ini")), plano);
    // The ciphertext is ASCII, so the UTF-8 file differs from the ANSI one only by the UTF-8 byte
    // order mark in front.
    EXPECT_EQ(LerBytes(Dado("kor-utf8bom.ini")), "\xEF\xBB\xBF" + cifrado);
}

TEST_F(Ini, ChavesSaoExatas)
{
    const TIni ini(Dado("kor.ini"), true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("BANCOTORMELA"), QStringLiteral("x")),
              QStringLiteral("C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB"));
    // A key in a different case is a different key and misses, so the default (empty here) comes
    // back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("BancoTormela"), QString()), QString());
    // A key that is present with an empty value returns empty, not the default, so an empty value
    // can be told apart from a missing one.
    EXPECT_EQ(ini.ReadString(QStringLiteral("VAZIO"), QStringLiteral("padrao")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("AUSENTE"), QStringLiteral("padrao")), QStringLiteral("padrao"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QString()), QStringLiteral("b=c"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a "), QString()), QStringLiteral(" b"));
}

TEST_F(Ini, LinhasForaDoFormatoSaoIgnoradas)
{
    // Trace: "=x" and "==" have an empty key and are dropped, "a=" keeps an empty value, "sem
    // igual" has no '=' and the blank line is empty, so both are dropped; b is set twice and keeps
    // 2; the final LF-only ending is still parsed.
    const QString arq = Pasta.Gravar(QStringLiteral("x.ini"), "=x\r\na=\r\nsem igual\r\n\r\n==\r\nb=1\r\nb=2\n");
    const TIni ini(arq, false);
    EXPECT_EQ(ini.Data(), (Mapa{{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("2")}}));
}

TEST_F(Ini, ArquivoAusenteOuPastaDaoArmazemVazio)
{
    // A path that does not exist gives an empty store, not an error; a folder with a .ini name
    // below behaves the same.
    TIni ini(Pasta.Arquivo(QStringLiteral("kor.ini")), true);
    EXPECT_TRUE(ini.Data().isEmpty());
    EXPECT_EQ(ini.ReadString(QStringLiteral("BANCOTORMELA"), QStringLiteral("d")), QStringLiteral("d"));
    QDir().mkpath(Pasta.Arquivo(QStringLiteral("pasta.ini")));
    EXPECT_TRUE(TIni(Pasta.Arquivo(QStringLiteral("pasta.ini")), true).Data().isEmpty());
    // A later Save creates the file.
    ini.WriteString(QStringLiteral("K"), QStringLiteral("V"));
    // Save creates the missing file; the static ReadString opens the path again on each call
    // instead of using this object.
    ini.Save();
    EXPECT_EQ(TIni::ReadString(Pasta.Arquivo(QStringLiteral("kor.ini")), QStringLiteral("K"), QString(), true),
              QStringLiteral("V"));
    // Refresh after the file was deleted: empty again.
    QFile::remove(Pasta.Arquivo(QStringLiteral("kor.ini")));
    // Refresh reloads from disk, so once the file is gone the map is empty even though it held K
    // in memory.
    ini.Refresh();
    EXPECT_TRUE(ini.Data().isEmpty());
}

TEST_F(Ini, RefreshDescartaAlteracoesNaoGravadas)
{
    // The fixture is copied into the temporary folder so that nothing here can change the shared
    // test data.
    QFile::copy(Dado("kor.ini"), Pasta.Arquivo(QStringLiteral("kor.ini")));
    TIni ini(Pasta.Arquivo(QStringLiteral("kor.ini")), true);
    ini.WriteString(QStringLiteral("BANCOTORMELA"), QStringLiteral("outro"));
    ini.WriteString(QStringLiteral("NOVA"), QStringLiteral("1"));
    // Both the changed key and the new key are discarded; only what the file holds remains.
    ini.Refresh();
    EXPECT_EQ(ini.Data(), EntradasDaFixtura());
}

TEST_F(Ini, GravarELerDeNovoDaAsMesmasEntradas)
{
    // The same round trip runs once enciphered and once plain.
    for (const bool cifrado : {true, false}) {
        const QString arq = Pasta.Arquivo(cifrado ? QStringLiteral("c.ini") : QStringLiteral("p.ini"));
        Mapa esperado;
        {
            TIni ini(arq, cifrado);
            for (int i = 0; i < 50; ++i) {
                const QString chave = QStringLiteral("CHAVE%1").arg(i);
                // Values hold an '=' to check that only the first '=' splits, and é and € to check
                // that characters survive the chosen encoding.
                const QString valor = QString::fromUtf16(u"valor \u00E9=\u20AC %1").arg(i);
                ini.WriteString(chave, valor);
                esperado.insert(chave, valor);
            }
            ini.WriteString(QStringLiteral("VAZIA"), QString());
            esperado.insert(QStringLiteral("VAZIA"), QString());
            ini.Save();
        }
        EXPECT_EQ(TIni(arq, cifrado).Data(), esperado) << cifrado;

        const QByteArray bytes = LerBytes(arq);
        // Every line, the last one included, ends in CRLF, and no byte order mark is written even
        // though the reader accepts one.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QByteArray> linhas = bytes.split('\n');
        // Splitting on '\n' leaves an empty piece after the final CRLF; the rest must be one line
        // per entry.
        EXPECT_TRUE(linhas.takeLast().isEmpty());
        EXPECT_EQ(linhas.size(), esperado.size());
        // An enciphered line is base64 with at most two padding characters, then the CR of the
        // CRLF.
        static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}\r$"));
        for (const QByteArray& linha : std::as_const(linhas)) {
            EXPECT_TRUE(linha.endsWith('\r'));
            if (cifrado) {
                EXPECT_TRUE(base64.match(QString::fromLatin1(linha)).hasMatch()) << linha.toStdString();
            } else if (linha != "VAZIA=\r") {
                // A plain line is "CHAVEn=valor é=€ n", whose é, '=' and € appear as these three
                // bytes in Windows-1252; VAZIA has no value and is skipped.
                EXPECT_TRUE(linha.contains("\xE9=\x80")) << linha.toStdString(); // Windows-1252
            }
        }
    }
}

// Edits and removals made without Save must leave the file byte-for-byte as it was when the object
// is destroyed.
TEST_F(Ini, DestruirSemSaveNaoTocaOArquivo)
{
    QFile::copy(Dado("kor.ini"), Pasta.Arquivo(QStringLiteral("kor.ini")));
    {
        TIni ini(Pasta.Arquivo(QStringLiteral("kor.ini")), true);
        ini.WriteString(QStringLiteral("BANCOTORMELA"), QStringLiteral("outro"));
        ini.RemoveAll(QStringLiteral("PATH"));
    }
    EXPECT_EQ(LerBytes(Pasta.Arquivo(QStringLiteral("kor.ini"))), LerBytes(Dado("kor.ini")));
}

TEST_F(Ini, RemoveAllPorPrefixoExato)
{
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    for (const char* chave : {"PATH", "PATHDSX1", "PATHDSX2", "path", "XPATH", "PAT"})
        ini.WriteString(QString::fromLatin1(chave), QStringLiteral("v"));
    // An empty prefix removes nothing: all six keys remain.
    ini.RemoveAll(QString());
    EXPECT_EQ(ini.Data().size(), 6);
    // Removal matches a case-sensitive prefix at the start of the key: PATH, PATHDSX1 and PATHDSX2
    // go, while "path" (other case), "XPATH" (not at the start) and "PAT" (shorter than the
    // prefix) stay.
    ini.RemoveAll(QStringLiteral("PATH"));
    QStringList chaves = ini.Data().keys();
    chaves.sort();
    EXPECT_EQ(chaves, (QStringList{QStringLiteral("PAT"), QStringLiteral("XPATH"), QStringLiteral("path")}));
}

TEST_F(Ini, MergeValorDaOrigemVence)
{
    TIni a(Pasta.Arquivo(QStringLiteral("a.ini")), false);
    TIni b(Pasta.Arquivo(QStringLiteral("b.ini")), false);
    a.WriteString(QStringLiteral("AMBAS"), QStringLiteral("de a"));
    a.WriteString(QStringLiteral("SO_A"), QStringLiteral("1"));
    b.WriteString(QStringLiteral("AMBAS"), QStringLiteral("de b"));
    b.WriteString(QStringLiteral("SO_B"), QStringLiteral("2"));
    // Merge copies every entry of b into a, and where both hold a key b's value replaces a's.
    a.Merge(b);
    EXPECT_EQ(a.Data(), (Mapa{{QStringLiteral("AMBAS"), QStringLiteral("de b")},
                              {QStringLiteral("SO_A"), QStringLiteral("1")},
                              {QStringLiteral("SO_B"), QStringLiteral("2")}}));
    const Mapa antes = a.Data();
    // Merging a store with itself, or with its own source, must leave the map as it was even
    // though source and target are the same object.
    a.Merge(a);
    a.Merge(a.Source());
    EXPECT_EQ(a.Data(), antes);
    // Merge also takes a bare TFileIniSource; the fixture's PATHDSX2 lands in b.
    TFileIniSource c(Dado("kor.ini"), true);
    b.Merge(c);
    EXPECT_EQ(b.ReadString(QStringLiteral("PATHDSX2"), QString()), QStringLiteral("\\\\CAIXA02\\SISTEMASKOR\\TEV\\"));
}

TEST_F(Ini, EmbrulharFonteNaoRecarregaENaoLiberaSemPosse)
{
    // Data() on the source gives a writable map, so this key exists only in memory and not in
    // kor.ini.
    TFileIniSource fonte(Dado("kor.ini"), true);
    fonte.Data().insert(QStringLiteral("SO_NA_MEMORIA"), QStringLiteral("1"));
    {
        // Wrapped with ownership false, the TIni must not reload (the memory-only key is still
        // seen) and must not delete the source, which lives on the stack.
        TIni ini(&fonte, false);
        EXPECT_EQ(ini.ReadString(QStringLiteral("SO_NA_MEMORIA"), QString()), QStringLiteral("1"));
    }
    EXPECT_EQ(fonte.Data().value(QStringLiteral("SO_NA_MEMORIA")), QStringLiteral("1"));
    TIni dono(new TFileIniSource(Dado("kor.ini"), true), true); // released by the TIni (ASan checks)
    EXPECT_EQ(dono.Data(), EntradasDaFixtura());
    // A null source is refused with an Erro rather than kept.
    EXPECT_THROW(TIni(nullptr, false), quorvat::Erro);
}

TEST_F(Ini, LeiturasDeClasse)
{
    const QString arq = Pasta.Arquivo(QStringLiteral("t.ini"));
    {
        // Each typed writer stores text; the static readers below open the enciphered file by path
        // and convert that text back.
        TIni ini(arq, true);
        ini.WriteInteger(QStringLiteral("I"), -42);
        ini.WriteFloat(QStringLiteral("F"), 1.25L);
        ini.WriteBool(QStringLiteral("B"), true);
        ini.WriteDate(QStringLiteral("D"), QDate(2024, 2, 7));
        ini.WriteTime(QStringLiteral("T"), QTime(8, 5, 3));
        ini.WriteDateTime(QStringLiteral("DT"), QDateTime(QDate(2024, 2, 7), QTime(13, 45)));
        ini.Save();
    }
    EXPECT_EQ(TIni::ReadString(arq, QStringLiteral("I"), QString(), true), QStringLiteral("-42"));
    EXPECT_EQ(TIni::ReadInteger(arq, QStringLiteral("I"), 0, true), -42);
    EXPECT_DOUBLE_EQ(TIni::ReadFloat(arq, QStringLiteral("F"), 0.0, true), 1.25);
    EXPECT_TRUE(TIni::ReadBool(arq, QStringLiteral("B"), false, true));
    EXPECT_EQ(TIni::ReadDate(arq, QStringLiteral("D"), QDate(), true), QDate(2024, 2, 7));
    EXPECT_EQ(TIni::ReadTime(arq, QStringLiteral("T"), QTime(), true), QTime(8, 5, 3));
    EXPECT_EQ(TIni::ReadDateTime(arq, QStringLiteral("DT"), QDateTime(), true),
              QDateTime(QDate(2024, 2, 7), QTime(13, 45)));
    // Read in plain mode, the enciphered lines have no key=value shape.
    EXPECT_EQ(TIni::ReadInteger(arq, QStringLiteral("I"), 7, false), 7);
    // A file that does not exist gives the default.
    EXPECT_EQ(
        TIni::ReadString(Pasta.Arquivo(QStringLiteral("nada.ini")), QStringLiteral("I"), QStringLiteral("d"), true),
        QStringLiteral("d"));
}

// --- Typed values in the Brazilian regional settings ------------------------

TEST_F(Ini, ConversoesDeInteiroEBooleano)
{
    // This store is never saved; every check below reads back what was just written to memory.
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    // Accepted forms: leading spaces, an explicit sign, hex with "$", "0x" or "0X" (also after a
    // minus, so "-$10" is -16), leading zeros, and both ends of the 32-bit range.
    const std::pair<const char*, std::int32_t> inteiros[] = {
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"007", 7},
    };
    for (const auto& [texto, valor] : inteiros) {
        ini.WriteString(QStringLiteral("K"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("K"), 99), valor) << texto;
    }
    // Rejected forms return the default 99: trailing junk or spaces, blank text, a bare hex
    // prefix, one past either end of the 32-bit range, a decimal comma, a lone sign, an exponent
    // and a twenty-digit number.
    for (const char* invalido :
         {"12abc", "", " ", "42 ", "$", "0x", "2147483648", "-2147483649", "1,5", "+", "1e3", "99999999999999999999"}) {
        ini.WriteString(QStringLiteral("K"), QString::fromLatin1(invalido));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("K"), 99), 99) << invalido;
    }
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AUSENTE"), 5), 5);

    // Any nonzero integer reads as true and 0 as false; the default passed is the opposite of the
    // expected value, so a pass cannot come from the default.
    const std::pair<const char*, bool> booleanos[] = {{"2", true}, {"-1", true}, {"1", true}, {"0", false}};
    for (const auto& [texto, valor] : booleanos) {
        ini.WriteString(QStringLiteral("B"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("B"), !valor), valor) << texto;
    }
    // Text that is not an integer gives the default, checked with both true and false so the
    // default is shown to be returned as given.
    for (const char* invalido : {"", "yes", "true", "sim"}) {
        ini.WriteString(QStringLiteral("B"), QString::fromLatin1(invalido));
        EXPECT_TRUE(ini.ReadBool(QStringLiteral("B"), true)) << invalido;
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("B"), false)) << invalido;
    }
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("AUSENTE"), true));
    // WriteBool stores "1" for true and "0" for false.
    ini.WriteBool(QStringLiteral("B"), true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QString()), QStringLiteral("1"));
    ini.WriteBool(QStringLiteral("B"), false);
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QString()), QStringLiteral("0"));
    // The smallest 32-bit value is spelled as -2147483647 - 1 because 2147483648 alone does not
    // fit in an int literal before the minus is applied.
    ini.WriteInteger(QStringLiteral("I"), -2147483647 - 1);
    EXPECT_EQ(ini.ReadString(QStringLiteral("I"), QString()), QStringLiteral("-2147483648"));
    ini.WriteInteger(QStringLiteral("I"), 1234567);
    EXPECT_EQ(ini.ReadString(QStringLiteral("I"), QString()), QStringLiteral("1234567")); // no grouping
}

TEST_F(Ini, ConversoesDeReal)
{
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    // Under the Brazilian settings the writer uses a decimal comma, at most 15 significant digits
    // (1/3 gives fifteen 3s, 2/3 rounds the last digit to 7) and no comma for whole numbers; it
    // switches to exponent form from 1E15 up and below 0.00001, with no plus sign or leading zeros
    // in the exponent.
    const std::pair<long double, const char*> escritos[] = {
        {1.5L, "1,5"},
        {-2.5L, "-2,5"},
        {100.0L, "100"},
        {0.1L, "0,1"},
        {1.0L / 3.0L, "0,333333333333333"},
        {2.0L / 3.0L, "0,666666666666667"},
        {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"},
        {1e20L, "1E20"},
        {0.00001L, "0,00001"},
        {0.000001L, "1E-6"},
        {1.5e-7L, "1,5E-7"},
        {-1.25e300L, "-1,25E300"},
        {0.0L, "0"},
    };
    for (const auto& [valor, texto] : escritos) {
        ini.WriteFloat(QStringLiteral("F"), valor);
        EXPECT_EQ(ini.ReadString(QStringLiteral("F"), QString()), QString::fromLatin1(texto)) << texto;
    }
    // The reader trims spaces, accepts a missing digit on either side of the comma, a plus or
    // minus sign, and an exponent in either case.
    const std::pair<const char*, long double> lidos[] = {
        {"1,5", 1.5L},    {" -2,5e3 ", -2500.0L}, {",5", 0.5L},    {"5,", 5.0L},
        {"+1E-2", 0.01L}, {"42", 42.0L},          {"1E15", 1e15L},
    };
    for (const auto& [texto, valor] : lidos) {
        ini.WriteString(QStringLiteral("F"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadFloat(QStringLiteral("F"), -1.0L), valor) << texto;
    }
    // Rejected: a period as decimal point, a thousands separator, a lone comma, an exponent with
    // no digits or no mantissa, a double sign, and an exponent too large for the type.
    for (const char* invalido : {"1.5", "", ",", "1e", "1,5x", "1.234,5", "e5", "--1", "1e99999"}) {
        ini.WriteString(QStringLiteral("F"), QString::fromLatin1(invalido));
        EXPECT_EQ(ini.ReadFloat(QStringLiteral("F"), -1.0L), -1.0L) << invalido;
    }
}

TEST_F(Ini, ConversoesDeDataEHora)
{
    // The clock is fixed so that any conversion that depends on the current moment gives the same
    // result on every run.
    quorvat::DefinirRelogio([] { return QDateTime(QDate(2024, 2, 7), QTime(10, 0)); });
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    ini.WriteDate(QStringLiteral("D"), QDate(2024, 2, 7));
    EXPECT_EQ(ini.ReadString(QStringLiteral("D"), QString()), QStringLiteral("07/02/2024"));
    ini.WriteTime(QStringLiteral("T"), QTime(8, 5, 3));
    EXPECT_EQ(ini.ReadString(QStringLiteral("T"), QString()), QStringLiteral("08:05:03"));
    ini.WriteDateTime(QStringLiteral("DT"), QDateTime(QDate(2024, 2, 7), QTime(13, 45, 0)));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DT"), QString()), QStringLiteral("07/02/2024 13:45:00"));
    // A date-time at exactly midnight is written as the date alone.
    ini.WriteDateTime(QStringLiteral("DT"), QDateTime(QDate(2024, 2, 7), QTime(0, 0)));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DT"), QString()), QStringLiteral("07/02/2024"));

    const QDate padrao(1999, 12, 31);
    // Day and month may have one digit and spaces may surround the text; with two-digit years, 24
    // and 73 land in the 2000s while 74 and 80 land in the 1900s.
    const std::pair<const char*, QDate> datas[] = {
        {"07/02/2024", QDate(2024, 2, 7)}, {"7/2/2024", QDate(2024, 2, 7)}, {" 29/02/2024 ", QDate(2024, 2, 29)},
        {"07/02/24", QDate(2024, 2, 7)},   {"01/01/80", QDate(1980, 1, 1)}, {"01/01/73", QDate(2073, 1, 1)},
        {"01/01/74", QDate(1974, 1, 1)},
    };
    for (const auto& [texto, data] : datas) {
        ini.WriteString(QStringLiteral("D"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadDate(QStringLiteral("D"), padrao), data) << texto;
    }
    // Rejected: ISO order, a day that the month lacks, a missing year, dots as separators,
    // letters, and month 13, which shows the order is day first.
    for (const char* invalido : {"2024-02-07", "31/02/2024", "07/02", "07.02.2024", "", "a/b/c", "07/13/2024"}) {
        ini.WriteString(QStringLiteral("D"), QString::fromLatin1(invalido));
        EXPECT_EQ(ini.ReadDate(QStringLiteral("D"), padrao), padrao) << invalido;
    }

    const QTime horaPadrao(1, 2, 3);
    // Seconds are optional, and hour and minute may have one digit.
    const std::pair<const char*, QTime> horas[] = {
        {"08:05:03", QTime(8, 5, 3)}, {"8:05", QTime(8, 5)}, {"23:59:59", QTime(23, 59, 59)}, {"0:0", QTime(0, 0)}};
    for (const auto& [texto, hora] : horas) {
        ini.WriteString(QStringLiteral("T"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), horaPadrao), hora) << texto;
    }
    // Rejected: hour 24, minute 60, an hour with no minutes, a letter instead of a colon, and a
    // fourth field.
    for (const char* invalido : {"24:00", "08:60", "8", "8h05", "", "08:05:03:01"}) {
        ini.WriteString(QStringLiteral("T"), QString::fromLatin1(invalido));
        EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), horaPadrao), horaPadrao) << invalido;
    }

    const QDateTime momentoPadrao(QDate(2000, 1, 1), QTime(12, 0));
    // A date-time may be the date alone (midnight) and its time may leave out seconds.
    const std::pair<const char*, QDateTime> momentos[] = {
        {"07/02/2024 13:45:00", QDateTime(QDate(2024, 2, 7), QTime(13, 45))},
        {"07/02/2024", QDateTime(QDate(2024, 2, 7), QTime(0, 0))},
        {"7/2/2024 8:05", QDateTime(QDate(2024, 2, 7), QTime(8, 5))},
    };
    for (const auto& [texto, momento] : momentos) {
        ini.WriteString(QStringLiteral("DT"), QString::fromLatin1(texto));
        EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DT"), momentoPadrao), momento) << texto;
    }
    // A bad time part, a time with no date, junk and empty text all give the default.
    for (const char* invalido : {"07/02/2024 25:00", "13:45", "x", ""}) {
        ini.WriteString(QStringLiteral("DT"), QString::fromLatin1(invalido));
        EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DT"), momentoPadrao), momentoPadrao) << invalido;
    }
    EXPECT_EQ(ini.ReadDate(QStringLiteral("AUSENTE"), padrao), padrao);
}

TEST_F(Ini, ConversoesSeguemORegionalEmVigor)
{
    // Under US English the decimal point is a period, so "1,5" is rejected, while a date written
    // in that locale still reads back in it.
    quorvat::DefinirRegional(QLocale(QLocale::English, QLocale::UnitedStates));
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    ini.WriteFloat(QStringLiteral("F"), 1.5L);
    EXPECT_EQ(ini.ReadString(QStringLiteral("F"), QString()), QStringLiteral("1.5"));
    ini.WriteString(QStringLiteral("F"), QStringLiteral("1,5"));
    EXPECT_EQ(ini.ReadFloat(QStringLiteral("F"), -1.0L), -1.0L);
    ini.WriteDate(QStringLiteral("D"), QDate(2024, 2, 7));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("D"), QDate()), QDate(2024, 2, 7));
}

// What a locale's long time format writes reads back in that locale: under
// a 12-hour locale with its marker of before or after noon, in the locale's
// own texts (uppercased by the writer) or AM/PM, in any letter case.
TEST_F(Ini, HorasEMomentosVoltamEmQualquerRegional)
{
    quorvat::DefinirRelogio([] { return QDateTime(QDate(2024, 2, 7), QTime(10, 0)); });
    const QDate dia(2024, 2, 7);
    // One case per locale: its locale, the exact text expected for 15:04:05, and hand-written
    // texts that must parse to the paired values.
    struct Caso {
        QLocale Local;
        QString TextoDas15h;                          // how 15:04:05 is written
        std::vector<std::pair<QString, QTime>> Horas; // known texts
        std::vector<std::pair<QString, QDateTime>> Momentos;
    };
    const Caso casos[] = {
        {QLocale(QLocale::Portuguese, QLocale::Brazil),
         u"15:04:05"_qs,
         {{u"15:04:05"_qs, QTime(15, 4, 5)}, {u"3:04 PM"_qs, QTime(15, 4)}, {u"12:00:00 AM"_qs, QTime(0, 0)}},
         {{u"07/02/2024 13:45:00"_qs, QDateTime(dia, QTime(13, 45))}}},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         u"3:04:05 PM"_qs,
         {{u"3:04:05 PM"_qs, QTime(15, 4, 5)},
          {u"3:04:05 pm"_qs, QTime(15, 4, 5)},
          {u"12:04:05 AM"_qs, QTime(0, 4, 5)},
          {u"12:00 PM"_qs, QTime(12, 0)},
          {u"PM 3:04"_qs, QTime(15, 4)},
          {u"3:04PM"_qs, QTime(15, 4)},
          {u"15:04:05"_qs, QTime(15, 4, 5)},
          {u"8:05"_qs, QTime(8, 5)}},
         {{u"2/7/24 1:45:00 PM"_qs, QDateTime(dia, QTime(13, 45))},
          {u"2/7/2024 12:30 AM"_qs, QDateTime(dia, QTime(0, 30))}}},
        {QLocale(QLocale::Greek, QLocale::Greece),
         u"3:04:05 \u039C.\u039C."_qs,
         {{u"3:04:05 \u039C.\u039C."_qs, QTime(15, 4, 5)},
          {u"3:04:05 \u03BC.\u03BC."_qs, QTime(15, 4, 5)},
          {u"11:59:59 \u03C0.\u03BC."_qs, QTime(11, 59, 59)},
          {u"3:04:05 PM"_qs, QTime(15, 4, 5)}},
         {{u"7/2/24 1:45:00 \u03BC.\u03BC."_qs, QDateTime(dia, QTime(13, 45))}}},
    };
    // The times sit on both sides of midnight and noon, where a 12-hour clock must map 12 AM to
    // hour 0 and 12 PM to hour 12.
    const QTime horas[] = {QTime(0, 0, 1), QTime(0, 4, 5),   QTime(9, 5, 3),  QTime(11, 59, 59),
                           QTime(12, 0),   QTime(12, 30, 5), QTime(15, 4, 5), QTime(23, 59, 59)};
    const QTime horaPadrao(1, 2, 3);
    const QDateTime momentoPadrao(QDate(2000, 1, 1), QTime(12, 0));
    // Each locale is set before its TIni is built; every case checks the written text, round trips
    // each time as a time and as a date-time, parses the known texts and rejects the invalid ones.
    for (const Caso& caso : casos) {
        quorvat::DefinirRegional(caso.Local);
        const std::string local = caso.Local.name().toStdString();
        // The file is never saved, so each locale starts from an empty store with nothing left
        // over from the one before.
        TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
        ini.WriteTime(QStringLiteral("T"), QTime(15, 4, 5));
        EXPECT_EQ(ini.ReadString(QStringLiteral("T"), QString()), caso.TextoDas15h) << local;
        for (const QTime& hora : horas) {
            ini.WriteTime(QStringLiteral("T"), hora);
            EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), horaPadrao), hora)
                << local << " " << ini.ReadString(QStringLiteral("T"), QString()).toStdString();
            const QDateTime momento(dia, hora);
            ini.WriteDateTime(QStringLiteral("DT"), momento);
            EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DT"), momentoPadrao), momento)
                << local << " " << ini.ReadString(QStringLiteral("DT"), QString()).toStdString();
        }
        for (const auto& [texto, hora] : caso.Horas) {
            ini.WriteString(QStringLiteral("T"), texto);
            EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), horaPadrao), hora) << local << " " << texto.toStdString();
        }
        for (const auto& [texto, momento] : caso.Momentos) {
            ini.WriteString(QStringLiteral("DT"), texto);
            EXPECT_EQ(ini.ReadDateTime(QStringLiteral("DT"), momentoPadrao), momento)
                << local << " " << texto.toStdString();
        }
        // Rejected everywhere: hour 13 with a marker, an unknown marker, two markers, a cut-off
        // marker, a marker alone, an hour with no minutes, and minute 60.
        for (const char* invalido : {"13:04 PM", "3:04:05 XM", "AM 3:04 PM", "3:04 P", "PM", "3 PM", "0:60 AM"}) {
            ini.WriteString(QStringLiteral("T"), QString::fromLatin1(invalido));
            EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), horaPadrao), horaPadrao) << local << " " << invalido;
        }
    }
}

// A locale whose time puts the marker first and words between the fields.
TEST_F(Ini, HoraComMarcadorAntesEPalavrasEntreOsCampos)
{
    // Korean puts the marker before the time and a word after each field.
    quorvat::DefinirRegional(QLocale(QLocale::Korean, QLocale::SouthKorea));
    TIni ini(Pasta.Arquivo(QStringLiteral("x.ini")), false);
    for (const QTime& hora : {QTime(0, 4, 5), QTime(12, 0), QTime(15, 4, 5), QTime(23, 59, 59)}) {
        ini.WriteTime(QStringLiteral("T"), hora);
        EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), QTime(1, 2, 3)), hora)
            << ini.ReadString(QStringLiteral("T"), QString()).toStdString();
    }
    // The hour 12 with the before-noon marker must come back as hour 0.
    const std::pair<QString, QTime> conhecidos[] = {
        {u"\uC624\uD6C4 3\uC2DC 4\uBD84 5\uCD08"_qs, QTime(15, 4, 5)}, // 오후 3시 4분 5초
        {u"\uC624\uC804 12\uC2DC 4\uBD84 5\uCD08"_qs, QTime(0, 4, 5)}, // 오전 12시 4분 5초
    };
    for (const auto& [texto, hora] : conhecidos) {
        ini.WriteString(QStringLiteral("T"), texto);
        EXPECT_EQ(ini.ReadTime(QStringLiteral("T"), QTime(1, 2, 3)), hora) << texto.toStdString();
    }
}

// --- Bad input --------------------------------------------------------------

TEST_F(Ini, LixoBinarioNaoDerrubaNemTrava)
{
    // A fixed seed makes the same junk on every run, so a failure can be reproduced.
    QRandomGenerator aleatorio(7);
    for (int rodada = 0; rodada < 20; ++rodada) {
        // The upper bound is excluded, so each buffer is 1 to 19999 random bytes.
        QByteArray lixo(int(aleatorio.bounded(1, 20000)), Qt::Uninitialized);
        for (char& c : lixo)
            c = char(aleatorio.bounded(256));
        // Rounds cycle through no mark, the UTF-16 LE mark, the UTF-16 BE mark and the UTF-8 mark,
        // so each decoding path is fed random data.
        if (rodada % 4 == 1)
            lixo.prepend("\xFF\xFE");
        else if (rodada % 4 == 2)
            lixo.prepend("\xFE\xFF");
        else if (rodada % 4 == 3)
            lixo.prepend("\xEF\xBB\xBF");
        const QString arq = Pasta.Gravar(QStringLiteral("lixo.ini"), lixo);
        // The store is built and dropped in both modes; it must not throw, and a hang would stall
        // the test.
        EXPECT_NO_THROW(TIni(arq, true));
        EXPECT_NO_THROW(TIni(arq, false));
    }
}

TEST_F(Ini, LinhasCifradasDanificadasNaoAtrapalhamAsBoas)
{
    // The damaged lines appended are non-base64 text, short base64, padding alone, control bytes,
    // high bytes and a 5000-character line.
    QByteArray bytes = LerBytes(Dado("kor.ini"));
    bytes += "not base64!\r\nQUI\r\n====\r\n\x01\x02\x03\x04\x05\r\n\xC9\xC9\xC9\xC9\r\n";
    bytes += QByteArray(5000, 'A') + "\r\n";
    const TIni ini(Pasta.Gravar(QStringLiteral("kor.ini"), bytes), true);
    const Mapa esperado = EntradasDaFixtura();
    // Each expected key is checked on its own rather than comparing whole maps, since damaged
    // lines may still decode to extra entries.
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
        EXPECT_EQ(ini.Data().value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(Ini, Utf16ComNumeroImparDeBytes)
{
    for (const char* nome : {"kor-utf16le.ini", "kor-utf16be.ini"}) {
        // An odd trailing byte after UTF-16 text must be dropped without losing any entry.
        const TIni ini(Pasta.Gravar(QStringLiteral("impar.ini"), LerBytes(Dado(nome)) + "Q"), true);
        EXPECT_EQ(ini.Data(), EntradasDaFixtura()) << nome;
    }
    // A UTF-16 mark followed by a single byte leaves no whole code unit, so the store is empty.
    EXPECT_TRUE(TIni(Pasta.Gravar(QStringLiteral("um.ini"), "\xFF\xFE"
                                                            "A"),
                     true)
                    .Data()
                    .isEmpty());
    // A line cut in the middle of a code unit loses only that unit.
    QByteArray cortado = LerBytes(Dado("kor-utf16le.ini"));
    // Removing five bytes leaves an odd count and cuts into the last line.
    cortado.chop(5);
    EXPECT_NO_THROW(TIni(Pasta.Gravar(QStringLiteral("cortado.ini"), cortado), true));
}

TEST_F(Ini, ArquivoGrande)
{
    // About 50 MB of enciphered lines of 1,000 characters.
    const QString arq = Pasta.Arquivo(QStringLiteral("grande.ini"));
    {
        // The TCifraLinhas object is built once and enciphers every line with the same passphrase.
        const TCifraLinhas cifra(FraseCifra());
        QFile arquivo(arq);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        const QString valor(990, u'v');
        // Keys run K000000 to K037999, zero-padded to six digits; with '=' and 990 'v's each line
        // has 998 characters before enciphering.
        for (int i = 0; i < 38000; ++i)
            arquivo.write(cifra.Cifrar(QStringLiteral("K%1=").arg(i, 6, 10, QLatin1Char('0')) + valor).toLatin1() +
                          "\r\n");
    }
    ASSERT_GT(QFileInfo(arq).size(), 50'000'000);
    const TIni ini(arq, true);
    EXPECT_EQ(ini.Data().size(), 38000);
    // The last key is checked so that nothing near the end of the file is lost.
    EXPECT_EQ(ini.ReadString(QStringLiteral("K037999"), QString()), QString(990, u'v'));
}

TEST_F(Ini, ArquivoIlegivelPropagaOErroDaPlataforma)
{
    // /proc/self/mem is a regular file whose first page cannot be read,
    // which holds for root too.
    const QString ilegivel = QStringLiteral("/proc/self/mem");
    ASSERT_TRUE(quorvat::ArquivoExiste(ilegivel));
    // The read error surfaces as EArquivo from both constructor modes, from a bare source and from
    // the static reader.
    EXPECT_THROW(TIni(ilegivel, true), EArquivo);
    EXPECT_THROW(TIni(ilegivel, false), EArquivo);
    EXPECT_THROW(TFileIniSource(ilegivel, true), EArquivo);
    EXPECT_THROW(TIni::ReadString(ilegivel, QStringLiteral("K"), QString(), true), EArquivo);
    // The message must name the path; if nothing were thrown this block would pass silently, which
    // the checks above already catch.
    try {
        TIni ini(ilegivel, true);
    } catch (const EArquivo& erro) {
        EXPECT_TRUE(erro.Mensagem().contains(ilegivel)) << erro.what();
    }
}

TEST_F(Ini, SaveQueFalhaMantemOConteudoAnterior)
{
    const QString arq = Pasta.Arquivo(QStringLiteral("kor.ini"));
    QFile::copy(Dado("kor.ini"), arq);
    const QByteArray antes = LerBytes(arq);
    TIni ini(arq, true);
    ini.WriteString(QStringLiteral("GRANDE"), QString(200000, u'x'));

    // A disk that fills up half-way: the process may not write beyond 4 KiB.
    rlimit limite{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limite), 0);
    const rlimit original = limite;
    // The default action of SIGXFSZ ends the process, so it is ignored to make a write past the
    // limit fail as an error instead.
    const auto sinalAnterior = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the original can be put back.
    limite.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    bool falhou = false;
    try {
        // The 200000-character value cannot fit in 4096 bytes, so the write must fail partway.
        ini.Save();
    } catch (const EArquivo&) {
        falhou = true;
    }
    // The limit and signal handler are restored at once so that test output and the later Save are
    // not cut short.
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, sinalAnterior);

    EXPECT_TRUE(falhou);
    EXPECT_EQ(LerBytes(arq), antes);
    // Hidden files are listed too, so a leftover partial or temporary file from the failed Save
    // would show up here.
    EXPECT_EQ(QDir(Pasta.Caminho()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kor.ini")});
    // The map is unchanged: a later Save with room writes it.
    EXPECT_EQ(ini.ReadString(QStringLiteral("GRANDE"), QString()).size(), 200000);
    // With the limit lifted the same map saves in full.
    ini.Save();
    EXPECT_EQ(TIni(arq, true).ReadString(QStringLiteral("GRANDE"), QString()).size(), 200000);
}

TEST_F(Ini, SaveNumaPastaInexistenteLevantaErro)
{
    // The parent folder does not exist; Save must throw and still keep the value in memory.
    TIni ini(Pasta.Arquivo(QStringLiteral("naoexiste/kor.ini")), true);
    ini.WriteString(QStringLiteral("K"), QStringLiteral("V"));
    EXPECT_THROW(ini.Save(), EArquivo);
    EXPECT_EQ(ini.ReadString(QStringLiteral("K"), QString()), QStringLiteral("V"));
}

TEST_F(Ini, SepararEntrada)
{
    QString chave, valor;
    // SepararEntrada splits at the first '=' and refuses an empty key, text without '=', and empty
    // text.
    EXPECT_TRUE(SepararEntrada(QStringLiteral("a=b=c"), chave, valor));
    EXPECT_EQ(chave, QStringLiteral("a"));
    EXPECT_EQ(valor, QStringLiteral("b=c"));
    EXPECT_TRUE(SepararEntrada(QStringLiteral("a="), chave, valor));
    EXPECT_EQ(valor, QString());
    EXPECT_FALSE(SepararEntrada(QStringLiteral("=x"), chave, valor));
    EXPECT_FALSE(SepararEntrada(QStringLiteral("abc"), chave, valor));
    EXPECT_FALSE(SepararEntrada(QString(), chave, valor));
}
