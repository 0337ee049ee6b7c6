#pragma once
// The program's own settings: "quorvat.conf" beside the executable, plain
// KEY=value lines (read with the text-file rules), each key overridable by an
// environment variable of the same name. Values are read when needed, never
// at start-up, so a missing key is reported by the operation that needs it.

#include <QString>
#include <optional>

namespace quorvat {

// The value of the key; raises EConfiguracao naming the key (and the file)
// when neither the environment nor the file has it.
QString ValorConfig(const QString& chave);

// The value of the key, or nothing when it is set nowhere.
std::optional<QString> ValorConfigOpcional(const QString& chave);

// Path of the settings file in use (beside the executable unless replaced).
QString ArquivoConfig();
// Tests point the program at another settings file; empty restores the default.
void DefinirArquivoConfig(const QString& caminho);

} // namespace quorvat
