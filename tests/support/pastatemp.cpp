/*
 * Wraps a QTemporaryDir created under the system temp path for a single test. The constructor
 * creates the folder and opens its permissions. Arquivo builds on Caminho, so Gravar and Ler
 * address files by a name relative to the folder. The folder and its contents go away when the
 * object is destroyed.
 */
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace quorvat::teste {

TPastaTemp::TPastaTemp() : FDir(QDir::tempPath() + QStringLiteral("/quorvat-teste-XXXXXX"))
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

QString TPastaTemp::Caminho() const { return FDir.path() + QLatin1Char('/'); }

QString TPastaTemp::Arquivo(const QString& nome) const { return Caminho() + nome; }

QString TPastaTemp::Gravar(const QString& nome, const QByteArray& bytes) const
{
    const QString caminho = Arquivo(nome);
    // Sub-folders named in nome, as in "a/b.fdb", are created first; mkpath's result is not
    // checked, so such a failure only surfaces when the open below fails.
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile arquivo(caminho);
    // A short write counts as failure too, not only a failed open.
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return caminho;
}

QByteArray TPastaTemp::Ler(const QString& nome) const
{
    QFile arquivo(Arquivo(nome));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a test file");
    return arquivo.readAll();
}

} // namespace quorvat::teste
