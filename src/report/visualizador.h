#pragma once
// The preview window of the product list: paging, zoom, find, page setup,
// printing and saving as PDF. It shows a prepared report and never changes
// it.

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QToolBar;

namespace quorvat {

class TAreaPaginas;
class TRenderizadorRelatorio;

class TVisualizadorRelatorio : public QDialog {
    Q_OBJECT
public:
    explicit TVisualizadorRelatorio(const TRenderizadorRelatorio& relatorio, QWidget* parent = nullptr);
    ~TVisualizadorRelatorio() override;

    TAreaPaginas& Area() const { return *FArea; }
    int PaginaAtual() const; // 0-based

    // The printer used by page setup and printing (created on first use;
    // it queries the system's default printer).
    QPrinter& Impressora();

    // Actions, also reachable by tests.
    void PrimeiraPagina();
    void PaginaAnterior();
    void ProximaPagina();
    void UltimaPagina();
    void AumentarZoom();
    void DiminuirZoom();
    // Finds the next row that prints `texto` in one of its boxes (ignoring
    // case; values as printed), from the row after the last one found when
    // it is on the page shown, else from the page shown; wraps around once.
    // Returns the row's index, or -1 (after telling the user) when none
    // matches.
    int Localizar(const QString& texto);
    void ConfigurarPagina();
    void Imprimir();
    void SalvarPdf();
    void AlternarTelaCheia();

private:
    void CriarBarra();
    void AtualizarNavegacao(int pagina);
    void AtualizarZoomLista(double zoom);

    const TRenderizadorRelatorio& FRelatorio;
    TAreaPaginas* FArea = nullptr;
    QToolBar* FBarra = nullptr;
    QToolBar* FBarraFechar = nullptr;
    QSpinBox* FPagina = nullptr;
    QLabel* FTotal = nullptr;
    QComboBox* FZoom = nullptr;
    QLineEdit* FTextoBusca = nullptr;
    QAction* FPrimeira = nullptr;
    QAction* FAnterior = nullptr;
    QAction* FProxima = nullptr;
    QAction* FUltima = nullptr;
    QAction* FTelaCheia = nullptr;
    std::unique_ptr<QPrinter> FImpressora;
    long long FUltimaEncontrada = -1;
};

} // namespace quorvat
