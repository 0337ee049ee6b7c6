#include "app/FrmPrincipal.h"

#include "common/instalacoes.h"
#include "platform/caminhos.h"

using namespace quorvat;

void TFrmPrincipal::GerarSincronizacao(const QString& id)
{
    const QString arquivo = ResolverSemCaixa(ComBarraFinal(Caminho()) + QStringLiteral("INIS/KOR.INI"));
    const QStringList& terminais = FTerminais.Ler(arquivo);
    // An installation without terminals replicates nothing.
    if (terminais.isEmpty())
        return;

    // Both statements are prepared once and executed for every product of the
    // run; each execution is committed by itself (auto-commit).
    if (!FSincProd) {
        FSincProd = std::make_unique<db::TConsulta>(SQLConnection1);
        FSincProd->DefinirSQL(QStringLiteral("update or insert into SINCPROD (ID, ACAO, DATAHORA, REPLICADO) "
                                             "values (:ID, 0, CURRENT_TIMESTAMP, 1) matching (ID, ACAO)"));
    }
    if (!FSincProdTerm) {
        FSincProdTerm = std::make_unique<db::TConsulta>(SQLConnection1);
        FSincProdTerm->DefinirSQL(QStringLiteral("update or insert into SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) "
                                                 "values (:ID, :TERMINAL, 0, CURRENT_TIMESTAMP) "
                                                 "matching (ID, TERMINAL, ACAO) "));
    }

    FSincProd->ParamTexto(QStringLiteral("ID"), id);
    FSincProd->Executar();

    FSincProdTerm->ParamTexto(QStringLiteral("ID"), id);
    for (const QString& nome : terminais) {
        const std::int32_t terminal = NumeroTerminal(nome);
        if (terminal < 1)
            continue;
        FSincProdTerm->ParamInteiro(QStringLiteral("TERMINAL"), terminal);
        FSincProdTerm->Executar();
    }
}
