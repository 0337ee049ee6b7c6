#pragma once
// The run log: "LogsQuorvat/Log.txt" (see PastaLog), one time-stamped
// entry per failure of the completion notice, newest entry first.

#include <QString>

namespace quorvat {

// Adds an entry ("<date and time>: <texto>") at the top of the run log.
// The file keeps the encoding it was found in (a new one is Windows-1252
// without byte-order mark) and is rewritten whole through a temporary file,
// so a failed write leaves the earlier entries as they were; a new log and its
// folder are for the user alone (0600, 0700). Raises EArquivo
// when the log cannot be written.
void GravarLog(const QString& texto);

// The folder of the run log, ending in "/": "LogsQuorvat/" beside the
// executable when the program may write there, otherwise the user's state
// folder ($XDG_STATE_HOME, by default ~/.local/state) + "quorvat/LogsQuorvat/"
// (a program installed in /usr/bin and run by a normal user).
QString PastaLog();
// The choice itself, from the facts it depends on.
QString EscolherPastaLog(const QString& pastaExecutavel, bool aoLadoGravavel, const QString& xdgStateHome,
                         const QString& home);

// Tests point the run log at another folder; empty restores the default.
void DefinirPastaLog(const QString& pasta);

} // namespace quorvat
