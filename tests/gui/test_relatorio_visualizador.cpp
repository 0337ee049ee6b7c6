// The preview: shown by ShowReport through the window door over a real
// query, paging, zoom, find, saving as PDF and printing.

#include "atualizacao/comandosatualizacao.h"
#include "common/ui/dialogos.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "report/areapaginas.h"
#include "report/relatorioprodutos.h"
#include "report/renderizador.h"
#include "report/visualizador.h"
#include "support/bancoteste.h"
#include "support/pastatemp.h"
#include "support/pdftexto.h"

#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace quorvat;

namespace {

// The product query shared by both runs of ShowReportPelaPorta.
const QString& Selecao = SelecaoProdutos;

// Fixed time for every report; initTestCase also makes the clock return it, so Preparado() can be
// compared with it.
const QDateTime Momento(QDate(2024, 2, 5), QTime(16, 30, 0));

// A report whose row i is named "PRODUTO i" except the rows given.
std::vector<TLinhaRelatorio> Produtos(int quantos, const QMap<int, QString>& nomes = {})
{
    // Row i has code 1000 + i and the same values, with rate and burden 18 now and 20.5 new.
    const auto r = [](double v) { return TNumero::Real(v); };
    std::vector<TLinhaRelatorio> linhas;
    for (int i = 0; i < quantos; ++i)
        linhas.push_back({QString::number(1000 + i), nomes.value(i, QStringLiteral("PRODUTO %1").arg(i)), r(18), r(0),
                          r(18), r(20.5), r(0), r(20.5)});
    return linhas;
}

// The rows the find looks through: rate and burden 12 (nothing changes)
// except two names and two rows whose printed values differ.
std::vector<TLinhaRelatorio> ProdutosDaBusca()
{
    // 200 rows, codes 1000 to 1199, so at 39 rows a page they span 6 pages.
    const auto r = [](double v) { return TNumero::Real(v); };
    std::vector<TLinhaRelatorio> linhas;
    for (int i = 0; i < 200; ++i)
        linhas.push_back(
            {QString::number(1000 + i), QStringLiteral("PRODUTO %1").arg(i), r(12), r(0), r(12), r(12), r(0), r(12)});
    // Both names differ in case from the search text, so finding them shows the search ignores
    // case.
    linhas[50].Nome = u"FEIJÃO PRETO"_qs;
    linhas[120].Nome = u"Feijão carioca"_qs;
    // 18,00 33,333 12,00 | 20,50 41,463 12,00
    linhas[130] = {u"1130"_qs, u"PRODUTO 130"_qs, r(18), r(33.333), r(12), r(20.5), r(41.4634), r(12)};
    // 1.234,50 0,000 19,00 | 1234,50 98,339 20,50
    linhas[160] = {u"1160"_qs, u"PRODUTO 160"_qs, r(1234.5), r(0), r(19), r(1234.5), r(98.3394), r(20.5)};
    // Apart from rows 130 and 160, every printed value is 12,00 or 0,000, so the value searches
    // can match only those two rows.
    return linhas;
}

// Installs a scripted door for one test and restores the real one after it.
struct TPortaRoteiro {
    TDialogosRoteiro Porta;
    // Each test declares this before its preview, so the preview is destroyed first and never asks
    // the door after it is reset.
    TPortaRoteiro() { DefinirDialogos(&Porta); }
    ~TPortaRoteiro() { DefinirDialogos(nullptr); }
};

// Takes the first QSpinBox child as the page field; the preview is expected to hold just one.
int PaginaDoCampo(const TVisualizadorRelatorio& janela) { return janela.findChild<QSpinBox*>()->value(); }

} // namespace

class TesteVisualizador : public QObject {
    Q_OBJECT
private slots:
    // "Fechar" stays on the bar, never behind its overflow arrow, on a
    // 1280-pixel screen and narrower (the texts are shown where the desktop
    // has no icon theme, the widest case).
    void FecharSempreVisivel_data()
    {
        QTest::addColumn<int>("largura");
        QTest::newRow("1280") << 1280;
        QTest::newRow("1024") << 1024;
        QTest::newRow("800") << 800;
    }

    // A widget hidden behind the toolbar's overflow arrow is not visible, so the visibility check
    // and the in-window rectangle prove the button stayed on the bar.
    void FecharSempreVisivel()
    {
        QFETCH(int, largura);
        // 80 rows, three pages, enough for the paging buttons to be enabled.
        const TRenderizadorRelatorio relatorio(Produtos(80), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.resize(largura, 800);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QAction* fechar = nullptr;
        // Finds the action by its visible text; if more than one matched, the last would be kept.
        for (QAction* a : janela.findChildren<QAction*>())
            if (a->text() == u"Fechar"_qs)
                fechar = a;
        QVERIFY(fechar);
        QWidget* botao = nullptr;
        for (QToolBar* barra : janela.findChildren<QToolBar*>())
            if (QWidget* w = barra->widgetForAction(fechar))
                botao = w;
        QVERIFY(botao);
        QVERIFY(botao->isVisible());
        const QRect onde(botao->mapTo(&janela, QPoint(0, 0)), botao->size());
        QVERIFY2(janela.rect().contains(onde), qPrintable(QStringLiteral("button at %1,%2 %3x%4 in a %5-pixel window")
                                                              .arg(onde.x())
                                                              .arg(onde.y())
                                                              .arg(onde.width())
                                                              .arg(onde.height())
                                                              .arg(janela.width())));
        // Shown whole, with its text, and it closes the preview.
        QVERIFY(onde.width() >= botao->sizeHint().width());
        // One click must reject the dialog exactly once.
        QSignalSpy rejeitado(&janela, &QDialog::rejected);
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(rejeitado.count(), 1);
    }

    void initTestCase()
    {
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Any preparation time taken from the clock now equals Momento; cleanupTestCase passes an
        // empty function to undo this.
        DefinirRelogio([] { return Momento; });
    }
    void cleanupTestCase() { DefinirRelogio({}); }

    // ShowReport reads the query from its first row to the end, whatever row
    // it stands on, and shows the preview maximized at 100 %, modal through
    // the door; a second showing lists only its own rows.
    void ShowReportPelaPorta()
    {
        teste::TPastaTemp pasta;
        teste::TBancoTeste banco(pasta);
        // DOCE is inserted but never appears in the printed rows, so the selection leaves it out.
        banco.Executar(QStringList{
            u"INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) "
            "VALUES ('A1', 7, 'CAFE', 18, 33.3333, 12)"_qs,
            u"INSERT INTO PRODUTOS VALUES ('A2', 3, 'ARROZ', NULL, 19, NULL, 19)"_qs,
            u"INSERT INTO PRODUTOS VALUES ('A3', 5, 'BOLACHA', NULL, 12, 0, 18)"_qs,
            u"INSERT INTO PRODUTOS VALUES ('A4', 9, 'DOCE', NULL, 17, 0, 17)"_qs,
        });
        db::TConexao conexao(banco.Parametros());
        db::TConsulta consulta(conexao);
        consulta.DefinirSQL(Selecao);
        consulta.Abrir();
        // The count is read and the cursor moved past the last row before ShowReport, so the
        // report must rewind the query itself to list the rows.
        consulta.TotalRegistros();
        while (!consulta.Fim())
            consulta.Proximo();

        TPortaRoteiro porta;
        std::vector<TLinhaRelatorio> vistas;
        bool maximizada = false;
        double zoom = 0;
        QString total;
        // Stands in for the modal loop: it records the preview's state and answers Rejected, so
        // the test never blocks.
        porta.Porta.AoModal = [&](QDialog& janela) {
            auto* v = qobject_cast<TVisualizadorRelatorio*>(&janela);
            if (!v)
                return int(QDialog::Rejected);
            maximizada = v->windowState().testFlag(Qt::WindowMaximized);
            zoom = v->Area().Zoom();
            // All label texts are joined; after trimming only "de 1" is left, so the total shows
            // one page for three rows.
            for (QLabel* l : v->findChildren<QLabel*>())
                total += l->text();
            return int(QDialog::Rejected);
        };
        TRelatorioProdutos relatorio(consulta);
        relatorio.ShowReport(true);
        QCOMPARE(porta.Porta.ModaisMostrados, 1);
        QVERIFY(maximizada);
        QCOMPARE(zoom, 1.0);
        QCOMPARE(total.trimmed(), u"de 1"_qs);
        QVERIFY(relatorio.Paginas());
        QCOMPARE(relatorio.Paginas()->Preparado(), Momento);

        auto textos = [&] {
            QStringList r;
            for (const TLinhaRelatorio& l : relatorio.Paginas()->Linhas()) {
                const TTextosLinha t = TextosLinha(l);
                // The eight texts are joined with bars, so an empty NULL value shows up as two
                // bars side by side, as in ARROZ's current reduction.
                r << QStringList(t.begin(), t.end()).join(u'|');
            }
            return r;
        };
        QCOMPARE(textos(), (QStringList{
                               u"3|ARROZ|19,00||19,00|20,50|0,000|20,50"_qs,
                               u"5|BOLACHA|12,00|0,000|18,00|12,00|-70,833|20,50"_qs,
                               u"7|CAFE|18,00|33,333|12,00|20,50|41,463|12,00"_qs,
                           }));
        // Reading the rows for the report leaves the caller's query open.
        QVERIFY(consulta.Aberta());

        // Next run: other products only.
        banco.Executar(QStringList{u"DELETE FROM PRODUTOS"_qs,
                                   u"INSERT INTO PRODUTOS VALUES ('B1', 11, 'ERVA', NULL, 19, 0, 12)"_qs});
        consulta.DefinirSQL(Selecao);
        consulta.Abrir();
        // Passing true drops the rows kept from the previous showing, so only ERVA is listed.
        relatorio.ShowReport(true);
        QCOMPARE(porta.Porta.ModaisMostrados, 2);
        QCOMPARE(textos(), QStringList{u"11|ERVA|19,00|0,000|12,00|20,50|41,463|12,00"_qs});

        // Without clearing, the rows of the new preparation follow the kept ones.
        banco.Executar(u"INSERT INTO PRODUTOS VALUES ('B2', 12, 'ALHO', NULL, 18, 0, 18)"_qs);
        consulta.DefinirSQL(Selecao);
        consulta.Abrir();
        // Passing false keeps ERVA from before; the fresh reading lists both products, so ERVA
        // appears twice.
        relatorio.ShowReport(false);
        QCOMPARE(textos(), (QStringList{
                               u"11|ERVA|19,00|0,000|12,00|20,50|41,463|12,00"_qs,
                               u"12|ALHO|18,00|0,000|18,00|20,50|0,000|20,50"_qs,
                               u"11|ERVA|19,00|0,000|12,00|20,50|41,463|12,00"_qs,
                           }));
    }

    void Teclado_data()
    {
        QTest::addColumn<QList<int>>("teclas");  // key | modifiers
        QTest::addColumn<QList<int>>("paginas"); // page shown after each (1-based)
        QTest::addColumn<bool>("inteira");       // whole-page zoom
        const int ctrl = int(Qt::ControlModifier);
        const QList<int> fim{Qt::Key_End | ctrl, Qt::Key_PageUp,      Qt::Key_PageDown,
                             Qt::Key_PageDown,   Qt::Key_Home | ctrl, Qt::Key_PageUp};
        QTest::newRow("page down and up")
            << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp} << QList<int>{2, 3, 2} << false;
        QTest::newRow("ends") << fim << QList<int>{5, 4, 5, 5, 1, 1} << false;
        // The last page cannot scroll to the top of a tall viewport.
        QTest::newRow("ends, whole page") << fim << QList<int>{5, 4, 5, 5, 1, 1} << true;
    }

    void Teclado()
    {
        QFETCH(QList<int>, teclas);
        QFETCH(QList<int>, paginas);
        QFETCH(bool, inteira);
        // 157 rows make 5 pages, the last with a single row.
        const TRenderizadorRelatorio relatorio(Produtos(39 * 4 + 1), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.resize(900, 900);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        if (inteira)
            janela.Area().DefinirModoZoom(TAreaPaginas::TModoZoom::PaginaInteira);
        for (int i = 0; i < teclas.size(); ++i) {
            // Each entry packs key and modifiers with a bitwise OR; the mask splits them back
            // apart.
            QTest::keyClick(&janela.Area(), Qt::Key(teclas[i] & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(teclas[i] & Qt::KeyboardModifierMask));
            // The 0-based page index and the 1-based field must both follow each key.
            QCOMPARE(janela.PaginaAtual() + 1, paginas[i]);
            QCOMPARE(PaginaDoCampo(janela), paginas[i]);
        }
    }

    void CampoDePaginaNavega()
    {
        // 156 rows fill exactly 4 pages, so the field's maximum is 4 and setting it to 3 selects
        // index 2.
        const TRenderizadorRelatorio relatorio(Produtos(39 * 4), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        auto* campo = janela.findChild<QSpinBox*>();
        QCOMPARE(campo->maximum(), 4);
        campo->setValue(3);
        QCOMPARE(janela.PaginaAtual(), 2);
        janela.PrimeiraPagina();
        // Moving through the window's own method updates the field as well.
        QCOMPARE(campo->value(), 1);
    }

    void EscFecha()
    {
        const TRenderizadorRelatorio relatorio(Produtos(3), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        // Escape pressed in the page area closes the preview as Rejected, just like the Fechar
        // button.
        QTest::keyClick(&janela.Area(), Qt::Key_Escape);
        QVERIFY(!janela.isVisible());
        QCOMPARE(janela.result(), int(QDialog::Rejected));
    }

    void Zoom()
    {
        const TRenderizadorRelatorio relatorio(Produtos(100), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.resize(900, 700);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        TAreaPaginas& area = janela.Area();
        QCOMPARE(area.Zoom(), 1.0);
        // 100 % is the sheet's real size on a 96-dpi screen.
        QCOMPARE(area.TamanhoPagina(), QSize(794, 1123));
        janela.AumentarZoom();
        // Zoom moves in steps of 0.25 here: 1 → 1.25 → 1.0 → 0.75.
        QCOMPARE(area.Zoom(), 1.25);
        janela.DiminuirZoom();
        janela.DiminuirZoom();
        QCOMPARE(area.Zoom(), 0.75);

        area.DefinirModoZoom(TAreaPaginas::TModoZoom::LarguraPagina);
        // In page-width mode the page fills the viewport's width, leaving at most 30 pixels of
        // slack.
        const int folgaLargura = area.viewport()->width() - area.TamanhoPagina().width();
        QVERIFY2(folgaLargura >= 0 && folgaLargura <= 30, qPrintable(QString::number(folgaLargura)));

        area.DefinirModoZoom(TAreaPaginas::TModoZoom::PaginaInteira);
        QVERIFY(area.TamanhoPagina().height() <= area.viewport()->height());
        QVERIFY(area.TamanhoPagina().width() <= area.viewport()->width());
        // Whole-page mode fits both sides inside the viewport, and at least one side is within 30
        // pixels of filling it.
        QVERIFY(area.viewport()->height() - area.TamanhoPagina().height() <= 30 ||
                area.viewport()->width() - area.TamanhoPagina().width() <= 30);

        // The mode follows the window's size.
        const double antes = area.Zoom();
        janela.resize(700, 500);
        // The fit is worked out again after the resize, which may be handled later, so QTRY_VERIFY
        // waits for the smaller zoom.
        QTRY_VERIFY(area.Zoom() < antes);
    }

    void Localizar_data()
    {
        QTest::addColumn<QStringList>("buscas");
        QTest::addColumn<QList<int>>("linhas"); // row found by each search (-1: none)
        // The third search goes past row 120 and wraps back to row 50.
        QTest::newRow("description, ignoring case, next and wrap")
            << QStringList{u"feijão"_qs, u"feijão"_qs, u"feijão"_qs} << QList<int>{50, 120, 50};
        QTest::newRow("code") << QStringList{u"1077"_qs} << QList<int>{77};
        QTest::newRow("absent") << QStringList{u"CHOCOLATE"_qs} << QList<int>{-1};
        // Values are found as the row prints them.
        QTest::newRow("new rate, next and wrap")
            << QStringList{u"20,50"_qs, u"20,50"_qs, u"20,50"_qs} << QList<int>{130, 160, 130};
        QTest::newRow("new reduction") << QStringList{u"41,463"_qs} << QList<int>{130};
        QTest::newRow("current reduction") << QStringList{u"33,333"_qs} << QList<int>{130};
        QTest::newRow("current rate, grouped") << QStringList{u"1.234,50"_qs} << QList<int>{160};
        QTest::newRow("new rate, not grouped") << QStringList{u"1234,50"_qs} << QList<int>{160};
        // Only the printed texts are searched: 20.5 with a dot and the unrounded 41,4634 are never
        // printed, so neither is found.
        QTest::newRow("stored value, not printed") << QStringList{u"20.5"_qs} << QList<int>{-1};
        QTest::newRow("unrounded value, not printed") << QStringList{u"41,4634"_qs} << QList<int>{-1};
    }

    void Localizar()
    {
        QFETCH(QStringList, buscas);
        QFETCH(QList<int>, linhas);
        TPortaRoteiro porta;
        const TRenderizadorRelatorio relatorio(ProdutosDaBusca(), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        for (int i = 0; i < buscas.size(); ++i) {
            // Localizar returns the row found, or -1; a found row moves the preview to its page,
            // row ÷ 39, so row 130 is on index 3 and row 160 on index 4.
            QCOMPARE(janela.Localizar(buscas[i]), linhas[i]);
            if (linhas[i] >= 0)
                QCOMPARE(janela.PaginaAtual(), linhas[i] / 39);
        }
        const bool ausente = linhas.contains(-1);
        // A failed search sends one message through the door; successful searches send none.
        QCOMPARE(porta.Porta.Pedidos.size(), ausente ? std::size_t(1) : std::size_t(0));
        if (ausente)
            QVERIFY(porta.Porta.Pedidos[0].Texto.startsWith(u"Texto não encontrado"_qs));
    }

    void SalvarPdfPelaPorta()
    {
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Arquivo(u"lista.pdf"_qs);
        TPortaRoteiro porta;
        // Answers only the file dialog, choosing the file inside the temporary folder and
        // accepting.
        porta.Porta.AoModal = [&](QDialog& janela) {
            auto* escolha = qobject_cast<QFileDialog*>(&janela);
            if (!escolha)
                return int(QDialog::Rejected);
            escolha->selectFile(arquivo);
            return int(QDialog::Accepted);
        };
        const TRenderizadorRelatorio relatorio(Produtos(80), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.SalvarPdf();
        QCOMPARE(porta.Porta.ModaisMostrados, 1);
        const QStringList paginas = teste::PaginasPdf(arquivo);
        // 80 rows = 39 + 39 + 2, so the PDF has 3 pages and the last one reads 3 de 3.
        QCOMPARE(paginas.size(), 3);
        QVERIFY(paginas[2].contains(u"Pág.: 3 de 3"_qs));
    }

    void ImprimirIntervaloPelaPorta()
    {
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Arquivo(u"impresso.pdf"_qs);
        TPortaRoteiro porta;
        const TRenderizadorRelatorio relatorio(Produtos(39 * 5), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        // The door fills in the preview's own printer before accepting, sending pages 2 and 3 to a
        // PDF file instead of a device.
        porta.Porta.AoModal = [&](QDialog& dialogo) {
            if (!qobject_cast<QPrintDialog*>(&dialogo))
                return int(QDialog::Rejected);
            QPrinter& impressora = janela.Impressora();
            impressora.setOutputFormat(QPrinter::PdfFormat);
            impressora.setOutputFileName(arquivo);
            impressora.setPrintRange(QPrinter::PageRange);
            impressora.setFromTo(2, 3);
            return int(QDialog::Accepted);
        };
        janela.Imprimir();
        QCOMPARE(porta.Porta.ModaisMostrados, 1);
        const QStringList paginas = teste::PaginasPdf(arquivo);
        QCOMPARE(paginas.size(), 2);
        QVERIFY(paginas[0].contains(u"Pág.: 2 de 5"_qs));
        QVERIFY(paginas[1].contains(u"Pág.: 3 de 5"_qs));
        // Row 39 is the first on page 2, so the range starts at the right row, while the page line
        // still counts all 5 pages.
        QVERIFY(paginas[0].contains(u"PRODUTO 39 "_qs));
    }

    void ImprimirCanceladoNaoImprime()
    {
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Arquivo(u"nada.pdf"_qs);
        TPortaRoteiro porta;
        const TRenderizadorRelatorio relatorio(Produtos(10), Momento, QString());
        TVisualizadorRelatorio janela(relatorio);
        janela.Impressora().setOutputFileName(arquivo);
        janela.Imprimir(); // the scripted door answers Rejected
        QCOMPARE(porta.Porta.ModaisMostrados, 1);
        // The print dialog was shown and rejected, so no output file is written even though a file
        // name was set.
        QVERIFY(!QFile::exists(arquivo));
    }
};

QTEST_MAIN(TesteVisualizador)
#include "test_relatorio_visualizador.moc"
