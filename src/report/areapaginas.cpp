/*
 * Shows the report's pages as one tall column in a scroll area, each of TamanhoPagina size with
 * Espaco pixels around it, so a page's top follows from its number and the zoom alone. Painting
 * turns into images only the pages that cross the dirty rectangle, through ImagemPagina, which
 * renders each one at FZoom times 96 dpi and keeps it in a QCache costed in kilobytes. A zoom
 * change clears the cache, resets the scroll bars and returns to the same page. Scrolling and
 * resizing recompute the current page and emit PaginaMudou only when it changes.
 */
#include "report/areapaginas.h"

#include "report/renderizador.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quorvat {

namespace {
constexpr int Espaco = 12;         // pixels around and between pages
constexpr int CacheKb = 32 * 1024; // at most ~32 MB of rendered pages
constexpr double DpiTela = 96.0;   // 100 % is the paper's real size at 96 dpi
} // namespace

TAreaPaginas::TAreaPaginas(const TRenderizadorRelatorio& relatorio, QWidget* parent)
    : QAbstractScrollArea(parent)
    , FRelatorio(relatorio)
    , FCache(CacheKb)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    AtualizarBarras();
}

// Paper millimetres times the pixels per millimetre at the current zoom. Example: a 210 mm width
// at zoom 1.0 is 210 × 96 / 25.4 ≈ 793.7, so 794 pixels.
QSize TAreaPaginas::TamanhoPagina() const
{
    const QSizeF mm = TRenderizadorRelatorio::TamanhoPapelMm();
    const double px = FZoom * DpiTela / 25.4;
    return {qRound(mm.width() * px), qRound(mm.height() * px)};
}

// There is one Espaco above the first page and one between each pair. Example: with a page height
// of 1123, page 2 starts at 12 + 2 × 1135 = 2282.
int TAreaPaginas::TopoPagina(int pagina) const { return Espaco + pagina * (TamanhoPagina().height() + Espaco); }

// The content height is all pages stacked with their gaps, and the scroll range is the part that
// exceeds the viewport. It is computed in 64 bits and clamped, so many pages at a high zoom cannot
// overflow an int.
void TAreaPaginas::AtualizarBarras()
{
    const QSize pagina = TamanhoPagina();
    const qint64 altura = Espaco + qint64(FRelatorio.TotalPaginas()) * (pagina.height() + Espaco);
    const int largura = pagina.width() + 2 * Espaco;
    const QSize vista = viewport()->size();
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(altura - vista.height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(vista.height());
    // A wheel or arrow step is a twentieth of a page, and never less than 20 pixels.
    verticalScrollBar()->setSingleStep(std::max(20, pagina.height() / 20));
    horizontalScrollBar()->setRange(0, std::max(0, largura - vista.width()));
    horizontalScrollBar()->setPageStep(vista.width());
    horizontalScrollBar()->setSingleStep(20);
}

// The zoom at which the page width plus the side margins fills the viewport. PaginaInteira takes
// the smaller of that and the height fit, so the whole page shows. Example: a 600 px wide view and
// 210 mm paper give (600 − 24) / 793.7 ≈ 0.726.
double TAreaPaginas::ZoomDoModo() const
{
    const QSizeF mm = TRenderizadorRelatorio::TamanhoPapelMm();
    const QSize vista = viewport()->size();
    const double pxPorMm = DpiTela / 25.4;
    const double largura = (vista.width() - 2.0 * Espaco) / (mm.width() * pxPorMm);
    if (FModo == TModoZoom::LarguraPagina)
        return largura;
    const double altura = (vista.height() - 2.0 * Espaco) / (mm.height() * pxPorMm);
    return std::min(largura, altura);
}

// Any explicit zoom leaves the fitting modes, so later resizes no longer change it.
void TAreaPaginas::DefinirZoom(double fator)
{
    FModo = TModoZoom::Fixo;
    AplicarZoom(fator, true);
}

// Fixo keeps the present zoom; the other modes fit the viewport at once.
void TAreaPaginas::DefinirModoZoom(TModoZoom modo)
{
    FModo = modo;
    if (modo != TModoZoom::Fixo)
        AplicarZoom(ZoomDoModo(), true);
}

// The factor is clamped to ZoomMinimo..ZoomMaximo, and a change below 1e-9 does nothing, so
// fitting again to the same size emits nothing. The current page is read before FZoom changes,
// because PaginaAtual depends on the page height.
void TAreaPaginas::AplicarZoom(double fator, bool manterPagina)
{
    fator = std::clamp(fator, ZoomMinimo, ZoomMaximo);
    if (std::abs(fator - FZoom) < 1e-9)
        return;
    const int pagina = PaginaAtual();
    FZoom = fator;
    // The cached images were drawn at the old size, so they all go. The requested page is
    // forgotten here and set again by IrParaPagina.
    FPaginaPedida = -1;
    FCache.clear();
    AtualizarBarras();
    if (manterPagina)
        IrParaPagina(pagina);
    viewport()->update();
    emit ZoomMudou(FZoom);
}

int TAreaPaginas::PaginaAtual() const
{
    // A page asked for stays current until the user scrolls: near the end
    // the scroll range may stop short of its top.
    if (FPaginaPedida >= 0)
        return FPaginaPedida;
    // Otherwise the page that holds the line a third of the way down.
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    const int passo = TamanhoPagina().height() + Espaco;
    // Half the gap is subtracted so that the gap above a page belongs to that page. Example: page
    // height 1123 (passo 1135), scroll 2000 and a 900 px view give y = 2300, and (2300 − 6) / 1135
    // = 2.
    const int pagina = std::max(0, y - Espaco / 2) / std::max(1, passo);
    return std::clamp(pagina, 0, FRelatorio.TotalPaginas() - 1);
}

// Scrolls so that the page's top gap sits at the top of the view. The flag keeps scrollContentsBy
// from clearing the request. FPaginaPedida is set afterwards, so the page counts as current even
// where the scroll bar stops short near the end.
void TAreaPaginas::IrParaPagina(int pagina)
{
    pagina = std::clamp(pagina, 0, FRelatorio.TotalPaginas() - 1);
    FPaginaPedida = -1;
    FRolandoParaPagina = true;
    verticalScrollBar()->setValue(TopoPagina(pagina) - Espaco);
    FRolandoParaPagina = false;
    FPaginaPedida = pagina;
    VerificarPaginaAtual();
}

// Emits PaginaMudou only when the current page differs from the last one reported.
void TAreaPaginas::VerificarPaginaAtual()
{
    const int atual = PaginaAtual();
    if (atual != FUltimaPaginaAtual) {
        FUltimaPaginaAtual = atual;
        emit PaginaMudou(atual);
    }
}

// A cached image is returned as it is. Otherwise a white image of the page size times the device
// pixel ratio is painted, so it stays sharp on high-density screens, and it is stored with its
// size in kilobytes as the cost.
const QImage& TAreaPaginas::ImagemPagina(int pagina)
{
    if (const QImage* pronta = FCache.object(pagina))
        return *pronta;
    const qreal razao = devicePixelRatioF();
    const QSize tamanho = TamanhoPagina();
    auto* imagem = new QImage(tamanho * razao, QImage::Format_RGB32);
    imagem->setDevicePixelRatio(razao);
    imagem->fill(Qt::white);
    {
        // The painter ends at the closing brace, before the image is measured or handed to the
        // cache.
        QPainter painter(imagem);
        FRelatorio.PintarPagina(painter, pagina, FZoom * DpiTela);
    }
    const int custo = std::max<qsizetype>(1, imagem->sizeInBytes() / 1024);
    const QImage* guardada = imagem;
    // A page larger than the whole cache is still shown: keep it outside.
    if (custo > CacheKb) {
        FGrande = *guardada;
        delete imagem;
        return FGrande;
    }
    // The cache takes ownership and may drop other pages to make room; the reference returned
    // lasts until an insert or clear removes this page.
    FCache.insert(pagina, imagem, custo);
    return *guardada;
}

void TAreaPaginas::paintEvent(QPaintEvent* evento)
{
    QPainter painter(viewport());
    const QSize pagina = TamanhoPagina();
    const int topoVista = verticalScrollBar()->value();
    const int passo = pagina.height() + Espaco;
    const int largura = pagina.width() + 2 * Espaco;
    // Pages narrower than the view are centred; wider ones start at Espaco and move with the
    // horizontal bar.
    const int x = (largura < viewport()->width() ? (viewport()->width() - pagina.width()) / 2
                                                 : Espaco - horizontalScrollBar()->value());
    const QRect area = evento->rect();
    // Starts at the first page whose slot reaches the top of the dirty area; the loop stops at the
    // first page that begins below its bottom.
    int primeira = std::max(0, (topoVista + area.top() - Espaco) / std::max(1, passo));
    for (int p = primeira; p < FRelatorio.TotalPaginas(); ++p) {
        const int y = TopoPagina(p) - topoVista;
        if (y > area.bottom())
            break;
        const QRect retangulo(QPoint(x, y), pagina);
        if (!retangulo.intersects(area))
            continue;
        // A translucent black rectangle offset by 3 pixels shows as a shadow under the page.
        painter.fillRect(retangulo.translated(3, 3), QColor(0, 0, 0, 90));
        painter.drawImage(retangulo.topLeft(), ImagemPagina(p));
    }
    painter.end();
    emit Pintado();
}

// In a fitting mode a new size means a new zoom. The bars are updated even when the zoom did not
// change, because the viewport size did.
void TAreaPaginas::resizeEvent(QResizeEvent* evento)
{
    QAbstractScrollArea::resizeEvent(evento);
    if (FModo != TModoZoom::Fixo)
        AplicarZoom(ZoomDoModo(), true);
    AtualizarBarras();
    VerificarPaginaAtual();
}

// Only a scroll not started by IrParaPagina drops the requested page. The whole viewport is
// repainted, since pages are placed from the scroll value rather than moved.
void TAreaPaginas::scrollContentsBy(int, int)
{
    if (!FRolandoParaPagina)
        FPaginaPedida = -1;
    viewport()->update();
    VerificarPaginaAtual();
}

// Ctrl+wheel zooms by 1.1 per notch of 120 angle units, with fractions for fine-grained wheels, so
// two notches give ×1.21. Other wheel events scroll.
void TAreaPaginas::wheelEvent(QWheelEvent* evento)
{
    if (evento->modifiers() & Qt::ControlModifier) {
        const double passos = evento->angleDelta().y() / 120.0;
        DefinirZoom(FZoom * std::pow(1.1, passos));
        evento->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(evento);
}

} // namespace quorvat
