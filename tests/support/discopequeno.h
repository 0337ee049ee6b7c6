#pragma once
// A nearly full disk, made for real: a small tmpfs mounted on a temporary
// folder when the test runs as root (as CI does). Otherwise nothing is
// mounted and the tests limit the size of the files a process may write
// (RLIMIT_FSIZE) instead, see LimitarTamanho.

#include <QString>
#include <sys/types.h>

namespace quorvat::teste {

class TDiscoPequeno {
public:
    explicit TDiscoPequeno(qint64 bytes);
    ~TDiscoPequeno();
    TDiscoPequeno(const TDiscoPequeno&) = delete;
    TDiscoPequeno& operator=(const TDiscoPequeno&) = delete;

    bool Montado() const { return FMontado; }
    // The folder, ending in "/".
    QString Caminho() const { return FPasta + QLatin1Char('/'); }
    // Takes all the space that is left with a file of its own.
    void Encher() const;

private:
    QString FPasta;
    bool FMontado = false;
};

// Limits the files this process writes to `bytes` (a write past it fails
// with EFBIG instead of killing the process); -1 lifts the limit again.
void LimitarTamanho(qint64 bytes);

} // namespace quorvat::teste
