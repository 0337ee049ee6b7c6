#include "app/FrmPrincipal.h"

void TFrmPrincipal::AtualizarAliquotas()
{
}
