#pragma once
// A temporary folder for one test, removed with everything in it afterwards.
// It is readable by every user so a Firebird server running as its own user
// can create and open databases in it.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quorvat::teste {

class TPastaTemp {
public:
    TPastaTemp();
    // The folder, ending in "/".
    QString Caminho() const;
    // A path inside it.
    QString Arquivo(const QString& nome) const;
    // Writes bytes to a file inside it (creating sub-folders) and returns its path.
    QString Gravar(const QString& nome, const QByteArray& bytes) const;
    QByteArray Ler(const QString& nome) const;

private:
    QTemporaryDir FDir;
};

} // namespace quorvat::teste
