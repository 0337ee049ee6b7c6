// The run log and the undo files tell a shop's tax data: they and their
// folder are for the user alone, and a full disk loses no earlier entry.
#include "atualizacao/desfazer/desfazer.h"
#include "notice/runlog.h"
#include "platform/erro.h"
#include "support/discopequeno.h"
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvat;
using quorvat::teste::TDiscoPequeno;
using quorvat::teste::TPastaTemp;

namespace {

mode_t Modo(const QString& caminho)
{
    struct stat st { };
    EXPECT_EQ(::stat(QFile::encodeName(caminho).constData(), &st), 0) << caminho.toStdString();
    return st.st_mode & 07777;
}

class ModosArquivos : public ::testing::Test {
protected:
    void TearDown() override { DefinirPastaLog({}); }
};

} // namespace

TEST_F(ModosArquivos, LogEDesfazerSoDoUsuario)
{
    TPastaTemp temp;
    const mode_t mascara = ::umask(022);
    const QString pasta = temp.Arquivo(QStringLiteral("estado/quorvat/LogsQuorvat/"));
    DefinirPastaLog(pasta);
    GravarLog(QStringLiteral("primeira"));
    GravarArquivoDuravel(pasta + QStringLiteral("Desfazer-1.csv"), "quorvat-desfazer,1\n");
    ::umask(mascara);
    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_EQ(Modo(pasta + QStringLiteral("Log.txt")), 0600u);
    EXPECT_EQ(Modo(pasta + QStringLiteral("Desfazer-1.csv")), 0600u);

    // A folder an earlier version left open is closed; a log it left keeps
    // its mode, like any file rewritten.
    ASSERT_EQ(::chmod(QFile::encodeName(pasta).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(pasta + QStringLiteral("Log.txt")).constData(), 0640), 0);
    GravarLog(QStringLiteral("segunda"));
    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_EQ(Modo(pasta + QStringLiteral("Log.txt")), 0640u);
}

TEST_F(ModosArquivos, DiscoCheioNaoPerdeOLog)
{
    TDiscoPequeno disco(256 * 1024);
    if (!disco.Montado())
        GTEST_SKIP() << "needs root for a small tmpfs";
    const QString pasta = disco.Caminho() + QStringLiteral("LogsQuorvat/");
    DefinirPastaLog(pasta);
    for (int i = 0; i < 50; ++i)
        GravarLog(QStringLiteral("entrada %1").arg(i));
    QFile log(pasta + QStringLiteral("Log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray antes = log.readAll();
    log.close();
    disco.Encher();
    EXPECT_THROW(GravarLog(QStringLiteral("não cabe")), EArquivo);
    EXPECT_THROW(GravarArquivoDuravel(pasta + QStringLiteral("Desfazer-2.csv"), QByteArray(8192, 'x')), EArquivo);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll() == antes);
    EXPECT_EQ(QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Log.txt")});
}
