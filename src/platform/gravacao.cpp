/*
 * Writes a file through a temporary sibling. The constructor checks what lies at the target and
 * creates the temporary, Escrever appends to it, and Concluir gives it the kept owner and mode,
 * flushes it, renames it over the target and flushes the folder. The descriptor and the
 * temporary's name are the state these calls share: a descriptor of -1 marks a write that has
 * ended, and an empty name means there is nothing left to remove. Cancelar, Falhar and the
 * destructor all clean up through that state. CriarPastaPrivada makes a folder that only its owner
 * may enter.
 */
#include "platform/gravacao.h"

#include "platform/contas.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvat {
namespace {

QString Sistema(int codigo) { return QString::fromLocal8Bit(std::strerror(codigo)); }

// When the account database lacks the number, the message shows the number itself.
QString Usuario(uid_t uid) { return NomeUsuario(uid).value_or(QString::number(uid)); }

QString Grupo(gid_t gid) { return NomeGrupo(gid).value_or(QString::number(gid)); }

// True when the effective group or any supplementary group is gid; the first getgroups call, with
// size 0, only asks how many groups there are.
bool MembroDoGrupo(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> grupos(static_cast<std::size_t>(n));
    // The loop uses what this call returned: -1 on error skips it.
    const int lidos = ::getgroups(n, grupos.data());
    for (int i = 0; i < lidos; ++i)
        if (grupos[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

// Whether this process may give a file of its own this owner and group.
bool PodeAtribuir(const TDonoModo& atributos)
{
    // Root may give any owner; another user may only keep itself as owner, with a group it belongs
    // to, as chown allows.
    if (::geteuid() == 0)
        return true;
    return atributos.Dono == ::geteuid() && MembroDoGrupo(atributos.Grupo);
}

void Recusar(const QString& caminho, const QString& motivo)
{
    throw EArquivo(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nada foi alterado.").arg(caminho, motivo));
}

// What the file at the path must keep, or nothing when there is none.
std::optional<TDonoModo> AtributosMantidos(const QString& caminho, const QByteArray& local)
{
    // lstat sees a symlink at the path as itself, not as its target.
    struct stat st { };
    if (::lstat(local.constData(), &st) != 0) {
        // No file at the path: the write makes a new file and has nothing to keep.
        if (errno == ENOENT)
            return std::nullopt;
        Recusar(caminho, Sistema(errno));
    }
    if (S_ISLNK(st.st_mode))
        Recusar(caminho, QStringLiteral("é um link simbólico, que não é seguido nem substituído"));
    if (!S_ISREG(st.st_mode))
        Recusar(caminho, QStringLiteral("não é um arquivo comum"));
    // For example, st_nlink 2 means another name shares this file; after the rename, that name
    // would still hold the old contents.
    if (st.st_nlink > 1)
        Recusar(caminho, QStringLiteral("o arquivo tem %1 nomes (links físicos), que a gravação separaria; faça dele "
                                        "um arquivo de um só nome (cp, depois mv) e tente de novo")
                             .arg(st.st_nlink));
    // AT_EACCESS checks with the effective ids, the same ones that open and rename use.
    if (::faccessat(AT_FDCWD, local.constData(), W_OK, AT_EACCESS) != 0)
        Recusar(caminho, errno == EACCES ? QStringLiteral("sem permissão para alterá-lo") : Sistema(errno));
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
    const TDonoModo atributos{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
    if (!PodeAtribuir(atributos))
        Recusar(caminho, QStringLiteral("ele pertence a %1 (grupo %2) e, gravado por %3, passaria a ser deste "
                                        "usuário; grave-o como %1 ou como root")
                             .arg(Usuario(atributos.Dono), Grupo(atributos.Grupo), Usuario(::geteuid())));
    return atributos;
}

} // namespace

TGravacaoArquivo::TGravacaoArquivo(const QString& caminho, const TOpcoesGravacao& opcoes) : FCaminho(caminho)
{
    const QByteArray local = QFile::encodeName(caminho);
    mode_t modoCriacao = opcoes.ModoNovo;
    if (opcoes.Copia) {
        struct stat st { };
        // Only a folder stops a copy; anything else at the path is replaced by the rename.
        if (::lstat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            Recusar(caminho, QStringLiteral("é uma pasta"));
        if (!PodeAtribuir(*opcoes.Copia))
            Recusar(caminho, QStringLiteral("a cópia seria de %1 (grupo %2), o que %3 não pode definir")
                                 .arg(Usuario(opcoes.Copia->Dono), Grupo(opcoes.Copia->Grupo), Usuario(::geteuid())));
        FAtributos = opcoes.Copia;
        // The temporary stays 0600 until Concluir gives it the copy's mode.
        modoCriacao = 0600;
    } else if ((FAtributos = AtributosMantidos(caminho, local))) {
        // Nobody but this process reads the new contents before they get
        // the old file's owner and mode.
        modoCriacao = 0600;
    }

    const QFileInfo info(caminho);
    // For /srv/a/kor.ini the temporary is /srv/a/.kor.ini.<random base-36>.tmp; keeping it in the
    // same folder keeps it on the same file system as the target, which rename needs.
    const QString prefixo = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".");
    // O_EXCL: a name that exists, a symlink included, is never opened.
    for (int tentativa = 0; tentativa < 100 && FDescritor < 0; ++tentativa) {
        FTemporario = QFile::encodeName(prefixo + QString::number(QRandomGenerator::system()->generate64(), 36) +
                                        QStringLiteral(".tmp"));
        FDescritor = ::open(FTemporario.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modoCriacao);
        // Only a name that already exists leads to another random name, up to 100 tries; any other
        // error stops at once.
        if (FDescritor < 0 && errno != EEXIST)
            break;
    }
    if (FDescritor < 0) {
        // errno is saved first, since the calls that follow may change it.
        const int codigo = errno;
        FTemporario.clear();
        Recusar(caminho, Sistema(codigo));
    }
}

TGravacaoArquivo::~TGravacaoArquivo() { Cancelar(); }

void TGravacaoArquivo::Cancelar()
{
    // After this, both fields mark nothing to close or remove, so a second Cancelar, or the
    // destructor after Concluir, does nothing.
    if (FDescritor >= 0)
        ::close(FDescritor);
    FDescritor = -1;
    if (!FTemporario.isEmpty())
        ::unlink(FTemporario.constData());
    FTemporario.clear();
}

void TGravacaoArquivo::Falhar(const QString& motivo)
{
    // The temporary is removed before the throw, whenever the object itself is destroyed.
    Cancelar();
    throw EArquivo(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. O arquivo ficou como estava.")
                       .arg(FCaminho, motivo));
}

void TGravacaoArquivo::Escrever(const char* dados, qsizetype tamanho)
{
    if (FDescritor < 0)
        throw EArquivo(QStringLiteral("A gravação do arquivo \"%1\" já terminou.").arg(FCaminho));
    qsizetype feito = 0;
    while (feito < tamanho) {
        // write may take only part of the buffer: the loop goes on from feito, and a call
        // interrupted by a signal is tried again.
        const ssize_t n = ::write(FDescritor, dados + feito, static_cast<size_t>(tamanho - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Falhar(Sistema(errno));
        // A write of zero bytes with data left counts as a full disk, so the loop cannot spin
        // forever.
        if (n == 0)
            Falhar(Sistema(ENOSPC));
        feito += n;
    }
}

void TGravacaoArquivo::Concluir()
{
    if (FDescritor < 0)
        throw EArquivo(QStringLiteral("A gravação do arquivo \"%1\" já terminou.").arg(FCaminho));
    if (FAtributos) {
        // The owner first: changing it clears the set-id bits of the mode.
        struct stat st { };
        if (::fstat(FDescritor, &st) != 0)
            Falhar(Sistema(errno));
        // fchown runs only when the owner or group differs, so a writer who keeps its own file
        // makes no call.
        if ((st.st_uid != FAtributos->Dono || st.st_gid != FAtributos->Grupo) &&
            ::fchown(FDescritor, FAtributos->Dono, FAtributos->Grupo) != 0)
            Falhar(QStringLiteral("não foi possível manter seu dono e grupo (%1)").arg(Sistema(errno)));
        // A file system without modes (a Windows share) may refuse the call
        // while showing the same mode anyway: only a different one counts.
        if (::fchmod(FDescritor, FAtributos->Modo) != 0) {
            const int codigo = errno;
            struct stat novo { };
            if (::fstat(FDescritor, &novo) != 0 || (novo.st_mode & 07777) != FAtributos->Modo)
                Falhar(QStringLiteral("não foi possível manter suas permissões (%1)").arg(Sistema(codigo)));
        }
    }
    // The data reaches the disk before the target's name can point to it.
    if (::fsync(FDescritor) != 0)
        Falhar(Sistema(errno));
    // The descriptor is marked closed before close, so Cancelar never closes it twice after a
    // failing close, yet still removes the temporary.
    const int descritor = FDescritor;
    FDescritor = -1;
    // A failed close may report a write the disk refused late (NFS, quotas).
    if (::close(descritor) != 0)
        Falhar(Sistema(errno));
    // rename replaces the target in one step: a reader finds either the old file or the new one.
    if (::rename(FTemporario.constData(), QFile::encodeName(FCaminho).constData()) != 0)
        Falhar(Sistema(errno));
    // The temporary's name is now the target's, so Cancelar must not remove it.
    FTemporario.clear();

    // The rename itself reaches the disk only with its folder.
    const QByteArray pasta = QFile::encodeName(QFileInfo(FCaminho).absolutePath());
    const int dir = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // codigo holds the errno of whichever step failed, open or fsync, and 0 when both succeed.
    const int codigo = dir < 0 || ::fsync(dir) != 0 ? errno : 0;
    if (dir >= 0)
        ::close(dir);
    // This failure comes after the rename, so the new contents are already in place and nothing is
    // removed.
    if (codigo != 0)
        throw EArquivo(QStringLiteral("O arquivo \"%1\" foi gravado, mas sua pasta não pôde ser gravada em disco (%2): "
                                      "uma queda de energia agora pode desfazer a gravação.")
                           .arg(FCaminho, Sistema(codigo)));
}

void GravarArquivo(const QString& caminho, const QByteArray& bytes, const TOpcoesGravacao& opcoes)
{
    // If Escrever or Concluir throws, the destructor's Cancelar removes the temporary.
    TGravacaoArquivo gravacao(caminho, opcoes);
    gravacao.Escrever(bytes);
    gravacao.Concluir();
}

void CriarPastaPrivada(const QString& pasta)
{
    // cleanPath of the absolute path removes "." and ".." parts and any final slash, so the last
    // folder has its own name.
    const QString limpa = QDir::cleanPath(QFileInfo(pasta).absoluteFilePath());
    const QFileInfo info(limpa);
    if (!info.exists()) {
        // The parents get the usual permissions; only the last folder is made 0700 by mkdir, which
        // the umask can narrow further.
        if (!QDir().mkpath(info.absolutePath()))
            throw EArquivo(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(info.absolutePath()));
        // EEXIST means something appeared at the path after the check; the stat below finds out
        // whether it is a folder.
        if (::mkdir(QFile::encodeName(limpa).constData(), 0700) != 0 && errno != EEXIST)
            throw EArquivo(QStringLiteral("Não foi possível criar a pasta \"%1\": %2").arg(limpa, Sistema(errno)));
    }
    struct stat st { };
    // stat follows a symlink, so a link to a folder is accepted as that folder.
    if (::stat(QFile::encodeName(limpa).constData(), &st) != 0)
        throw EArquivo(QStringLiteral("Não foi possível criar a pasta \"%1\": %2").arg(limpa, Sistema(errno)));
    if (!S_ISDIR(st.st_mode))
        throw EArquivo(QStringLiteral("Não foi possível criar a pasta \"%1\": %2").arg(limpa, Sistema(ENOTDIR)));
    // A folder an earlier version made open to everyone is closed; one that
    // belongs to someone else is theirs to change.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(limpa).constData(), st.st_mode & 0700);
}

} // namespace quorvat
