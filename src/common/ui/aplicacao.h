#pragma once
// The application object and the program's one error boundary.
//
// No exception may cross Qt's event loop: every event handler of the windows
// runs inside Protegido(), and TAplicacao::notify() applies the same guard to
// anything that still escapes. An escaping error is shown in an error box
// captioned with the application's title; the quiet abort is ignored.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace quorvat {

// The default error display: error icon, the application's title as caption,
// the error's message. The quiet abort shows nothing.
void ExibirErroPadrao(const std::exception_ptr& erro);

// Runs the handler; whatever it raises goes to the default error display.
void Protegido(const std::function<void()>& acao);

// Qt's own translations for Brazilian Portuguese (standard buttons read
// "Sim" / "Não"). Returns false when the translation file is not installed.
bool CarregarTraducoes(QCoreApplication& aplicacao);

// Ends the process at once with the code, without clean-up (no destructors,
// no event loop, no atexit handlers). Tests replace it to observe the code;
// a replaced one returns and the caller leaves its handler.
void EncerrarProcesso(int codigo);
void DefinirEncerramento(std::function<void(int)> encerrar); // empty restores the real one

class TAplicacao : public QApplication {
    Q_OBJECT
public:
    TAplicacao(int& argc, char** argv);
    bool notify(QObject* receptor, QEvent* evento) override;
};

} // namespace quorvat
