#pragma once
// The caller of a rate update run as the run sees it: what the user is told
// while it works, the preview of what it will change, the one question it
// asks and the messages it shows. The main window answers with its status
// band and real dialogs; the benchmark and the tests with quiet or scripted
// answers, so that all of them run the same code.

#include <QString>

namespace quorvat {

class TInterlocutor {
public:
    virtual ~TInterlocutor() = default;

    // What the run is doing now, in the user's words.
    virtual void Andamento(const QString& texto) = 0;
    // Replication markers written so far: `texto` says it with both counts.
    virtual void Sincronizacao(const QString& texto, int feitos, int total) = 0;
    // The run starts waiting for rows other users hold (true) or goes on
    // after waiting (false); Andamento says so in words right after.
    virtual void Esperando(bool esperando) { static_cast<void>(esperando); }
    // The products about to change are open in the run's selection query,
    // to be shown before the question.
    virtual void Previa() = 0;
    // The question before anything changes: true when the user says yes.
    virtual bool Pergunta(const QString& texto) = 0;
    // A message the user must read before the run goes on or ends.
    virtual void Aviso(const QString& texto) = 0;
};

} // namespace quorvat
