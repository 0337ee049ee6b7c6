/*
 * Tests of the run log: GravarLog writes each entry at the top of Log.txt, in the folder set with
 * DefinirPastaLog, stamped by a clock the fixture injects and formatted for the Brazilian
 * Portuguese locale. Before each test the fixture points the folder at a fresh temporary directory
 * and fixes the locale and clock. Afterwards it resets the folder and clock, so no test leaks
 * state into the next one or into the default location. The cases cover creating the folder,
 * newest-first order, keeping an existing file's encoding, failed writes that leave earlier
 * content alone, and how the default folder is chosen.
 */
#include "support/dadosteste.h"
#include "platform/erro.h"
#include "notice/runlog.h"
#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/relogio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvat;

using quorvat::teste::LerBytes;

namespace {

// Writes raw bytes, so a test can plant a file in a chosen encoding, or a plain file where a
// folder belongs. An ASSERT inside a void helper only returns from the helper, so a failed write
// stops here but not the calling test.
void GravarBytes(const QString& caminho, const QByteArray& bytes)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every instant falls on the same date, so only the time varies. The millisecond argument lets a
// test tell exact midnight apart from one millisecond after it.
QDateTime Momento(int h, int m, int s, int ms = 0) { return QDateTime(QDate(2024, 1, 22), QTime(h, m, s, ms)); }

class RunLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory, and every path built below would then
        // point nowhere.
        ASSERT_TRUE(Temp.isValid());
        // The extra "instalado" level does not exist yet, so the first write must create two
        // levels of folders. The trailing slash lets Arquivo() append the file name directly.
        Pasta = Temp.path() + QStringLiteral("/instalado/LogsQuorvat/");
        DefinirPastaLog(Pasta);
        // Fixing the locale makes the stamp dd/MM/yyyy whatever the machine's settings are, which
        // the expected byte strings depend on.
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The lambda captures this and reads Agora_ on each call, so a test changes the stamp of
        // the next entry just by assigning Agora_.
        DefinirRelogio([this] { return Agora_; });
    }
    void TearDown() override
    {
        // Clearing the folder and clock makes later tests, such as the RunLogPasta ones, see the
        // default folder instead of this deleted temporary one.
        DefinirPastaLog({});
        DefinirRelogio({});
    }
    QString Arquivo() const { return Pasta + QStringLiteral("Log.txt"); }

    QTemporaryDir Temp;
    QString Pasta;
    // The default instant 14:48:08 is the one the encoding cases expect in their stamps.
    QDateTime Agora_ = Momento(14, 48, 8);
};

TEST_F(RunLog, FirstEntryCreatesFolderAndAnsiFileWithoutMark)
{
    // Checking first that the parent is absent proves that GravarLog itself created both folder
    // levels.
    ASSERT_FALSE(QDir(Temp.path() + QStringLiteral("/instalado")).exists());
    GravarLog(QStringLiteral("Exception: conexão recusada"));
    // The file is expected with no byte order mark in front, the accented text written one byte
    // per letter, and the stamp, a colon and a space before the text, ending in CR LF.
    EXPECT_EQ(LerBytes(Arquivo()), QByteArray("22/01/2024 14:48:08: Exception: conex\xE3o recusada\r\n"));
}

TEST_F(RunLog, LaterEntriesStandAboveEarlierOnes)
{
    struct Entrada {
        QDateTime Quando;
        const char* Texto;
    };
    // The entries are written in this order, and the expected file lists them reversed because
    // each new one goes on top. The midnight entry gets the date alone, while 00:00:00.001 still
    // prints 00:00:00 since milliseconds are not shown. The last text already ends in CR LF, and
    // the log adds its own, which yields the empty "\r\n" line in the expected output.
    const Entrada entradas[] = {
        {Momento(9, 0, 1), "primeira"},
        {Momento(0, 0, 0), "meia-noite"}, // exact midnight: the date alone
        {Momento(0, 0, 0, 1), "logo depois"},
        {Momento(23, 59, 59), "Response-Code: 404 | Response-Content: linha\r\n"},
    };
    for (const auto& e : entradas) {
        // The clock must be moved before each write, because GravarLog reads it when the entry is
        // stamped.
        Agora_ = e.Quando;
        GravarLog(QString::fromUtf8(e.Texto));
    }
    EXPECT_EQ(LerBytes(Arquivo()), QByteArray("22/01/2024 23:59:59: Response-Code: 404 | Response-Content: linha\r\n"
                                              "\r\n"
                                              "22/01/2024 00:00:00: logo depois\r\n"
                                              "22/01/2024: meia-noite\r\n"
                                              "22/01/2024 09:00:01: primeira\r\n"));
}

// Antes is what a planted file holds before the write, and Depois is the whole file expected after
// one entry goes on top of it.
struct CasoCodificacao {
    const char* Nome;
    QByteArray Antes;
    QByteArray Depois;
};

// Without this, gtest would print the raw bytes of each parameter in test names and failure
// messages; with it, only the case name is printed.
void PrintTo(const CasoCodificacao& caso, std::ostream* os) { *os << caso.Nome; }

// Inheriting RunLog gives each encoding case the same temporary folder, locale and clock.
class RunLogCodificacao : public RunLog, public ::testing::WithParamInterface<CasoCodificacao> { };

TEST_P(RunLogCodificacao, ExistingFileKeepsItsEncoding)
{
    // GravarBytes does not create folders, so the log folder must exist before the file can be
    // planted.
    QDir().mkpath(Pasta);
    GravarBytes(Arquivo(), GetParam().Antes);
    GravarLog(QStringLiteral("ação"));
    EXPECT_EQ(LerBytes(Arquivo()), GetParam().Depois);
}

// Entry "ação" over an older line "é" (with a lone LF, which becomes CR LF).
INSTANTIATE_TEST_SUITE_P(Casos, RunLogCodificacao,
                         ::testing::Values(CasoCodificacao{"Ansi", QByteArray("\xE9\n"),
                                                           QByteArray("22/01/2024 14:48:08: a\xE7\xE3o\r\n\xE9\r\n")},
                                           CasoCodificacao{
                                               "Utf8", QByteArray("\xEF\xBB\xBF\xC3\xA9\n"),
                                               QByteArray("\xEF\xBB\xBF"
                                                          "22/01/2024 14:48:08: a\xC3\xA7\xC3\xA3o\r\n\xC3\xA9\r\n")},
                                           CasoCodificacao{"Utf16LE", QByteArray("\xFF\xFE\xE9\x00\n\x00", 6),
                                                           QByteArray("\xFF\xFE"
                                                                      "2\0"
                                                                      "2\0"
                                                                      "/\0"
                                                                      "0\0"
                                                                      "1\0"
                                                                      "/\0"
                                                                      "2\0"
                                                                      "0\0"
                                                                      "2\0"
                                                                      "4\0"
                                                                      " \0"
                                                                      "1\0"
                                                                      "4\0"
                                                                      ":\0"
                                                                      "4\0"
                                                                      "8\0"
                                                                      ":\0"
                                                                      "0\0"
                                                                      "8\0"
                                                                      ":\0"
                                                                      " \0"
                                                                      "a\0"
                                                                      "\xE7\0"
                                                                      "\xE3\0"
                                                                      "o\0"
                                                                      "\r\0"
                                                                      "\n\0"
                                                                      "\xE9\0"
                                                                      "\r\0"
                                                                      "\n\0",
                                                                      2 + 2 * 30)},
                                           CasoCodificacao{"Utf16BE", QByteArray("\xFE\xFF\x00\xE9\x00\n", 6),
                                                           QByteArray("\xFE\xFF"
                                                                      "\0"
                                                                      "2"
                                                                      "\0"
                                                                      "2"
                                                                      "\0"
                                                                      "/"
                                                                      "\0"
                                                                      "0"
                                                                      "\0"
                                                                      "1"
                                                                      "\0"
                                                                      "/"
                                                                      "\0"
                                                                      "2"
                                                                      "\0"
                                                                      "0"
                                                                      "\0"
                                                                      "2"
                                                                      "\0"
                                                                      "4"
                                                                      "\0"
                                                                      " "
                                                                      "\0"
                                                                      "1"
                                                                      "\0"
                                                                      "4"
                                                                      "\0"
                                                                      ":"
                                                                      "\0"
                                                                      "4"
                                                                      "\0"
                                                                      "8"
                                                                      "\0"
                                                                      ":"
                                                                      "\0"
                                                                      "0"
                                                                      "\0"
                                                                      "8"
                                                                      "\0"
                                                                      ":"
                                                                      "\0"
                                                                      " "
                                                                      "\0"
                                                                      "a"
                                                                      "\0"
                                                                      "\xE7"
                                                                      "\0"
                                                                      "\xE3"
                                                                      "\0"
                                                                      "o"
                                                                      "\0"
                                                                      "\r"
                                                                      "\0"
                                                                      "\n"
                                                                      "\0"
                                                                      "\xE9"
                                                                      "\0"
                                                                      "\r"
                                                                      "\0"
                                                                      "\n",
                                                                      2 + 2 * 30)}),
                         [](const auto& info) { return std::string(info.param.Nome); });

// Tests run as root, so file permissions cannot block the write. Each block is made instead by
// putting a file where a folder is needed, or a folder where the file is needed.
TEST_F(RunLog, UnwritableLogRaisesAndKeepsWhatWasThere)
{
    // Tests run as root, so permissions cannot block the write: a regular
    // file where the folder should be, or a folder where the file should be.
    const QString bloqueio = Temp.path() + QStringLiteral("/instalado");
    // A regular file named "instalado" stands where the log's parent folder must go, so the folder
    // cannot be created.
    GravarBytes(bloqueio, "nao e pasta");
    EXPECT_THROW(GravarLog(QStringLiteral("x")), EArquivo);
    // The failed write must not have replaced or altered the blocking file.
    EXPECT_EQ(LerBytes(bloqueio), QByteArray("nao e pasta"));

    QFile::remove(bloqueio);
    // mkpath on the file's own path makes a folder named Log.txt, so the log file cannot be opened
    // for writing.
    QDir().mkpath(Arquivo());
    EXPECT_THROW(GravarLog(QStringLiteral("x")), EArquivo);
    // The folder is still in place after the failure, so the log did not delete it to make room.
    EXPECT_TRUE(QDir(Arquivo()).exists());
}

TEST(RunLogPasta, DefaultsToLogsQuorvatBesideTheExecutable)
{
    // Clearing the override makes PastaLog compute the default. It lands beside the executable
    // only because the test programs' folder is writable.
    DefinirPastaLog({});
    // The test programs' folder is writable.
    EXPECT_EQ(PastaLog(), PastaExecutavel() + QStringLiteral("LogsQuorvat/"));
}

// Installed where a normal user cannot write, the log goes to the user's
// state folder.
TEST(RunLogPasta, FallsBackToTheUsersStateFolder)
{
    // The second argument says whether the executable's folder can be written, the third is a
    // state-folder setting, and the last is the home folder.
    const QString exe = QStringLiteral("/usr/bin/");
    const QString home = QStringLiteral("/home/ana");
    // Writable: the log folder goes right under the executable's folder, whatever the other two
    // arguments are.
    EXPECT_EQ(EscolherPastaLog(exe, true, QString(), home), QStringLiteral("/usr/bin/LogsQuorvat/"));
    // Not writable, with no state folder given: home + "/.local/state/", then the program's
    // subfolder and the log folder.
    EXPECT_EQ(EscolherPastaLog(exe, false, QString(), home),
              QStringLiteral("/home/ana/.local/state/quorvat/LogsQuorvat/"));
    // An absolute state folder is used as the base in place of the home-derived one.
    EXPECT_EQ(EscolherPastaLog(exe, false, QStringLiteral("/var/estado"), home),
              QStringLiteral("/var/estado/quorvat/LogsQuorvat/"));
    // A relative state folder is treated as unset, so the result falls back to the path under the
    // home folder.
    EXPECT_EQ(EscolherPastaLog(exe, false, QStringLiteral("relativo"), home),
              QStringLiteral("/home/ana/.local/state/quorvat/LogsQuorvat/"));
}

} // namespace
