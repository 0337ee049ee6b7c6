// The product list with 100,000 rows: time from ShowReport to the first page
// painted in our preview, the same for QPrintPreviewDialog painting the same
// renderer, peak memory of both, and the time and memory to write the PDF.
//
// Each measurement runs in a child process of its own so that peak memory
// belongs to it alone. Usage: bench_relatorio [rows]   (default 100000)

#include "atualizacao/comandosatualizacao.h"
#include "common/ui/dialogos.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/regional.h"
#include "report/areapaginas.h"
#include "report/relatorioprodutos.h"
#include "report/renderizador.h"
#include "report/saida.h"
#include "report/visualizador.h"
#include "support/bancoteste.h"
#include "support/pastatemp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace quorvat;

namespace {

// Resident and peak resident memory of this process, in MB.
double MemoriaMb(const char* campo)
{
    // Scans /proc/self/status for the line that starts with `campo`, takes the first token after
    // the label and divides it by 1024. A line "VmRSS:   204800 kB" gives 200.0. It returns -1
    // when the file cannot be opened or the label is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : status.readAll().split('\n'))
        if (linha.startsWith(campo))
            return linha.mid(int(qstrlen(campo))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
// VmRSS is the current resident size and VmHWM its peak so far.
double Rss() { return MemoriaMb("VmRSS:"); }
double Pico() { return MemoriaMb("VmHWM:"); }

const QStringList Palavras =
    QStringLiteral("ARROZ FEIJAO BISCOITO RECHEADO CHOCOLATE LEITE INTEGRAL CAFE TORRADO MOIDO OLEO SOJA "
                   "MACARRAO ESPAGUETE SABAO PO DETERGENTE NEUTRO REFRIGERANTE COLA SUCO UVA")
        .split(u' ');

// Builds synthetic rows in memory. Each name has 3 to 6 words (3 + i % 4), taken at (i*7 + w*3)
// modulo the 22 words, then a size from 100 to 999. For i = 1 this gives "CAFE OLEO ESPAGUETE
// DETERGENTE 101 G".
std::vector<TLinhaRelatorio> Linhas(int quantas)
{
    std::vector<TLinhaRelatorio> linhas;
    linhas.reserve(std::size_t(quantas));
    for (int i = 0; i < quantas; ++i) {
        QString nome;
        for (int w = 0; w < 3 + i % 4; ++w)
            nome += (w ? u" "_qs : QString()) + Palavras[(i * 7 + w * 3) % Palavras.size()];
        nome += QStringLiteral(" %1 G").arg(100 + i % 900);
        // Every third row (i % 3 == 0) gets 12, the rest 18. For the 12 rows, the seventh value is
        // (12 / 20.5 − 1) × −100 ≈ 41.46; the other rows get 0.
        const double carga = i % 3 ? 18.0 : 12.0;
        linhas.push_back({QString::number(100000 + i), nome, TNumero::Real(i % 2 ? 18.0 : 19.0), TNumero::Real(0),
                          TNumero::Real(carga), TNumero::Real(20.5),
                          TNumero::Real(carga == 12.0 ? (12.0 / 20.5 - 1) * -100 : 0), TNumero::Real(20.5)});
    }
    return linhas;
}

// A fixed moment makes every phase render the same report.
QDateTime Momento() { return QDateTime(QDate(2025, 12, 12), QTime(14, 5, 9)); }

// Our preview over rows already in memory.
int Nosso(int quantas)
{
    // The RSS taken before and after building the rows gives the rows' own memory. The clock
    // starts after that, so first-page time leaves row building out.
    const double antes = Rss();
    auto linhas = Linhas(quantas);
    const double dados = Rss() - antes;
    QElapsedTimer relogio;
    relogio.start();
    TRenderizadorRelatorio relatorio(std::move(linhas), Momento(), QString());
    TVisualizadorRelatorio janela(relatorio);
    qint64 primeira = -1;
    // Pintado fires on every paint. Only the first sets `primeira` and schedules the page turn.
    QObject::connect(&janela.Area(), &TAreaPaginas::Pintado, &janela, [&] {
        if (primeira < 0) {
            primeira = relogio.elapsed();
            // Turn pages and change zoom once, then close.
            QTimer::singleShot(0, &janela, [&] {
                QElapsedTimer t;
                t.start();
                janela.UltimaPagina();
                // repaint paints at once, so the printed time includes drawing the last page and
                // the zoomed page, not just asking for them.
                janela.Area().repaint();
                janela.AumentarZoom();
                janela.Area().repaint();
                std::printf("ours: last page + zoom %lld ms\n", t.elapsed());
                janela.accept();
            });
        }
    });
    janela.setWindowState(Qt::WindowMaximized);
    // exec blocks until the deferred lambda calls accept.
    janela.exec();
    std::printf("ours: first page %lld ms; row data %.1f MB; peak %.1f MB\n", primeira, dados, Pico());
    return 0;
}

// QPrintPreviewDialog painting the same renderer.
int PreviewQt(int quantas)
{
    const double antes = Rss();
    auto linhas = Linhas(quantas);
    const double dados = Rss() - antes;
    QElapsedTimer relogio;
    relogio.start();
    TRenderizadorRelatorio relatorio(std::move(linhas), Momento(), QString());
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setFullPage(true);
    impressora.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog dialogo(&impressora);
    bool gravado = false;
    // Renders every page into the preview's printer, with newPage between pages. `gravado` records
    // that this whole render has finished.
    QObject::connect(&dialogo, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) {
        QPainter painter(p);
        for (int pagina = 0; pagina < relatorio.TotalPaginas(); ++pagina) {
            if (pagina)
                p->newPage();
            relatorio.PintarPagina(painter, pagina, p->resolution());
        }
        gravado = true;
    });
    qint64 primeira = -1;
    // Filters events for the whole application. A Paint event on any object whose parent is a
    // QGraphicsView schedules AoPintar after the event. It returns false so that the paint still
    // happens.
    struct TFiltro : QObject {
        std::function<void()> AoPintar;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && o->parent() && qobject_cast<QGraphicsView*>(o->parent()))
                QTimer::singleShot(0, this, [this] { AoPintar(); });
            return false;
        }
    } filtro;
    filtro.AoPintar = [&] {
        // Paints before paintRequested has finished are ignored. Only the first paint after it is
        // timed, and then the dialog closes.
        if (gravado && primeira < 0) {
            primeira = relogio.elapsed();
            dialogo.accept();
        }
    };
    qApp->installEventFilter(&filtro);
    dialogo.setWindowState(Qt::WindowMaximized);
    dialogo.exec();
    std::printf("QPrintPreviewDialog: first page %lld ms; row data %.1f MB; peak %.1f MB\n", primeira, dados, Pico());
    return 0;
}

// ShowReport over a real query of the embedded engine (rows fetched inside).
int ShowReport(int quantas)
{
    teste::TPastaTemp pasta;
    // The statement below crosses 0..999 with itself, giving up to 1,000,000 numbers, and keeps
    // those below `quantas`. For 100000, A.I runs from 0 to 99.
    teste::TBancoTeste banco(pasta);
    // Generated in one statement: a thousand numbers crossed with themselves.
    banco.Executar(
        QStringLiteral(
            "INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) "
            "WITH RECURSIVE N AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 999) "
            "SELECT 'P' || (A.I * 1000 + B.I), 100000 + A.I * 1000 + B.I, "
            "'PRODUTO DE TESTE NUMERO ' || (A.I * 1000 + B.I), IIF(MOD(B.I, 2) = 0, 18, 19), 0, "
            "IIF(MOD(B.I, 3) = 0, 12, 18) FROM N A CROSS JOIN N B WHERE A.I * 1000 + B.I < %1")
            .arg(quantas));
    db::TConexao conexao(banco.Parametros());
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(SelecaoProdutos);
    consulta.Abrir();
    QElapsedTimer t;
    t.start();
    // The time this call takes is reported as the fetch time, apart from the first-page time.
    const int total = consulta.TotalRegistros();
    const qint64 busca = t.elapsed();

    // Caixa answers every message box with Ok without showing it. Modal expects the report
    // preview, times its first Pintado and then accepts it through a deferred call.
    struct TPorta : TDialogos {
        QElapsedTimer Relogio;
        qint64 Primeira = -1;
        QMessageBox::StandardButton Caixa(const PedidoCaixa&) override { return QMessageBox::Ok; }
        int Modal(QDialog& janela) override
        {
            auto* v = qobject_cast<TVisualizadorRelatorio*>(&janela);
            QObject::connect(&v->Area(), &TAreaPaginas::Pintado, v, [this, v] {
                if (Primeira < 0) {
                    Primeira = Relogio.elapsed();
                    QTimer::singleShot(0, v, &QDialog::accept);
                }
            });
            return janela.exec();
        }
    } porta;
    // ShowReport's dialogs go through `porta` until this is reset to nullptr, before `porta`
    // leaves scope. The clock starts just before ShowReport, so Primeira is measured from that
    // call.
    DefinirDialogos(&porta);
    TRelatorioProdutos relatorio(consulta);
    porta.Relogio.start();
    relatorio.ShowReport(true);
    DefinirDialogos(nullptr);
    std::printf("ShowReport (%d database rows, fetched in %lld ms): first page %lld ms; peak %.1f MB\n", total, busca,
                porta.Primeira, Pico());
    return 0;
}

// The PDF of every page, with a progress dialog as the preview shows it.
int Pdf(int quantas)
{
    TRenderizadorRelatorio relatorio(Linhas(quantas), Momento(), QString());
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("relatorio.pdf"));
    QProgressDialog progresso(QStringLiteral("Gerando o PDF..."), QStringLiteral("Cancelar"), 0,
                              relatorio.TotalPaginas());
    progresso.setMinimumDuration(0);
    double rssInicio = 0;
    double rssMeio = 0;
    QElapsedTimer relogio;
    relogio.start();
    // Called with the pages done so far; returning false asks SalvarPdf to stop. RSS is sampled at
    // page 50 and at TotalPaginas() − 1. A sample stays 0 if the callback never reports that
    // count.
    const bool ok = SalvarPdf(relatorio, arquivo, [&](int feitas) {
        progresso.setValue(feitas);
        if (feitas == 50)
            rssInicio = Rss();
        if (feitas == relatorio.TotalPaginas() - 1)
            rssMeio = Rss();
        return !progresso.wasCanceled();
    });
    const qint64 ms = relogio.elapsed();
    std::printf("PDF: %d pages in %lld ms (%s), %.1f MB; RSS at page 50 %.1f MB, at the last %.1f MB; peak %.1f MB\n",
                relatorio.TotalPaginas(), ms, ok ? "complete" : "cancelled", QFile(arquivo).size() / 1048576.0,
                rssInicio, rssMeio, Pico());
    return 0;
}

} // namespace

// With a phase name and a row count, it runs that one phase. Otherwise it runs each phase in turn,
// in a child process of this same program. An unknown phase name returns 2.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QStringList args = app.arguments();
    if (args.size() >= 3) {
        const int quantas = args[2].toInt();
        if (args[1] == u"nosso")
            return Nosso(quantas);
        if (args[1] == u"qt")
            return PreviewQt(quantas);
        if (args[1] == u"showreport")
            return ShowReport(quantas);
        if (args[1] == u"pdf")
            return Pdf(quantas);
        return 2;
    }
    // A single argument gives the row count for every phase.
    const QString quantas = args.size() >= 2 ? args[1] : QStringLiteral("100000");
    for (const QString& fase : {u"showreport"_qs, u"nosso"_qs, u"qt"_qs, u"pdf"_qs}) {
        QProcess filho;
        // The child's printf lines reach this process's console.
        filho.setProcessChannelMode(QProcess::ForwardedChannels);
        filho.start(app.applicationFilePath(), {fase, quantas});
        // Each child ends before the next starts, so peak memory figures never overlap.
        filho.waitForFinished(-1);
    }
    return 0;
}
