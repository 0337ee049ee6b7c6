// korini set as a careful user tries it: at the same time as another set, on
// a full disk, on links and on other users' files, with the value on
// standard input.
#include "settings/inis.h"
#include "support/configcifra.h"
#include "support/dadosteste.h"
#include "support/discopequeno.h"
#include "support/pastatemp.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kor::inis::TIni;
using quorvat::teste::LerBytes;
using quorvat::teste::TDiscoPequeno;
using quorvat::teste::TPastaTemp;

namespace {

// Runs korini set in harder conditions: several sets at once, the value taken from standard input,
// a full disk, root acting on another user's file, and refused hard links, symbolic links and
// read-only files. Iniciar starts the child without QUORVAT_CIPHER_PHRASE. Before the program
// runs, it can lower the child's file size limit or switch the child to another user, as Como
// says. Esperar collects the exit code and standard error, and Korini calls the two in order.
// Ninguem is used as the owner of the files and as the user of the child in the root-only cases.
constexpr uid_t Ninguem = 65534;

struct Resultado {
    int Codigo = -1;
    QString Erros;
};

// How the child runs: as another user, with a limit on the files it writes.
struct Como {
    // Usuario is passed to both setgid and setuid, so it serves as the group id as well.
    uid_t Usuario = 0;
    bool OutroUsuario = false;
    // A value of -1 leaves the limit unchanged.
    qint64 LimiteArquivo = -1;
};

std::unique_ptr<QProcess> Iniciar(const QStringList& argumentos, const QByteArray& entrada = {}, Como como = {})
{
    auto processo = std::make_unique<QProcess>();
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.remove(QStringLiteral("QUORVAT_CIPHER_PHRASE"));
    processo->setProcessEnvironment(ambiente);
    // The modifier runs in the child after fork and before the program starts, so it changes only
    // korini.
    processo->setChildProcessModifier([como] {
        if (como.LimiteArquivo >= 0) {
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing
            // the process. This lets korini report the failure with exit 1.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limite{};
            ::getrlimit(RLIMIT_FSIZE, &limite);
            // Only the soft limit is lowered, and the hard limit keeps the value read above.
            limite.rlim_cur = static_cast<rlim_t>(como.LimiteArquivo);
            ::setrlimit(RLIMIT_FSIZE, &limite);
        }
        // setgroups and setgid must come before setuid, because once root is given up they would
        // be refused. If any step fails, the child exits with 99 before korini runs.
        if (como.OutroUsuario &&
            (::setgroups(0, nullptr) != 0 || ::setgid(como.Usuario) != 0 || ::setuid(como.Usuario) != 0))
            ::_exit(99);
    });
    processo->start(QStringLiteral(QUORVAT_BIN_DIR "/korini"), argumentos);
    // The result is not checked here. A start that fails shows up as Codigo -1 once Esperar's wait
    // fails.
    processo->waitForStarted(10000);
    processo->write(entrada);
    processo->closeWriteChannel();
    return processo;
}

Resultado Esperar(QProcess& processo)
{
    if (!processo.waitForFinished(60000))
        return {};
    // -2 marks an abnormal exit, such as a signal.
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -2,
            QString::fromUtf8(processo.readAllStandardError())};
}

Resultado Korini(const QStringList& argumentos, const QByteArray& entrada = {}, Como como = {})
{
    const auto processo = Iniciar(argumentos, entrada, como);
    return Esperar(*processo);
}

struct stat Estado(const QString& caminho)
{
    struct stat st { };
    // lstat describes a symbolic link itself rather than its target, so S_ISREG below fails for a
    // .bak that is still a link.
    EXPECT_EQ(::lstat(QFile::encodeName(caminho).constData(), &st), 0) << caminho.toStdString();
    return st;
}

// A plain settings file of about `tamanho` bytes.
QByteArray IniPlano(qsizetype tamanho)
{
    QByteArray bytes;
    // Each line is about 25 bytes; for example, "CHAVE0=valor da chave 0\r\n" is 25 bytes. The
    // loop stops at the first size at or above tamanho, so the result can exceed it by up to one
    // line.
    for (int i = 0; bytes.size() < tamanho; ++i)
        bytes += "CHAVE" + QByteArray::number(i) + "=valor da chave " + QByteArray::number(i) + "\r\n";
    return bytes;
}

class KoriniSet : public quorvat::teste::ComConfigDistribuida {
protected:
    TPastaTemp Pasta;
};

} // namespace

// Several sets started together on the same file: every key lands.
TEST_F(KoriniSet, SetsAoMesmoTempoGravamTodasAsChaves)
{
    const QString arq = Pasta.Gravar(QStringLiteral("kor.ini"), IniPlano(2000));
    // 4 rounds of 6 processes; each round starts all 6 before waiting for any of them.
    constexpr int Rodadas = 4;
    constexpr int Processos = 6;
    for (int rodada = 0; rodada < Rodadas; ++rodada) {
        std::vector<std::unique_ptr<QProcess>> processos;
        for (int i = 0; i < Processos; ++i)
            processos.push_back(Iniciar({QStringLiteral("--plain"), QStringLiteral("set"), arq,
                                         QStringLiteral("R%1P%2").arg(rodada).arg(i), QString::number(i)}));
        for (auto& processo : processos) {
            const Resultado r = Esperar(*processo);
            EXPECT_EQ(r.Codigo, 0) << r.Erros.toStdString();
        }
        // The default "perdida" shows up in the failure message for any key that one set overwrote
        // with another set's result.
        const TIni ini(arq, false);
        for (int i = 0; i < Processos; ++i)
            EXPECT_EQ(ini.ReadString(QStringLiteral("R%1P%2").arg(rodada).arg(i), QStringLiteral("perdida")),
                      QString::number(i))
                << "round " << rodada;
    }
}

// "-" takes the value from standard input, without its final line break.
TEST_F(KoriniSet, ValorDaEntradaPadrao)
{
    const QString arq = Pasta.Gravar(QStringLiteral("kor.ini"), "A=1\r\n");
    struct Caso {
        QByteArray Entrada;
        QString Valor;
    };
    // The cases are: UTF-8 with a space; CR LF stripped; no final break; a lone break giving an
    // empty value; and a literal "-" read from the input.
    const Caso casos[] = {
        {"s3nh@ com espa\xC3\xA7o\n", QString::fromUtf8("s3nh@ com espaço")},
        {"windows\r\n", QStringLiteral("windows")},
        {"sem quebra", QStringLiteral("sem quebra")},
        {"\n", QString()},
        {"-\n", QStringLiteral("-")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Entrada.toStdString());
        const Resultado r = Korini(
            {QStringLiteral("--plain"), QStringLiteral("set"), arq, QStringLiteral("SENHA"), QStringLiteral("-")},
            caso.Entrada);
        ASSERT_EQ(r.Codigo, 0) << r.Erros.toStdString();
        EXPECT_EQ(TIni(arq, false).ReadString(QStringLiteral("SENHA"), QStringLiteral("ausente")), caso.Valor);
    }
    // A plain file holds no line break in a value: refused.
    const QByteArray antes = LerBytes(arq);
    // A value of two lines is refused with 2, and the file keeps its bytes.
    EXPECT_EQ(
        Korini({QStringLiteral("--plain"), QStringLiteral("set"), arq, QStringLiteral("SENHA"), QStringLiteral("-")},
               "duas\nlinhas\n")
            .Codigo,
        2);
    EXPECT_EQ(LerBytes(arq), antes);
}

// A full disk: kor.ini and its .bak stay as they were, exit status 1.
TEST_F(KoriniSet, DiscoCheioNaoEsvaziaOArquivo)
{
    for (const qsizetype tamanho : {qsizetype(1966), qsizetype(16006)}) {
        SCOPED_TRACE(tamanho);
        // A 256 KiB disk is used where it can be mounted.
        TDiscoPequeno disco(256 * 1024);
        const QString arq = disco.Caminho() + QStringLiteral("kor.ini");
        const QByteArray antes = IniPlano(tamanho);
        QFile arquivo(arq);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        ASSERT_EQ(arquivo.write(antes), antes.size());
        arquivo.close();
        Como como;
        // When no disk is mounted, the child's file size limit is set to half the original size,
        // so rewriting the file fails partway.
        if (disco.Montado())
            disco.Encher();
        else
            como.LimiteArquivo = tamanho / 2;
        const Resultado r = Korini(
            {QStringLiteral("--plain"), QStringLiteral("set"), arq, QStringLiteral("NOVA"), QStringLiteral("valor")},
            {}, como);
        EXPECT_EQ(r.Codigo, 1) << r.Erros.toStdString();
        EXPECT_TRUE(r.Erros.contains(arq)) << r.Erros.toStdString();
        EXPECT_TRUE(LerBytes(arq) == antes);
        // The failure leaves no .bak behind.
        EXPECT_FALSE(QFile::exists(arq + QStringLiteral(".bak")));
    }
}

// Run by root on a user's 0600 kor.ini whose .bak is a symlink: the file
// keeps its owner and mode, the .bak gets them too and replaces the link,
// whose target is untouched.
TEST_F(KoriniSet, RootMantemDonoEModoEBakNaoSegueLink)
{
    // Changing the owner and writing as root needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QByteArray antes = "A=1\r\nB=2\r\n";
    const QString arq = Pasta.Gravar(QStringLiteral("kor.ini"), antes);
    // The file belongs to Ninguem with mode 0600, so the test can check that root's set keeps
    // both.
    ASSERT_EQ(::chown(QFile::encodeName(arq).constData(), Ninguem, Ninguem), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(arq).constData(), 0600), 0);
    const QString alvo = Pasta.Gravar(QStringLiteral("importante"), "nao mexer");
    const QString bak = arq + QStringLiteral(".bak");
    // The .bak path starts out as a symbolic link to another file.
    ASSERT_EQ(::symlink(QFile::encodeName(alvo).constData(), QFile::encodeName(bak).constData()), 0);

    const Resultado r =
        Korini({QStringLiteral("--plain"), QStringLiteral("set"), arq, QStringLiteral("B"), QStringLiteral("3")});
    ASSERT_EQ(r.Codigo, 0) << r.Erros.toStdString();
    EXPECT_EQ(LerBytes(arq), QByteArray("A=1\r\nB=3\r\n"));
    EXPECT_EQ(LerBytes(bak), antes);
    EXPECT_EQ(LerBytes(alvo), QByteArray("nao mexer"));
    // After the set, both the file and the .bak are regular files owned by Ninguem with mode 0600.
    // The link was replaced, and its target was not written through.
    for (const QString& caminho : {arq, bak}) {
        const struct stat st = Estado(caminho);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << caminho.toStdString();
        EXPECT_EQ(st.st_uid, Ninguem) << caminho.toStdString();
        EXPECT_EQ(st.st_gid, Ninguem) << caminho.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0600u) << caminho.toStdString();
    }
}

// Refused sets (a file of two names, a symlink, a read-only file for its
// user) change neither the file nor the .bak, and say why.
TEST_F(KoriniSet, RecusaNaoMexeNoArquivoNemNoBak)
{
    const QByteArray antes = "A=1\r\n";
    const QByteArray bakAntes = "A=0\r\n";
    struct Caso {
        const char* Nome;
        // Preparar turns the new kor.ini into the path given to korini: another name, a link, or
        // the file itself after changing its rights.
        std::function<QString(const QString& arq)> Preparar;
        Como Processo;
        QString Motivo;
    };
    const Caso casos[] = {
        {"link físico",
         [&](const QString& arq) {
             // A file is created and removed only to get a free path, because link needs the new
             // name to be absent.
             const QString outro = Pasta.Gravar(QStringLiteral("outro-nome"), {});
             ::unlink(QFile::encodeName(outro).constData());
             EXPECT_EQ(::link(QFile::encodeName(arq).constData(), QFile::encodeName(outro).constData()), 0);
             return outro;
         },
         {},
         QStringLiteral("links físicos")},
        {"link simbólico",
         [&](const QString& arq) {
             const QString link = Pasta.Arquivo(QStringLiteral("link.ini"));
             ::unlink(QFile::encodeName(link).constData());
             EXPECT_EQ(::symlink(QFile::encodeName(arq).constData(), QFile::encodeName(link).constData()), 0);
             return link;
         },
         {},
         QStringLiteral("link simbólico")},
        {"somente leitura",
         [&](const QString& arq) {
             ::chown(QFile::encodeName(arq).constData(), Ninguem, Ninguem);
             ::chmod(QFile::encodeName(arq).constData(), 0444);
             // The same path is used, but owned by Ninguem and read-only, so the child running as
             // Ninguem may not write it.
             return arq;
         },
         {Ninguem, true, -1},
         QStringLiteral("sem permissão")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // Running as another user needs root, so without root that case is skipped.
        if (caso.Processo.OutroUsuario && ::geteuid() != 0)
            continue;
        // kor.ini and its .bak are written again for each case because the previous case removed
        // them at its end.
        const QString arq = Pasta.Gravar(QStringLiteral("kor.ini"), antes);
        const QString bak = Pasta.Gravar(QStringLiteral("kor.ini.bak"), bakAntes);
        const QString usado = caso.Preparar(arq);
        const Resultado r =
            Korini({QStringLiteral("--plain"), QStringLiteral("set"), usado, QStringLiteral("A"), QStringLiteral("2")},
                   {}, caso.Processo);
        EXPECT_EQ(r.Codigo, 1) << r.Erros.toStdString();
        EXPECT_TRUE(r.Erros.contains(caso.Motivo)) << r.Erros.toStdString();
        EXPECT_EQ(LerBytes(arq), antes);
        EXPECT_EQ(LerBytes(bak), bakAntes);
        // No .bak may appear next to a name other than kor.ini.
        EXPECT_FALSE(QFile::exists(usado + QStringLiteral(".bak")) && usado != arq);
        ::unlink(QFile::encodeName(arq).constData());
        ::unlink(QFile::encodeName(bak).constData());
    }
}
