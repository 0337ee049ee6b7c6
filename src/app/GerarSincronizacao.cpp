#include "app/FrmPrincipal.h"

void TFrmPrincipal::GerarSincronizacao(const QString& id)
{
    Q_UNUSED(id);
}
