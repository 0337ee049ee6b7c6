#pragma once
// The scrolling page area of the preview. Pages are stacked top to bottom;
// only the pages inside the viewport are rendered, each into an image kept in
// a small cache, so opening and scrolling do not depend on the page count.

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

namespace quorvat {

class TRenderizadorRelatorio;

class TAreaPaginas : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class TModoZoom { Fixo, LarguraPagina, PaginaInteira };

    explicit TAreaPaginas(const TRenderizadorRelatorio& relatorio, QWidget* parent = nullptr);

    double Zoom() const { return FZoom; }
    TModoZoom ModoZoom() const { return FModo; }
    void DefinirZoom(double fator); // 1.0 = 100 %
    void DefinirModoZoom(TModoZoom modo);

    int PaginaAtual() const; // 0-based
    void IrParaPagina(int pagina);

    // Size of a page on screen, in logical pixels, at the current zoom.
    QSize TamanhoPagina() const;

    static constexpr double ZoomMinimo = 0.1;
    static constexpr double ZoomMaximo = 5.0;

signals:
    void PaginaMudou(int pagina);
    void ZoomMudou(double fator);
    // After every paint of the viewport.
    void Pintado();

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* evento) override;

private:
    void AtualizarBarras();
    void AplicarZoom(double fator, bool manterPagina);
    double ZoomDoModo() const;
    const QImage& ImagemPagina(int pagina);
    int TopoPagina(int pagina) const;
    void VerificarPaginaAtual();

    const TRenderizadorRelatorio& FRelatorio;
    double FZoom = 1.0;
    TModoZoom FModo = TModoZoom::Fixo;
    int FUltimaPaginaAtual = -1;
    int FPaginaPedida = -1; // set by IrParaPagina until the user scrolls
    bool FRolandoParaPagina = false;
    // Rendered pages by page number; cost in kilobytes.
    QCache<int, QImage> FCache;
    // The last page rendered too large for the cache (extreme zoom).
    QImage FGrande;
};

} // namespace quorvat
