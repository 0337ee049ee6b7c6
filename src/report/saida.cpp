/*
 * Turns a prepared TRenderizadorRelatorio into a PDF or printed sheets. PintarIntervalo is the
 * shared loop: it clamps the requested page range, reports progress, starts each later page
 * through a callback and paints each page placed and scaled by a TEncaixePagina. GravarPdf drives
 * it on a QPdfWriter at real size. SalvarPdf routes that writer's bytes through TDestinoDuravel
 * into a TGravacaoArquivo, which is concluded or cancelled afterwards. ImprimirPaginas first fits
 * the page inside the printer's margins with EncaixarPagina.
 */
#include "report/saida.h"

#include "platform/erro.h"
#include "platform/gravacao.h"
#include "report/renderizador.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <optional>

namespace quorvat {

namespace {

// Hands what QPdfWriter writes to the durable write. Qt's code is not unwound
// by exceptions: the first failure is kept and raised once painting ends.
class TDestinoDuravel : public QIODevice {
public:
    explicit TDestinoDuravel(TGravacaoArquivo& gravacao) : FGravacao(gravacao) { open(QIODevice::WriteOnly); }
    const std::optional<EArquivo>& Falha() const { return FFalha; }

protected:
    qint64 readData(char* /*dados*/, qint64 /*tamanho*/) override { return -1; }
    qint64 writeData(const char* dados, qint64 tamanho) override
    {
        // Once a write has failed, every later write fails too, so the error that is kept is the
        // first one.
        if (FFalha)
            return -1;
        try {
            FGravacao.Escrever(dados, tamanho);
            return tamanho;
        } catch (const EArquivo& e) {
            FFalha = e;
            setErrorString(e.Mensagem());
            return -1;
        }
    }

private:
    TGravacaoArquivo& FGravacao;
    std::optional<EArquivo> FFalha;
};

QPageLayout LayoutA4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints pages [de, ate], each placed and scaled as `encaixe` says.
template <typename NovaPagina>
bool PintarIntervalo(const TRenderizadorRelatorio& relatorio, QPainter& painter, double dpi,
                     const TEncaixePagina& encaixe, int de, int ate, const TProgressoPaginas& progresso,
                     NovaPagina&& novaPagina)
{
    // With 3 pages, de = -2 and ate = 10 become 0 and 2. An ate below de becomes de, so at least
    // one page is painted unless progress cancels.
    de = std::clamp(de, 0, relatorio.TotalPaginas() - 1);
    ate = std::clamp(ate, de, relatorio.TotalPaginas() - 1);
    for (int pagina = de; pagina <= ate; ++pagina) {
        if (progresso && !progresso(pagina - de))
            return false;
        // The first page is the one that begin() opened; only the pages after it ask for a new
        // page.
        if (pagina > de)
            novaPagina();
        painter.save();
        // OrigemMm is in millimetres and the painter is in device pixels, so 5 mm at 600 dpi moves
        // the page by about 118.1 pixels.
        painter.translate(encaixe.OrigemMm * dpi / 25.4);
        // A page painted at a lower resolution is the same page, smaller.
        relatorio.PintarPagina(painter, pagina, dpi * encaixe.Escala);
        painter.restore();
    }
    if (progresso)
        progresso(ate - de + 1);
    return true;
}

} // namespace

TEncaixePagina EncaixarPagina(const QRectF& areaMm)
{
    const QSizeF papel = TRenderizadorRelatorio::TamanhoPapelMm();
    if (!(areaMm.width() > 0 && areaMm.height() > 0))
        throw Erro(QStringLiteral("As margens escolhidas não deixam espaço para imprimir na página."));
    // For an area of 190 × 277 mm the scale is min(1, 0.905, 0.933) = 0.905. The page then takes
    // 190 × 268.7 mm and is moved down by about 4.1 mm to centre it.
    const double escala = std::min({1.0, areaMm.width() / papel.width(), areaMm.height() / papel.height()});
    const QSizeF ocupado = papel * escala;
    return {areaMm.topLeft() +
                QPointF((areaMm.width() - ocupado.width()) / 2, (areaMm.height() - ocupado.height()) / 2),
            escala};
}

bool GravarPdf(const TRenderizadorRelatorio& relatorio, QIODevice& destino, int de, int ate,
               const TProgressoPaginas& progresso, int dpi)
{
    QPdfWriter pdf(&destino);
    pdf.setResolution(dpi);
    pdf.setPageLayout(LayoutA4());
    pdf.setCreator(QStringLiteral("Quorvat"));
    pdf.setTitle(QStringLiteral("Lista de produtos a serem atualizados"));
    QPainter painter;
    if (!painter.begin(&pdf))
        throw EArquivo(QStringLiteral("Não foi possível gerar o PDF."));
    // A PDF page is already A4 with no margins, so the default fit puts the page at the corner at
    // real size.
    const bool completo =
        PintarIntervalo(relatorio, painter, dpi, TEncaixePagina{}, de, ate, progresso, [&] { pdf.newPage(); });
    painter.end();
    return completo;
}

bool SalvarPdf(const TRenderizadorRelatorio& relatorio, const QString& caminho, const TProgressoPaginas& progresso,
               int dpi)
{
    TGravacaoArquivo arquivo(caminho);
    bool completo = false;
    {
        TDestinoDuravel destino(arquivo);
        completo = GravarPdf(relatorio, destino, 0, relatorio.TotalPaginas() - 1, progresso, dpi);
        // GravarPdf can return true after a failed write, because the writer only sees -1. The
        // kept error is therefore checked first and raised.
        if (destino.Falha())
            throw *destino.Falha();
    }
    if (!completo) {
        arquivo.Cancelar();
        return false;
    }
    arquivo.Concluir();
    return true;
}

bool ImprimirPaginas(const TRenderizadorRelatorio& relatorio, QPrinter& impressora, int de, int ate,
                     const TProgressoPaginas& progresso)
{
    // Painting starts at the paper's corner; the margins of the page setup
    // only bound the area the page is fitted into.
    impressora.setFullPage(true);
    const QPageLayout pagina = impressora.pageLayout();
    const TEncaixePagina encaixe = EncaixarPagina(
        pagina.fullRect(QPageLayout::Millimeter).marginsRemoved(pagina.margins(QPageLayout::Millimeter)));
    // Painting uses the printer's own resolution, so the page comes out at real size before the
    // fit's scale is applied.
    const double dpi = impressora.resolution();
    QPainter painter;
    if (!painter.begin(&impressora))
        throw Erro(QStringLiteral("Não foi possível iniciar a impressão."));
    const bool completo = PintarIntervalo(relatorio, painter, dpi, encaixe, de, ate, progresso, [&] {
        if (!impressora.newPage())
            throw Erro(QStringLiteral("Não foi possível iniciar a impressão."));
    });
    if (!completo) {
        // A cancelled job aborts the print run instead of ending it with painter.end().
        impressora.abort();
        return false;
    }
    painter.end();
    return true;
}

} // namespace quorvat
