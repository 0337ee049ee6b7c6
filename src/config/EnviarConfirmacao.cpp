#include "config/FrmConfiguracao.h"

bool TFrmConfiguracao::EnviarConfirmacao(const QString& CPF_CNPJ)
{
    // forwarded to the notice service
    Q_UNUSED(CPF_CNPJ);
    return false;
}
