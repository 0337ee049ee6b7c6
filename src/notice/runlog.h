#pragma once
// The run log: "LogsQuorvat/Log.txt" beside the executable, one time-stamped
// entry per failure of the completion notice, newest entry first.

#include <QString>

namespace quorvat {

// Adds an entry ("<date and time>: <texto>") at the top of the run log.
// The file keeps the encoding it was found in (a new one is Windows-1252
// without byte-order mark) and is rewritten whole through a temporary file,
// so a failed write leaves the earlier entries as they were. Raises EArquivo
// when the log cannot be written.
void GravarLog(const QString& texto);

// The folder of the run log, ending in "/".
QString PastaLog();

// Tests point the run log at another folder; empty restores the default.
void DefinirPastaLog(const QString& pasta);

} // namespace quorvat
