#pragma once
// Errors of the whole program. Every failure is raised as an Erro (or a
// subclass); window code shows Mensagem() to the user, never what().

#include <QString>
#include <exception>
#include <string>

namespace quorvat {

class Erro : public std::exception {
public:
    explicit Erro(QString mensagem);
    const QString& Mensagem() const noexcept { return FMensagem; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMensagem;
    std::string FUtf8;
};

// The quiet abort: unwinds through every clean-up step and is ignored by the
// top-level error handler, without a message.
class EAbortoSilencioso : public Erro {
public:
    EAbortoSilencioso();
};

// A file that exists but cannot be opened, read or written.
class EArquivo : public Erro {
public:
    using Erro::Erro;
};

// A missing or unusable setting of the program itself (quorvat.conf).
class EConfiguracao : public Erro {
public:
    using Erro::Erro;
};

} // namespace quorvat
