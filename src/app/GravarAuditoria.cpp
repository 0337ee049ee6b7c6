#include "app/FrmPrincipal.h"

void TFrmPrincipal::GravarAuditoria(const QString& texto)
{
    Q_UNUSED(texto);
}
