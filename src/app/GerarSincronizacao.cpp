#include "app/FrmPrincipal.h"

#include "app/painelatualizacao.h"
#include "common/ui/painelstatus.h"

using namespace quorvat;

void TFrmPrincipal::GerarSincronizacao(const QString& texto)
{
    // The markers' counts are longer than the other texts of the band.
    ExibirPainelStatus(texto, *this, 0, LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 10);
}
