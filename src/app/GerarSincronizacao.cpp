#include "app/FrmPrincipal.h"

#include "app/comandosatualizacao.h"
#include "app/painelatualizacao.h"
#include "app/terminais.h"
#include "common/funcoes.h"
#include "common/instalacoes.h"
#include "common/ui/painelstatus.h"
#include "platform/caminhos.h"

#include <algorithm>
#include <set>

using namespace quorvat;

namespace {

// Products whose markers are written by one pair of statements: few round
// trips on a distant server, and the band still moves on a large run.
constexpr int ProdutosPorLote = 1000;

} // namespace

void TFrmPrincipal::GerarSincronizacao(const QStringList& ids)
{
    const QString arquivo = ResolverSemCaixa(ComBarraFinal(Caminho()) + QStringLiteral("INIS/KOR.INI"));
    const QStringList nomes = NomesTerminais(CarregarLinhas(arquivo, false, true));
    // A terminal named twice gets its row once: writing it again would only
    // set the same time stamp again.
    std::set<std::int32_t> terminais;
    for (const QString& nome : nomes)
        if (const std::int32_t numero = NumeroTerminal(nome); numero >= 1)
            terminais.insert(numero);

    db::TConsulta produtos(SQLConnection1);
    db::TConsulta porTerminal(SQLConnection1);
    produtos.DefinirSQL(MarcadorProdutos);
    porTerminal.DefinirSQL(MarcadorTerminais);

    const int total = static_cast<int>(ids.size());
    for (int inicio = 0; inicio < total;) {
        // A batch ends where the next id differs, so that the ranges never
        // share a product.
        int fim = std::min(inicio + ProdutosPorLote, total);
        while (fim < total && ids[fim] == ids[fim - 1])
            ++fim;
        ExibirPainelStatus(QStringLiteral("Gerando sincronização de produtos... [%1/%2]").arg(fim).arg(total), *this, 0,
                           LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 10);
        // An installation without terminals replicates nothing.
        if (!nomes.isEmpty()) {
            produtos.ParamTexto(QStringLiteral("DE"), ids[inicio]);
            produtos.ParamTexto(QStringLiteral("ATE"), ids[fim - 1]);
            produtos.Executar();
            porTerminal.ParamTexto(QStringLiteral("DE"), ids[inicio]);
            porTerminal.ParamTexto(QStringLiteral("ATE"), ids[fim - 1]);
            for (const std::int32_t terminal : terminais) {
                porTerminal.ParamInteiro(QStringLiteral("TERMINAL"), terminal);
                porTerminal.Executar();
            }
        }
        inicio = fim;
    }
}
