/*
 * Builds and shows the product list that is seen before an update. LerLinhasRelatorio walks the
 * bound query from its first row to its end and turns each record into a TLinhaRelatorio, reading
 * the six rate columns through Campo. PrepareReport hands those rows, the current moment and the
 * footer contact to a new TRenderizadorRelatorio held in FPaginas. ShowReport prepares the pages
 * and then opens the modal preview over them.
 */
#include "report/relatorioprodutos.h"

#include "common/ui/dialogos.h"
#include "db/consulta.h"
#include "platform/configprograma.h"
#include "platform/relogio.h"
#include "report/areapaginas.h"
#include "report/linharelatorio.h"
#include "report/visualizador.h"

#include <iterator>
#include <utility>

namespace quorvat {

namespace {
// NULL gives an empty value. An exact column whose text DeTextoExato accepts keeps its decimal
// digits. Any other case, including exact text that DeTextoExato rejects, falls back to the column
// read as a double.
TValor Campo(const db::TConsulta& consulta, const QString& nome)
{
    if (consulta.CampoNulo(nome))
        return std::nullopt;
    if (consulta.CampoExato(nome))
        if (auto exato = TNumero::DeTextoExato(consulta.CampoTexto(nome)))
            return exato;
    return TNumero::Real(consulta.CampoDouble(nome));
}
} // namespace

std::vector<TLinhaRelatorio> LerLinhasRelatorio(db::TConsulta& consulta)
{
    if (!consulta.Aberta())
        consulta.Abrir();
    std::vector<TLinhaRelatorio> linhas;
    linhas.reserve(static_cast<std::size_t>(consulta.TotalRegistros()));
    for (consulta.Primeiro(); !consulta.Fim(); consulta.Proximo()) {
        linhas.push_back(
            {consulta.CampoTexto(QStringLiteral("CODIGOPRODUTO")), consulta.CampoTexto(QStringLiteral("NOMEPRODUTO")),
             Campo(consulta, QStringLiteral("ALIQUOTAPRO")), Campo(consulta, QStringLiteral("REDUCAOPRO")),
             Campo(consulta, QStringLiteral("CARGATRIBPRO")), Campo(consulta, QStringLiteral("NOVAALIQUOTA")),
             Campo(consulta, QStringLiteral("NOVAREDUCAO")), Campo(consulta, QStringLiteral("NOVACARGA"))});
    }
    return linhas;
}

TRelatorioProdutos::TRelatorioProdutos(db::TConsulta& dados, QWidget* dono) : FDados(dados), FDono(dono) { }

TRelatorioProdutos::~TRelatorioProdutos() = default;

QString TRelatorioProdutos::ContatoRodape()
{
    // The vendor's telephone and web address are settings of the shipped
    // program, so they can change without a new build.
    return ValorConfigOpcional(QStringLiteral("QUORVAT_REPORT_CONTACT")).value_or(QStringLiteral("www.quorvat.com.br"));
}

void TRelatorioProdutos::PrepareReport(bool ClearLastReport)
{
    // The moment the preparation starts is the one the page header shows.
    const QDateTime momento = Agora();
    std::vector<TLinhaRelatorio> linhas = LerLinhasRelatorio(FDados);
    // Without ClearLastReport the rows of the earlier pages come first, so preparing 5 new rows
    // after 39 old ones gives 44 rows on 2 pages.
    if (!ClearLastReport && FPaginas) {
        std::vector<TLinhaRelatorio> todas = FPaginas->Linhas();
        todas.insert(todas.end(), std::make_move_iterator(linhas.begin()), std::make_move_iterator(linhas.end()));
        linhas = std::move(todas);
    }
    // The old pages are dropped only after their rows have been copied out above.
    FPaginas.reset();
    FPaginas = std::make_unique<TRenderizadorRelatorio>(std::move(linhas), momento, ContatoRodape());
}

void TRelatorioProdutos::ShowReport(bool ClearLastReport)
{
    PrepareReport(ClearLastReport);
    TVisualizadorRelatorio visualizador(*FPaginas, FDono);
    visualizador.setWindowState(visualizador.windowState() | Qt::WindowMaximized);
    visualizador.Area().DefinirZoom(1.0);
    Dialogos().Modal(visualizador);
}

} // namespace quorvat
