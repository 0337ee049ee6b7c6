// quorvat.conf holds the database password: a file this user may not read
// says who may, and a password in a file others may read is reported once.
#include "platform/configprograma.h"
#include "platform/erro.h"
#include "support/pastatemp.h"

#include <QFile>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvat;
using quorvat::teste::TPastaTemp;

namespace {

class ConfigSenha : public ::testing::Test {
protected:
    // Resets the config path each test sets, so later tests do not inherit a path that points into
    // this test's temporary folder.
    void TearDown() override { DefinirArquivoConfig({}); }
    TPastaTemp Pasta;
};

// Writes a file holding one secret key and one ordinary key, then applies the mode; a failed chmod
// is only recorded as a failure, so the path is still returned.
QString Gravar(const TPastaTemp& pasta, const QString& nome, mode_t modo)
{
    const QString caminho = pasta.Gravar(nome, "QUORVAT_FB_PASSWORD=segredo\nQUORVAT_FB_USER=sysdba\n");
    EXPECT_EQ(::chmod(QFile::encodeName(caminho).constData(), modo), 0);
    return caminho;
}

} // namespace

TEST_F(ConfigSenha, SenhaEmArquivoQueOutrosLeemAvisaUmaVez)
{
    struct Caso {
        const char* Nome;
        mode_t Modo;
        bool Aviso;
    };
    // Modes that let the group or others read (0644, 0640) must warn; owner-only modes (0600,
    // 0400) must not.
    const Caso casos[] = {{"quorvat-644.conf", 0644, true},
                          {"quorvat-640.conf", 0640, true},
                          {"quorvat-600.conf", 0600, false},
                          {"quorvat-400.conf", 0400, false}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        const QString arquivo = Gravar(Pasta, QString::fromLatin1(caso.Nome), caso.Modo);
        DefinirArquivoConfig(arquivo);
        // Drains any warnings already queued, so the checks below see only what the following
        // reads raise.
        AvisosConfig();
        EXPECT_EQ(ValorConfig(QStringLiteral("QUORVAT_FB_USER")), QStringLiteral("sysdba"));
        // Reading a non-secret key raises no warning, even when others can read the file.
        EXPECT_TRUE(AvisosConfig().isEmpty()) << "not a secret";
        EXPECT_EQ(ValorConfig(QStringLiteral("QUORVAT_FB_PASSWORD")), QStringLiteral("segredo"));
        const QStringList avisos = AvisosConfig();
        if (!caso.Aviso) {
            EXPECT_TRUE(avisos.isEmpty());
            continue;
        }
        ASSERT_EQ(avisos.size(), 1);
        EXPECT_TRUE(avisos.first().contains(QStringLiteral("chmod 600 \"%1\"").arg(arquivo)))
            << avisos.first().toStdString();
        // Reading the password a second time must not queue the same warning again.
        ValorConfig(QStringLiteral("QUORVAT_FB_PASSWORD"));
        EXPECT_TRUE(AvisosConfig().isEmpty()) << "once";
    }
}

// A user outside the file's group is told the file, the group and the
// command that lets them in.
TEST_F(ConfigSenha, ArquivoIlegivelNomeiaOGrupo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString arquivo = Gravar(Pasta, QStringLiteral("quorvat.conf"), 0640);
    // The test relies on gid 1 existing and the child, once it becomes 65534, not belonging to it.
    const gid_t grupo = 1; // daemon: a group the test user is not in
    ASSERT_EQ(::chown(QFile::encodeName(arquivo).constData(), 0, grupo), 0);
    const group* g = ::getgrgid(grupo);
    ASSERT_NE(g, nullptr);
    const QString nomeGrupo = QString::fromLocal8Bit(g->gr_name);
    DefinirArquivoConfig(arquivo);

    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    // Child exit codes: 2 if dropping privileges failed, 0 if the read succeeded, 1 after writing
    // the EConfiguracao message, 3 if that write failed; the parent expects exactly 1.
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        // Supplementary groups and gid are dropped before the uid, because after setuid the
        // process can no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        try {
            ValorConfig(QStringLiteral("QUORVAT_FB_PASSWORD"));
            ::_exit(0);
        } catch (const EConfiguracao& e) {
            const QByteArray texto = e.Mensagem().toUtf8();
            if (::write(canal[1], texto.constData(), static_cast<size_t>(texto.size())) < 0)
                ::_exit(3);
            ::_exit(1);
        }
    }
    ::close(canal[1]);
    QByteArray texto;
    char bloco[1024];
    // This loop reaches end-of-file only because the parent closed its own write end above;
    // otherwise read would block after the child exits.
    for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;)
        texto.append(bloco, n);
    ::close(canal[0]);
    int status = 0;
    ::waitpid(filho, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const QString mensagem = QString::fromUtf8(texto);
    EXPECT_TRUE(mensagem.contains(QStringLiteral("\"%1\"").arg(arquivo))) << texto.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("grupo %1").arg(nomeGrupo))) << texto.toStdString();
    // The message must also offer the command that adds the user nobody to that group.
    EXPECT_TRUE(mensagem.contains(QStringLiteral("sudo adduser nobody %1").arg(nomeGrupo))) << texto.toStdString();
}
