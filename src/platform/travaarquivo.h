#pragma once
// An exclusive lock for changing one file: read, change and write it while
// other programs that take the same lock wait (flock(2), advisory).
//
// The lock is on the file itself; a file renamed over it (the way files are
// written) is a new file, so the lock is taken again until the one locked is
// the one at the path. Where no file exists yet, its folder is locked, so two
// programs creating the same file also take turns.

#include <QString>

namespace quorvat {

class TTravaArquivo {
public:
    // Waits for the lock. Raises EArquivo when the path is a symlink or
    // neither it nor its folder can be opened.
    explicit TTravaArquivo(const QString& caminho);
    ~TTravaArquivo();
    TTravaArquivo(const TTravaArquivo&) = delete;
    TTravaArquivo& operator=(const TTravaArquivo&) = delete;

private:
    int FDescritor = -1;
};

} // namespace quorvat
