#include "app/FrmPrincipal.h"

#include "app/painelatualizacao.h"
#include "common/instalacoes.h"
#include "atualizacao/sincronizacao.h"
#include "common/ui/painelstatus.h"

using namespace quorvat;

void TFrmPrincipal::GerarSincronizacao(const QStringList& ids)
{
    GravarMarcadores(SQLConnection1, ids, LerTerminais(Caminho()), [this](int feitos, int total) {
        ExibirPainelStatus(QStringLiteral("Gerando sincronização de produtos... [%1/%2]").arg(feitos).arg(total), *this,
                           0, LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 10);
    });
}
