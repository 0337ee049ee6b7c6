#pragma once
// Waiting out rows that other users hold. At a shop the update runs while
// the terminals sell: a statement that meets a product row another
// transaction holds fails at once (the connection does not wait), and the
// server undoes that statement's work, so the same work can be tried again
// in the same transaction once the other user has committed. Pauses grow
// from short to at most a second; the time spent waiting is bounded for the
// whole run, after which the last conflict is raised.

#include <QElapsedTimer>
#include <chrono>
#include <functional>

namespace quorvat {

class TEsperaBloqueio {
public:
    // `aoEsperar` is called when a piece of work starts waiting (true) and
    // when, after waiting, it has gone through (false).
    TEsperaBloqueio(std::chrono::milliseconds limite, std::function<void(bool)> aoEsperar = {});

    // Runs `trabalho`; while it fails on a row another transaction holds and
    // time is left, pauses and runs it again. Any other error, or a conflict
    // once the time is spent, goes to the caller.
    void Executar(const std::function<void()>& trabalho);

    // Time spent waiting so far, and conflicts met.
    std::chrono::milliseconds Esperado() const { return FEsperado; }
    int Conflitos() const { return FConflitos; }

private:
    std::chrono::milliseconds FLimite;
    std::function<void(bool)> FAoEsperar;
    std::chrono::milliseconds FEsperado{0};
    int FConflitos = 0;
};

// Pauses for `ms` milliseconds while timers and repaints go on; the user's
// input waits.
void Pausar(std::chrono::milliseconds ms);

} // namespace quorvat
