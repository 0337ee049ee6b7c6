#include "platform/erro.h"

namespace quorvat {

// The message is kept with a UTF-8 copy, which what() returns.
Erro::Erro(QString mensagem) : FMensagem(std::move(mensagem)), FUtf8(FMensagem.toStdString()) { }

EAbortoSilencioso::EAbortoSilencioso() : Erro(QStringLiteral("Operation aborted")) { }

} // namespace quorvat
