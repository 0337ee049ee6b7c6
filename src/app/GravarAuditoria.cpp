#include "app/FrmPrincipal.h"

#include "atualizacao/sincronizacao.h"

using namespace quorvat;

void TFrmPrincipal::GravarAuditoria(const QString& texto) { quorvat::GravarAuditoria(SQLConnection1, texto); }
