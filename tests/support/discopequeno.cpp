/*
 * Gives tests a small disk: a temporary folder that outlives its QTemporaryDir. When the process
 * runs as root, a tmpfs of the requested size is mounted on that folder. Encher fills whatever
 * space is left, and the destructor detaches any mount before deleting the folder. LimitarTamanho
 * is the fallback for non-root runs and caps the file size this process may write.
 */
#include "support/discopequeno.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvat::teste {

TDiscoPequeno::TDiscoPequeno(qint64 bytes)
{
    QTemporaryDir pasta(QDir::tempPath() + QStringLiteral("/quorvat-disco-XXXXXX"));
    // Without this, the QTemporaryDir would delete the folder when the constructor returns.
    pasta.setAutoRemove(false);
    if (!pasta.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    FPasta = pasta.path();
    // Mounting needs root; otherwise the folder stays plain and Montado() is false.
    if (::geteuid() != 0)
        return;
    // For bytes 65536 this gives "size=65536,mode=0777"; mode 0777 lets any user write into the
    // mount.
    const QByteArray opcoes = "size=" + QByteArray::number(bytes) + ",mode=0777";
    FMontado = ::mount("tmpfs", QFile::encodeName(FPasta).constData(), "tmpfs", 0, opcoes.constData()) == 0;
}

TDiscoPequeno::~TDiscoPequeno()
{
    if (FMontado)
        ::umount2(QFile::encodeName(FPasta).constData(), MNT_DETACH);
    QDir(FPasta).removeRecursively();
}

void TDiscoPequeno::Encher() const
{
    const QByteArray nome = QFile::encodeName(Caminho() + QStringLiteral("enchimento"));
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler file");
    const QByteArray bloco(4096, 'x');
    // Whole 4096-byte blocks go first; the single-byte loop then takes the remainder smaller than
    // a block, until a write fails.
    while (::write(fd, bloco.constData(), static_cast<size_t>(bloco.size())) > 0) { }
    while (::write(fd, "x", 1) > 0) { }
    ::close(fd);
}

void LimitarTamanho(qint64 bytes)
{
    // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    // A negative size puts the soft limit back to the hard limit.
    limite.rlim_cur = bytes < 0 ? limite.rlim_max : static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limite);
}

} // namespace quorvat::teste
