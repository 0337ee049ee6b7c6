#pragma once
// The program's own settings: "quorvat.conf", plain KEY=value lines (read
// with the text-file rules), looked for in this order:
//   1. beside the executable (a copied, portable program keeps its file);
//   2. $XDG_CONFIG_HOME/quorvat/ (by default ~/.config/quorvat/);
//   3. /etc/quorvat/.
// A key is taken from the first of these files that sets it, and an
// environment variable of the same name overrides them all. Values are read
// when needed, never at start-up, so a missing key is reported by the
// operation that needs it.

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvat {

// The value of the key; raises EConfiguracao naming the key (and the files)
// when neither the environment nor any file has it.
QString ValorConfig(const QString& chave);

// The value of the key, or nothing when it is set nowhere.
std::optional<QString> ValorConfigOpcional(const QString& chave);

// A value and where it came from: the file's path, or the variable's name.
struct TOrigemConfig {
    QString Valor;
    QString Origem;
    bool Variavel = false;
};
std::optional<TOrigemConfig> OrigemConfig(const QString& chave);

// A file that exists but that this user may not read raises EConfiguracao
// naming the file and the group whose members may read it.

// Warnings, each given once: a password or pass phrase was read from a file
// other users may read. Returns those not yet returned.
QStringList AvisosConfig();

// Every key the program reads, then any other key some file sets, in that order.
QStringList ChavesConfig();

// The files looked for, in order, whether they exist or not.
QStringList ArquivosConfig();
// The first of them that exists (the one beside the executable when none does).
QString ArquivoConfig();
// Tests point the program at one settings file alone, or at their own list
// of files; empty restores the search.
void DefinirArquivoConfig(const QString& caminho);
void DefinirArquivosConfig(const QStringList& caminhos);

// The folders of the search besides the executable's, from the environment
// given: $XDG_CONFIG_HOME (or $HOME/.config) and /etc, each with "quorvat/".
QStringList PastasConfigDoUsuarioESistema(const QString& xdgConfigHome, const QString& home);

} // namespace quorvat
