#pragma once
// The program's command line, read before any window exists: --help and
// --version need no display. The program itself takes no option; Qt's own
// (-platform, -display, -style...) pass through to the application object.

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvat {

struct TRespostaOpcoes {
    int Codigo = 0;
    QString Saida; // for standard output
    QString Erro;  // for standard error
};

// The answer to the command line when the program must end without opening
// a window (help, version, a wrong option or argument, no display to open
// one on); nothing when it starts as usual. `argumentos` excludes the
// program's name; `haTela`: the environment names a display or a Qt
// platform (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM).
std::optional<TRespostaOpcoes> ResponderOpcoes(const QStringList& argumentos, bool haTela = true);

} // namespace quorvat
