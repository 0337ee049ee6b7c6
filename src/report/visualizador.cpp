/*
 * Shows a prepared report in a dialog: a page area (TAreaPaginas) under a toolbar that CriarBarra
 * builds once. Toolbar actions, the page spin box and the zoom list call the area's navigation and
 * zoom methods. The area answers with PaginaMudou and ZoomMudou, and AtualizarNavegacao and
 * AtualizarZoomLista copy that state back into the widgets under signal blockers, so the round
 * trip does not loop. Find walks the report's rows from the page shown and remembers the last hit
 * in FUltimaEncontrada. Printing and PDF export pass a page range and a progress callback to the
 * report output functions and show any Erro they raise in a message box.
 */
#include "report/visualizador.h"

#include "platform/erro.h"
#include "common/ui/dialogos.h"
#include "report/areapaginas.h"
#include "report/renderizador.h"
#include "report/saida.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <variant>
#include <cmath>

namespace quorvat {

namespace {

// Zoom steps in percent, ascending. The + and − buttons walk this list, and the zoom combo's first
// nine items are these entries in this order, each holding its factor (z / 100) as item data.
constexpr std::array<int, 9> ZoomsLista{25, 50, 75, 100, 125, 150, 200, 250, 300};
// Indices of the two mode items added after the percentages: with nine steps, "Largura da página"
// is item 9 and "Página inteira" item 10. The activated handler and AtualizarZoomLista depend on
// this matching the order of the addItem calls.
constexpr int ItemLargura = static_cast<int>(ZoomsLista.size());
constexpr int ItemInteira = ItemLargura + 1;

// Shows progress over `total` pages; the returned callback reports whether
// the user let the job go on.
TProgressoPaginas Progresso(QProgressDialog& dialogo)
{
    // The callback keeps a reference to the dialog, so it must not be called after the dialog is
    // gone; Imprimir and SalvarPdf create both in the same scope. For a modal dialog, setValue
    // also processes pending events, which is how a click on Cancel gets noticed.
    return [&dialogo](int feitas) {
        dialogo.setValue(feitas);
        return !dialogo.wasCanceled();
    };
}

// Used for the Erro exceptions that printing and PDF export raise; the Critical icon sets these
// apart from the plain "not found" box.
void MostrarErro(const QString& texto)
{
    PedidoCaixa pedido;
    pedido.Texto = texto;
    pedido.Titulo = QStringLiteral("Atenção!");
    pedido.Icone = QMessageBox::Critical;
    Dialogos().Caixa(pedido);
}

} // namespace

// The report is held by reference only, so it must outlive the dialog.
TVisualizadorRelatorio::TVisualizadorRelatorio(const TRenderizadorRelatorio& relatorio, QWidget* parent)
    : QDialog(parent)
    , FRelatorio(relatorio)
{
    setWindowTitle(QStringLiteral("Visualização do relatório"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    FArea = new TAreaPaginas(relatorio, this);
    CriarBarra();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* barras = new QHBoxLayout;
    barras->setContentsMargins(0, 0, 0, 0);
    barras->setSpacing(0);
    // Stretch 1 gives all spare width to the main bar, so the close bar keeps its natural size.
    barras->addWidget(FBarra, 1);
    barras->addWidget(FBarraFechar);
    layout->addLayout(barras);
    layout->addWidget(FArea, 1);

    connect(FArea, &TAreaPaginas::PaginaMudou, this, &TVisualizadorRelatorio::AtualizarNavegacao);
    connect(FArea, &TAreaPaginas::ZoomMudou, this, &TVisualizadorRelatorio::AtualizarZoomLista);
    AtualizarNavegacao(0);
    AtualizarZoomLista(FArea->Zoom());
    resize(1000, 800);
    // Keyboard input starts on the pages rather than in a toolbar field.
    FArea->setFocus();
}

TVisualizadorRelatorio::~TVisualizadorRelatorio() = default;

void TVisualizadorRelatorio::CriarBarra()
{
    FBarra = new QToolBar(this);
    FBarra->setIconSize(QSize(20, 20));
    // Navigation uses the style's own arrows; the other buttons take the
    // desktop theme's icon when there is one and show their text otherwise.
    auto acao = [this](const std::variant<QStyle::StandardPixmap, QString>& icone, const QString& texto,
                       const QString& dica, const QList<QKeySequence>& teclas, auto&& alvo) {
        // Actions are added to FBarra in call order, so the order of the acao calls below is the
        // toolbar's left-to-right layout.
        const QIcon imagem = std::holds_alternative<QString>(icone)
                                 ? QIcon::fromTheme(std::get<QString>(icone))
                                 : style()->standardIcon(std::get<QStyle::StandardPixmap>(icone));
        auto* a = FBarra->addAction(imagem, texto);
        a->setToolTip(dica);
        a->setShortcuts(teclas);
        // A window shortcut fires wherever the focus is inside this dialog, including the spin box
        // and the search field.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, alvo);
        return a;
    };

    FPrimeira =
        acao(QStyle::SP_MediaSkipBackward, QStringLiteral("Primeira"), QStringLiteral("Primeira página (Ctrl+Home)"),
             {QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { PrimeiraPagina(); });
    FAnterior = acao(QStyle::SP_MediaSeekBackward, QStringLiteral("Anterior"), QStringLiteral("Página anterior (PgUp)"),
                     {QKeySequence(Qt::Key_PageUp)}, [this] { PaginaAnterior(); });

    FPagina = new QSpinBox(FBarra);
    FPagina->setRange(1, FRelatorio.TotalPaginas());
    FPagina->setToolTip(QStringLiteral("Número da página"));
    // valueChanged now fires only on Enter, the arrows or loss of focus, not on each digit. Typing
    // "12" therefore does not jump to page 1 first.
    FPagina->setKeyboardTracking(false);
    FPagina->setAccessibleName(QStringLiteral("Página"));
    FBarra->addWidget(FPagina);
    FTotal = new QLabel(QStringLiteral(" de %1 ").arg(FRelatorio.TotalPaginas()), FBarra);
    FBarra->addWidget(FTotal);
    connect(FPagina, &QSpinBox::valueChanged, this, [this](int pagina) {
        // The spin box counts from 1 and the area from 0. The check skips a navigation to the page
        // already shown.
        if (pagina - 1 != FArea->PaginaAtual())
            FArea->IrParaPagina(pagina - 1);
    });

    FProxima = acao(QStyle::SP_MediaSeekForward, QStringLiteral("Próxima"), QStringLiteral("Próxima página (PgDn)"),
                    {QKeySequence(Qt::Key_PageDown)}, [this] { ProximaPagina(); });
    FUltima = acao(QStyle::SP_MediaSkipForward, QStringLiteral("Última"), QStringLiteral("Última página (Ctrl+End)"),
                   {QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { UltimaPagina(); });
    FBarra->addSeparator();

    acao(u"zoom-out"_qs, QStringLiteral("−"), QStringLiteral("Diminuir zoom (Ctrl+-)"), {QKeySequence::ZoomOut},
         [this] { DiminuirZoom(); });
    FZoom = new QComboBox(FBarra);
    for (int z : ZoomsLista)
        FZoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    FZoom->addItem(QStringLiteral("Largura da página"));
    FZoom->addItem(QStringLiteral("Página inteira"));
    // As wide as "100%" needs, not as the longest item: the list opens wider.
    FZoom->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FZoom->setMinimumContentsLength(5);
    // The closed box is sized for five characters, but the open list is widened to its widest text
    // plus 24 px, so the two mode names are not cut off.
    FZoom->view()->setMinimumWidth(FZoom->view()->sizeHintForColumn(0) + 24);
    FZoom->setToolTip(QStringLiteral("Zoom"));
    FZoom->setAccessibleName(QStringLiteral("Zoom"));
    FBarra->addWidget(FZoom);
    // activated fires only on a user choice, never on setCurrentIndex, so AtualizarZoomLista's
    // updates do not come back here. Focus returns to the area afterwards so the page keys work
    // again.
    connect(FZoom, &QComboBox::activated, this, [this](int item) {
        if (item == ItemLargura)
            FArea->DefinirModoZoom(TAreaPaginas::TModoZoom::LarguraPagina);
        else if (item == ItemInteira)
            FArea->DefinirModoZoom(TAreaPaginas::TModoZoom::PaginaInteira);
        else if (item >= 0)
            FArea->DefinirZoom(FZoom->itemData(item).toDouble());
        FArea->setFocus();
    });
    acao(u"zoom-in"_qs, QStringLiteral("+"), QStringLiteral("Aumentar zoom (Ctrl++)"), {QKeySequence::ZoomIn},
         [this] { AumentarZoom(); });
    acao(u"zoom-fit-width"_qs, QStringLiteral("Largura da página"), QStringLiteral("Ajustar à largura da página"), {},
         [this] { FArea->DefinirModoZoom(TAreaPaginas::TModoZoom::LarguraPagina); });
    acao(u"zoom-fit-best"_qs, QStringLiteral("Página inteira"), QStringLiteral("Mostrar a página inteira"), {},
         [this] { FArea->DefinirModoZoom(TAreaPaginas::TModoZoom::PaginaInteira); });
    FTelaCheia = acao(u"view-fullscreen"_qs, QStringLiteral("Tela cheia"), QStringLiteral("Tela cheia (F11)"),
                      {QKeySequence(Qt::Key_F11)}, [this] { AlternarTelaCheia(); });
    // Checkable so the button shows whether full screen is on; AlternarTelaCheia sets the mark
    // itself.
    FTelaCheia->setCheckable(true);
    FBarra->addSeparator();

    FTextoBusca = new QLineEdit(FBarra);
    FTextoBusca->setPlaceholderText(QStringLiteral("Localizar texto ou valor"));
    FTextoBusca->setToolTip(QStringLiteral("Texto a localizar (Ctrl+F)"));
    FTextoBusca->setClearButtonEnabled(true);
    FTextoBusca->setMinimumWidth(160);
    FTextoBusca->setMaximumWidth(200);
    FBarra->addWidget(FTextoBusca);
    connect(FTextoBusca, &QLineEdit::returnPressed, this, [this] { Localizar(FTextoBusca->text()); });
    // Editing the text forgets the last hit, so a new search starts from the page shown instead of
    // after the previous match.
    connect(FTextoBusca, &QLineEdit::textChanged, this, [this] { FUltimaEncontrada = -1; });
    auto* focoBusca = new QAction(this);
    focoBusca->setShortcut(QKeySequence::Find);
    connect(focoBusca, &QAction::triggered, this, [this] {
        FTextoBusca->setFocus();
        FTextoBusca->selectAll();
    });
    addAction(focoBusca);
    acao(u"edit-find"_qs, QStringLiteral("Localizar"), QStringLiteral("Localizar o próximo produto com o texto (F3)"),
         {QKeySequence::FindNext}, [this] { Localizar(FTextoBusca->text()); });
    FBarra->addSeparator();

    acao(u"document-page-setup"_qs, QStringLiteral("Configurar página"),
         QStringLiteral("Configurar a página e a impressora"), {}, [this] { ConfigurarPagina(); });
    acao(u"document-print"_qs, QStringLiteral("Imprimir"), QStringLiteral("Imprimir (Ctrl+P)"), {QKeySequence::Print},
         [this] { Imprimir(); });
    acao(u"document-save-as"_qs, QStringLiteral("Salvar como PDF"),
         QStringLiteral("Salvar o relatório como PDF (Ctrl+S)"), {QKeySequence::Save}, [this] { SalvarPdf(); });
    // "Fechar" has a bar of its own at the right end, which never shrinks:
    // however narrow the window, it is not hidden behind the overflow arrow
    // of the main bar.
    FBarraFechar = new QToolBar(this);
    FBarraFechar->setIconSize(FBarra->iconSize());
    // No shortcut is set for Esc; the tooltip relies on QDialog's own Escape handling, which also
    // ends in reject().
    auto* fechar = FBarraFechar->addAction(QIcon::fromTheme(u"window-close"_qs), QStringLiteral("Fechar"));
    fechar->setToolTip(QStringLiteral("Fechar a visualização (Esc)"));
    connect(fechar, &QAction::triggered, this, [this] { reject(); });
}

int TVisualizadorRelatorio::PaginaAtual() const { return FArea->PaginaAtual(); }

// pagina counts from 0. The blocker stops setValue from sending valueChanged back into
// IrParaPagina. Example: with 5 pages, pagina 4 turns Próxima and Última off and leaves Primeira
// and Anterior on. With a single page, all four are off.
void TVisualizadorRelatorio::AtualizarNavegacao(int pagina)
{
    const int total = FRelatorio.TotalPaginas();
    const QSignalBlocker bloqueio(FPagina);
    FPagina->setValue(pagina + 1);
    FPrimeira->setEnabled(pagina > 0);
    FAnterior->setEnabled(pagina > 0);
    FProxima->setEnabled(pagina < total - 1);
    FUltima->setEnabled(pagina < total - 1);
}

// In a fit mode, the mode's item is shown whatever the numeric zoom is. Otherwise the factor is
// rounded to two decimals, so a zoom of 1.2500001 finds the "125%" item.
void TVisualizadorRelatorio::AtualizarZoomLista(double zoom)
{
    const QSignalBlocker bloqueio(FZoom);
    if (FArea->ModoZoom() == TAreaPaginas::TModoZoom::LarguraPagina) {
        FZoom->setCurrentIndex(ItemLargura);
        return;
    }
    if (FArea->ModoZoom() == TAreaPaginas::TModoZoom::PaginaInteira) {
        FZoom->setCurrentIndex(ItemInteira);
        return;
    }
    const int item = FZoom->findData(std::round(zoom * 100) / 100.0);
    if (item >= 0) {
        FZoom->setCurrentIndex(item);
        return;
    }
    // A zoom between the listed ones shows as a free percentage.
    FZoom->setCurrentIndex(-1);
    FZoom->setPlaceholderText(QStringLiteral("%1%").arg(qRound(zoom * 100)));
}

void TVisualizadorRelatorio::PrimeiraPagina() { FArea->IrParaPagina(0); }

void TVisualizadorRelatorio::PaginaAnterior() { FArea->IrParaPagina(FArea->PaginaAtual() - 1); }

void TVisualizadorRelatorio::ProximaPagina() { FArea->IrParaPagina(FArea->PaginaAtual() + 1); }

void TVisualizadorRelatorio::UltimaPagina() { FArea->IrParaPagina(FRelatorio.TotalPaginas() - 1); }

// Moves to the first step strictly above the current zoom. The 1e-6 tolerance makes a zoom equal
// to a step move on instead of staying put. Examples: 1.10 → 1.25, 1.25 → 1.50, and 3.5 (above the
// list) → 3.00.
void TVisualizadorRelatorio::AumentarZoom()
{
    const double atual = FArea->Zoom();
    for (int z : ZoomsLista) {
        if (z / 100.0 > atual + 1e-6) {
            FArea->DefinirZoom(z / 100.0);
            return;
        }
    }
    FArea->DefinirZoom(ZoomsLista.back() / 100.0);
}

// Mirror of AumentarZoom, walking the list downward: 1.10 → 1.00, 1.00 → 0.75, and 0.2 (below the
// list) → 0.25.
void TVisualizadorRelatorio::DiminuirZoom()
{
    const double atual = FArea->Zoom();
    for (auto z = ZoomsLista.rbegin(); z != ZoomsLista.rend(); ++z) {
        if (*z / 100.0 < atual - 1e-6) {
            FArea->DefinirZoom(*z / 100.0);
            return;
        }
    }
    FArea->DefinirZoom(ZoomsLista.front() / 100.0);
}

int TVisualizadorRelatorio::Localizar(const QString& texto)
{
    const QString procurado = texto.trimmed();
    const auto& linhas = FRelatorio.Linhas();
    if (procurado.isEmpty() || linhas.empty())
        return -1;
    // Row indices are held as long long, so page × LinhasPorPagina and the start-plus-step sum
    // cannot overflow int.
    const long long total = static_cast<long long>(linhas.size());
    const int pagina = FArea->PaginaAtual();
    long long inicio = static_cast<long long>(pagina) * TRenderizadorRelatorio::LinhasPorPagina;
    // Pressing F3 again on the same page continues after the last hit. After the user pages away,
    // the search restarts at the first row of the new page.
    if (FUltimaEncontrada >= 0 && TRenderizadorRelatorio::PaginaDaLinha(FUltimaEncontrada) == pagina)
        inicio = FUltimaEncontrada + 1;
    for (long long passo = 0; passo < total; ++passo) {
        // The modulo wraps the scan, so every row is checked exactly once. Example: 10 rows, start
        // 8 → rows 8, 9, 0, …, 7. A start of last hit + 1 that equals the row count wraps to 0.
        const long long i = (inicio + passo) % total;
        // The texts the row prints, so a value is found as the user reads it
        // ("20,50", "1.234,50"), never by a form the page does not show.
        const TTextosLinha textos = TextosLinha(linhas[static_cast<std::size_t>(i)]);
        if (std::any_of(textos.cbegin(), textos.cend(),
                        [&](const QString& t) { return t.contains(procurado, Qt::CaseInsensitive); })) {
            FUltimaEncontrada = i;
            FArea->IrParaPagina(TRenderizadorRelatorio::PaginaDaLinha(static_cast<std::size_t>(i)));
            return static_cast<int>(i);
        }
    }
    // No match leaves FUltimaEncontrada unchanged and shows an informational box with the default
    // icon.
    PedidoCaixa pedido;
    pedido.Texto = QStringLiteral("Texto não encontrado: \"%1\".").arg(procurado);
    pedido.Titulo = QStringLiteral("Atenção!");
    Dialogos().Caixa(pedido);
    return -1;
}

// Created lazily and kept for the dialog's lifetime, so choices made in page setup carry over into
// printing.
QPrinter& TVisualizadorRelatorio::Impressora()
{
    if (!FImpressora) {
        // The system's default printer, on the report's own A4 sheet.
        FImpressora = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FImpressora->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                               QPageLayout::Millimeter));
        // Full-page mode puts the origin at the paper's corner rather than at the printable area,
        // which matches the zero margins set above.
        FImpressora->setFullPage(true);
        FImpressora->setDocName(QStringLiteral("Lista de produtos a serem atualizados"));
    }
    return *FImpressora;
}

void TVisualizadorRelatorio::ConfigurarPagina()
{
    QPageSetupDialog dialogo(&Impressora(), this);
    Dialogos().Modal(dialogo);
}

void TVisualizadorRelatorio::Imprimir()
{
    QPrinter& impressora = Impressora();
    const int total = FRelatorio.TotalPaginas();
    QPrintDialog dialogo(&impressora, this);
    dialogo.setWindowTitle(QStringLiteral("Imprimir"));
    // The dialog works in pages counted from 1. It offers the whole report by default, plus a
    // range, the current page or a file.
    dialogo.setMinMax(1, total);
    dialogo.setFromTo(1, total);
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialogo.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dialogo.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (Dialogos().Modal(dialogo) != QDialog::Accepted)
        return;

    // Converts to pages counted from 0; all-pages and any other choice keep the whole report.
    int de = 0;
    int ate = total - 1;
    if (impressora.printRange() == QPrinter::PageRange) {
        de = impressora.fromPage() - 1;
        ate = impressora.toPage() - 1;
    } else if (impressora.printRange() == QPrinter::CurrentPage) {
        de = ate = FArea->PaginaAtual();
    }
    // Clamping keeps ate ≥ de, so the progress maximum is at least 1. Example with 5 pages: a
    // range of 5 to 2 gives de 4 and ate 4, so only page 5 prints; 4 to 9 gives pages 3 to 4.
    de = std::clamp(de, 0, total - 1);
    ate = std::clamp(ate, de, total - 1);

    QProgressDialog progresso(QStringLiteral("Imprimindo..."), QStringLiteral("Cancelar"), 0, ate - de + 1, this);
    progresso.setWindowTitle(QStringLiteral("Imprimir"));
    progresso.setWindowModality(Qt::WindowModal);
    // Zero minimum duration shows the progress dialog at once instead of after Qt's default delay.
    progresso.setMinimumDuration(0);
    try {
        ImprimirPaginas(FRelatorio, impressora, de, ate, Progresso(progresso));
    } catch (const Erro& erro) {
        // Closes the progress dialog before the error box opens, so the box is not left under it.
        progresso.cancel();
        MostrarErro(erro.Mensagem());
    }
}

void TVisualizadorRelatorio::SalvarPdf()
{
    QFileDialog dialogo(this, QStringLiteral("Salvar como PDF"), QDir::homePath(),
                        QStringLiteral("Arquivos PDF (*.pdf)"));
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setFileMode(QFileDialog::AnyFile);
    dialogo.setDefaultSuffix(QStringLiteral("pdf"));
    // The default suffix adds ".pdf" when the user types a name without it.
    dialogo.selectFile(QStringLiteral("produtos.pdf"));
    if (Dialogos().Modal(dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return;
    const QString caminho = dialogo.selectedFiles().constFirst();

    QProgressDialog progresso(QStringLiteral("Gerando o PDF..."), QStringLiteral("Cancelar"), 0,
                              FRelatorio.TotalPaginas(), this);
    progresso.setWindowTitle(QStringLiteral("Salvar como PDF"));
    progresso.setWindowModality(Qt::WindowModal);
    progresso.setMinimumDuration(0);
    try {
        // Qualified so that the call reaches the free function rather than this member of the same
        // name.
        quorvat::SalvarPdf(FRelatorio, caminho, Progresso(progresso));
    } catch (const Erro& erro) {
        progresso.cancel();
        MostrarErro(erro.Mensagem());
    }
}

void TVisualizadorRelatorio::AlternarTelaCheia()
{
    // Leaving full screen goes to the maximized state, not to the size the window had before.
    if (isFullScreen()) {
        showMaximized();
        // The mark is set from the state just chosen rather than left to the action's own toggle.
        FTelaCheia->setChecked(false);
    } else {
        showFullScreen();
        FTelaCheia->setChecked(true);
    }
}

} // namespace quorvat
