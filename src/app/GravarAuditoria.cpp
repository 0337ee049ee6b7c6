#include "app/FrmPrincipal.h"

#include "platform/regional.h"
#include "platform/relogio.h"

using namespace quorvat;

void TFrmPrincipal::GravarAuditoria(const QString& texto)
{
    db::TConsulta auditoria(SQLConnection1);
    auditoria.DefinirSQL(QStringLiteral("Insert into AUDITORIA (IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, "
                                        "HISTORICO, VERSAO)  Values (:_IDAUDITORIA, :_DATA, :_HORA, :_ESTACAO, "
                                        ":_ACAO, :_TABELA, :_HISTORICO, :_VERSAO)"));
    // Each of the three time values reads the clock for itself, in this order.
    auditoria.ParamTexto(QStringLiteral("_IDAUDITORIA"), Agora().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    auditoria.ParamData(QStringLiteral("_DATA"), Agora().date());
    auditoria.ParamTexto(QStringLiteral("_HORA"), Regional().toString(Agora().time(), FormatoHoraLonga()));
    auditoria.ParamInteiro(QStringLiteral("_ESTACAO"), 0);
    auditoria.ParamInteiro(QStringLiteral("_ACAO"), 2);
    auditoria.ParamTexto(QStringLiteral("_TABELA"), QStringLiteral("PRODUTOS"));
    auditoria.ParamTextoLongo(QStringLiteral("_HISTORICO"), texto);
    auditoria.ParamTexto(QStringLiteral("_VERSAO"), QStringLiteral("Quorvat2024"));
    auditoria.Executar();
}
