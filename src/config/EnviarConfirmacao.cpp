#include "config/FrmConfiguracao.h"

#include "notice/confirmacao.h"

bool TFrmConfiguracao::EnviarConfirmacao(const QString& CPF_CNPJ)
{
    // The window keeps repainting while the notice is on its way, and takes
    // no input meanwhile.
    return quorvat::EnviarConfirmacaoAguardando(CPF_CNPJ);
}
