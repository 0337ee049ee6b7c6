/*
 * Holds an exclusive flock on the file at a path, or on its folder when no file is there, through
 * an open descriptor that the destructor closes. The constructor loops: it opens, waits for the
 * lock, then compares what is at the path now with what it locked, and starts again when a rename
 * or a creation changed that in between.
 */
#include "platform/travaarquivo.h"

#include "platform/erro.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvat {
namespace {

// The system's text for an errno value, in the local encoding.
QString Sistema(int codigo) { return QString::fromLocal8Bit(std::strerror(codigo)); }

// Blocks until the lock is held. A wait cut short by a signal (EINTR) is retried; any other
// failure returns false with errno still set.
bool Travar(int descritor)
{
    while (::flock(descritor, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

TTravaArquivo::TTravaArquivo(const QString& caminho)
{
    const QByteArray local = QFile::encodeName(caminho);
    const QByteArray pasta = QFile::encodeName(QFileInfo(caminho).absolutePath());
    // Closes the descriptor of the current turn before raising, since a constructor that throws
    // runs no destructor.
    const auto falhar = [&](int codigo) {
        if (FDescritor >= 0)
            ::close(FDescritor);
        FDescritor = -1;
        throw EArquivo(QStringLiteral("Não foi possível reservar o arquivo \"%1\" para alterá-lo: %2")
                           .arg(caminho, codigo == ELOOP ? QStringLiteral("é um link simbólico") : Sistema(codigo)));
    };
    // Each turn waits for whoever holds the lock; a writer that renamed a new
    // file over the one locked sends it round again. Bounded all the same.
    for (int volta = 0; volta < 1000; ++volta) {
        // O_NOFOLLOW makes a symlink fail with ELOOP, which is reported as a link; O_NONBLOCK
        // keeps the open from waiting on a FIFO.
        FDescritor = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool existe = FDescritor >= 0;
        if (!existe && errno != ENOENT)
            falhar(errno);
        // With no file yet, the folder is locked instead, so two programs creating the same file
        // also wait for each other.
        if (!existe)
            FDescritor = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FDescritor < 0 || !Travar(FDescritor))
            falhar(errno);
        struct stat travado { };
        struct stat atual { };
        if (::fstat(FDescritor, &travado) != 0)
            falhar(errno);
        // lstat rather than stat, so a symlink placed at the path since the open is compared as
        // itself.
        const bool achado = ::lstat(local.constData(), &atual) == 0;
        if (!achado && errno != ENOENT)
            falhar(errno);
        // A locked file holds only while the path still names the same device and inode; a locked
        // folder holds only while the file is still absent. Otherwise the lock is dropped and the
        // loop starts over.
        if (existe ? achado && atual.st_dev == travado.st_dev && atual.st_ino == travado.st_ino : !achado)
            return;
        ::close(FDescritor);
        FDescritor = -1;
    }
    // After 1000 turns in which the path kept changing, gives up with the text for EAGAIN.
    falhar(EAGAIN);
}

TTravaArquivo::~TTravaArquivo()
{
    if (FDescritor >= 0)
        ::close(FDescritor); // releases the lock
}

} // namespace quorvat
