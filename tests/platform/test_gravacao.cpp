// The durable write, tried on real files: a full disk, symlinks, hard links,
// other users' files.
#include "platform/erro.h"
#include "platform/gravacao.h"
#include "support/discopequeno.h"
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvat;
using quorvat::teste::TDiscoPequeno;
using quorvat::teste::TPastaTemp;

namespace {

// Every name in the folder, hidden ones (the temporary files) included.
QStringList Nomes(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat Estado(const QString& caminho)
{
    struct stat st { };
    EXPECT_EQ(::lstat(QFile::encodeName(caminho).constData(), &st), 0) << caminho.toStdString();
    return st;
}

QByteArray Conteudo(qsizetype tamanho, char semente)
{
    QByteArray bytes(tamanho, Qt::Uninitialized);
    for (qsizetype i = 0; i < tamanho; ++i)
        bytes[i] = static_cast<char>(semente + i % 23);
    return bytes;
}

// Runs the write in a child process that became `uid`, reporting whether it
// raised EArquivo (1), succeeded (0) or went wrong otherwise (2).
int GravarComo(uid_t uid, gid_t gid, const QString& caminho, const QByteArray& bytes)
{
    const pid_t filho = ::fork();
    if (filho == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        try {
            GravarArquivo(caminho, bytes);
            ::_exit(0);
        } catch (const EArquivo&) {
            ::_exit(1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(filho, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr uid_t Ninguem = 65534;

} // namespace

// A full disk: smaller and larger than any write buffer, replacing a file or
// making a new one, the target ends as it was and the error is raised.
TEST(GravacaoDuravel, DiscoCheioDeixaOArquivoComoEstava)
{
    for (const qsizetype tamanho : {qsizetype(1966), qsizetype(16006), qsizetype(300000)}) {
        SCOPED_TRACE(tamanho);
        TDiscoPequeno disco(1024 * 1024);
        const QString alvo = disco.Caminho() + QStringLiteral("kor.ini");
        const QByteArray antes = Conteudo(tamanho, 'a');
        GravarArquivo(alvo, antes);
        if (disco.Montado())
            disco.Encher();
        else
            teste::LimitarTamanho(tamanho / 2);
        EXPECT_THROW(GravarArquivo(alvo, Conteudo(tamanho + 1, 'b')), EArquivo);
        EXPECT_THROW(GravarArquivo(disco.Caminho() + QStringLiteral("novo.ini"), Conteudo(tamanho, 'c')), EArquivo);
        teste::LimitarTamanho(-1);
        QFile lido(alvo);
        ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
        EXPECT_TRUE(lido.readAll() == antes);
        QStringList esperados{QStringLiteral("kor.ini")};
        if (disco.Montado())
            esperados.prepend(QStringLiteral("enchimento"));
        EXPECT_EQ(Nomes(disco.Caminho()), esperados);
    }
}

TEST(GravacaoDuravel, SubstituidoMantemDonoGrupoEModo)
{
    TPastaTemp pasta;
    const QString alvo = pasta.Gravar(QStringLiteral("kor.ini"), "antes");
    ASSERT_EQ(::chmod(QFile::encodeName(alvo).constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(alvo).constData(), Ninguem, Ninguem), 0);
    }
    GravarArquivo(alvo, "depois");
    const struct stat st = Estado(alvo);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, Ninguem);
        EXPECT_EQ(st.st_gid, Ninguem);
    }
    EXPECT_EQ(pasta.Ler(QStringLiteral("kor.ini")), QByteArray("depois"));

    // A new file gets the mode asked for, less the umask.
    const mode_t mascara = ::umask(022);
    GravarArquivo(pasta.Arquivo(QStringLiteral("privado")), "x", TOpcoesGravacao{.ModoNovo = 0600, .Copia = {}});
    GravarArquivo(pasta.Arquivo(QStringLiteral("comum")), "x");
    ::umask(mascara);
    EXPECT_EQ(Estado(pasta.Arquivo(QStringLiteral("privado"))).st_mode & 07777, 0600u);
    EXPECT_EQ(Estado(pasta.Arquivo(QStringLiteral("comum"))).st_mode & 07777, 0644u);
}

// A symlink, a file of several names or a folder at the path: refused, and
// neither the link's target nor the other name changes.
TEST(GravacaoDuravel, RecusaLinkSimbolicoLinkFisicoEPasta)
{
    TPastaTemp pasta;
    const QString outro = pasta.Gravar(QStringLiteral("outro"), "do outro");
    const QString link = pasta.Arquivo(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(outro).constData(), QFile::encodeName(link).constData()), 0);
    const QString fisico = pasta.Arquivo(QStringLiteral("fisico"));
    ASSERT_EQ(::link(QFile::encodeName(outro).constData(), QFile::encodeName(fisico).constData()), 0);
    QDir().mkpath(pasta.Arquivo(QStringLiteral("pasta")));

    for (const QString& nome : {QStringLiteral("link"), QStringLiteral("fisico"), QStringLiteral("pasta")}) {
        SCOPED_TRACE(nome.toStdString());
        try {
            GravarArquivo(pasta.Arquivo(nome), "novo");
            ADD_FAILURE() << "written";
        } catch (const EArquivo& e) {
            EXPECT_TRUE(e.Mensagem().contains(pasta.Arquivo(nome))) << e.what();
            EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("Nada foi alterado"))) << e.what();
        }
    }
    EXPECT_EQ(pasta.Ler(QStringLiteral("outro")), QByteArray("do outro"));
    EXPECT_TRUE(S_ISLNK(Estado(link).st_mode));
    EXPECT_EQ(Estado(outro).st_nlink, 2u);
    EXPECT_EQ(Nomes(pasta.Caminho()), (QStringList{QStringLiteral("fisico"), QStringLiteral("link"),
                                                   QStringLiteral("outro"), QStringLiteral("pasta")}));
}

// A copy (a .bak) replaces a symlink or a hard link at its name, never the
// file behind it, and takes the owner and mode given.
TEST(GravacaoDuravel, CopiaSubstituiLinkSemSegui_lo)
{
    TPastaTemp pasta;
    const QString alheio = pasta.Gravar(QStringLiteral("alheio"), "importante");
    const QString bak = pasta.Arquivo(QStringLiteral("kor.ini.bak"));
    ASSERT_EQ(::symlink(QFile::encodeName(alheio).constData(), QFile::encodeName(bak).constData()), 0);
    const TDonoModo atributos{::geteuid(), ::getegid(), 0600};
    GravarArquivo(bak, "copia", TOpcoesGravacao{.ModoNovo = 0600, .Copia = atributos});
    EXPECT_EQ(pasta.Ler(QStringLiteral("alheio")), QByteArray("importante"));
    const struct stat st = Estado(bak);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(pasta.Ler(QStringLiteral("kor.ini.bak")), QByteArray("copia"));

    ::unlink(QFile::encodeName(bak).constData());
    ASSERT_EQ(::link(QFile::encodeName(alheio).constData(), QFile::encodeName(bak).constData()), 0);
    GravarArquivo(bak, "copia 2", TOpcoesGravacao{.ModoNovo = 0600, .Copia = atributos});
    EXPECT_EQ(pasta.Ler(QStringLiteral("alheio")), QByteArray("importante"));
    EXPECT_EQ(Estado(alheio).st_nlink, 1u);
}

// Another user may not take over a file by rewriting it in a folder both can
// write, nor change a read-only one: refused, the file as it was.
TEST(GravacaoDuravel, OutroUsuarioNaoTomaOArquivo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TPastaTemp pasta; // writable by everyone
    const QString deRoot = pasta.Gravar(QStringLiteral("deroot.ini"), "de root");
    ASSERT_EQ(::chmod(QFile::encodeName(deRoot).constData(), 0666), 0);
    const QString soLeitura = pasta.Gravar(QStringLiteral("leitura.ini"), "so leitura");
    ASSERT_EQ(::chown(QFile::encodeName(soLeitura).constData(), Ninguem, Ninguem), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(soLeitura).constData(), 0444), 0);
    const QString proprio = pasta.Gravar(QStringLiteral("proprio.ini"), "proprio");
    ASSERT_EQ(::chown(QFile::encodeName(proprio).constData(), Ninguem, Ninguem), 0);

    EXPECT_EQ(GravarComo(Ninguem, Ninguem, deRoot, "tomado"), 1);
    EXPECT_EQ(GravarComo(Ninguem, Ninguem, soLeitura, "mudado"), 1);
    EXPECT_EQ(GravarComo(Ninguem, Ninguem, proprio, "mudado"), 0);
    EXPECT_EQ(pasta.Ler(QStringLiteral("deroot.ini")), QByteArray("de root"));
    EXPECT_EQ(Estado(deRoot).st_uid, 0u);
    EXPECT_EQ(pasta.Ler(QStringLiteral("leitura.ini")), QByteArray("so leitura"));
    EXPECT_EQ(pasta.Ler(QStringLiteral("proprio.ini")), QByteArray("mudado"));
    EXPECT_EQ(Nomes(pasta.Caminho()).size(), 3);
}

// Written in parts and dropped (a cancelled PDF): nothing changes.
TEST(GravacaoDuravel, CanceladaOuAbandonadaNaoMudaNada)
{
    TPastaTemp pasta;
    const QString alvo = pasta.Gravar(QStringLiteral("relatorio.pdf"), "antigo");
    {
        TGravacaoArquivo gravacao(alvo);
        gravacao.Escrever(Conteudo(100000, 'p'));
        gravacao.Cancelar();
        EXPECT_THROW(gravacao.Escrever("x", 1), EArquivo);
    }
    {
        TGravacaoArquivo gravacao(alvo);
        gravacao.Escrever("meio");
    }
    EXPECT_EQ(pasta.Ler(QStringLiteral("relatorio.pdf")), QByteArray("antigo"));
    EXPECT_EQ(Nomes(pasta.Caminho()), QStringList{QStringLiteral("relatorio.pdf")});
}

TEST(GravacaoDuravel, PastaPrivadaSoDoUsuario)
{
    TPastaTemp pasta;
    const QString nova = pasta.Arquivo(QStringLiteral("estado/quorvat/LogsQuorvat"));
    CriarPastaPrivada(nova);
    EXPECT_EQ(Estado(nova).st_mode & 07777, 0700u);
    // One left open by an earlier version is closed.
    const QString antiga = pasta.Arquivo(QStringLiteral("antiga"));
    ASSERT_EQ(::mkdir(QFile::encodeName(antiga).constData(), 0755), 0);
    CriarPastaPrivada(antiga + QLatin1Char('/'));
    EXPECT_EQ(Estado(antiga).st_mode & 07777, 0700u);
    pasta.Gravar(QStringLiteral("arquivo"), "x");
    EXPECT_THROW(CriarPastaPrivada(pasta.Arquivo(QStringLiteral("arquivo"))), EArquivo);
}
