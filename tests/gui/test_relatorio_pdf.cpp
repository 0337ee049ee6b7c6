// The product list written to PDF and read back as text: what reaches the
// file is what the user sees and prints.

#include "platform/erro.h"
#include "platform/regional.h"
#include "report/renderizador.h"
#include "report/saida.h"
#include "support/discopequeno.h"
#include "support/pastatemp.h"
#include "support/pdftexto.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

using namespace quorvat;

namespace {

// A fixed moment keeps the header predictable: in pt_BR it prints "sexta-feira, 12 de dezembro de
// 2025 | 14:05:09".
const QDateTime Momento(QDate(2025, 12, 12), QTime(14, 5, 9));
const QString Contato = QStringLiteral("Suporte Quorvat: (11) 4000-1234 - www.quorvat.com.br");
// Wider than the description column, so only the words on its first line are printed.
const QString NomeLongo = QStringLiteral("BISCOITO RECHEADO DE CHOCOLATE COM AVELÃ EMBALAGEM FAMÍLIA 400 G");

// A row with its current values and the new ones (as the database gives them).
TLinhaRelatorio Linha(const QString& codigo, const QString& nome, double aliquota, double reducao, double carga,
                      double novaAliquota, double novaReducao, double novaCarga)
{
    // Each number is wrapped with TNumero::Real, the form the row's fields take.
    const auto r = [](double v) { return TNumero::Real(v); };
    return {codigo, nome, r(aliquota), r(reducao), r(carga), r(novaAliquota), r(novaReducao), r(novaCarga)};
}

TLinhaRelatorio Produto(int i)
{
    // Produto(7) gives code "1007", name "PRODUTO 00007" (five digits, zero-padded) and rates 18 /
    // 0 / 18 becoming 20.5 / 0 / 20.5.
    return Linha(QString::number(1000 + i), QStringLiteral("PRODUTO %1").arg(i, 5, 10, QLatin1Char('0')), 18, 0, 18,
                 20.5, 0, 20.5);
}

std::vector<TLinhaRelatorio> Produtos(int quantos)
{
    std::vector<TLinhaRelatorio> linhas;
    for (int i = 0; i < quantos; ++i)
        linhas.push_back(Produto(i));
    return linhas;
}

// The resolution is part of the file name, so two renderings in the same folder, as in
// MesmasQuebrasEmQualquerResolucao, do not overwrite each other.
QStringList PaginasDoRelatorio(const TRenderizadorRelatorio& relatorio, const teste::TPastaTemp& pasta, int dpi = 1200)
{
    const QString arquivo = pasta.Arquivo(QStringLiteral("relatorio-%1.pdf").arg(dpi));
    // SalvarPdf returns false when cancelled; callers here expect pages, so a cancel becomes an
    // exception.
    if (!SalvarPdf(relatorio, arquivo, {}, dpi))
        throw std::runtime_error("PDF cancelled");
    return teste::PaginasPdf(arquivo);
}

// Data lines of a page: those that start with a product code.
QStringList LinhasDeDados(const QString& pagina)
{
    // Static so the pattern is built once; a line counts as data only when it opens with digits
    // and a space, which no header line does.
    static const QRegularExpression codigo(QStringLiteral("^\\d+ "));
    return teste::LinhasNormalizadas(pagina).filter(codigo);
}

void VerificarCabecalhos(const QString& pagina, int numero, int total)
{
    const QStringList linhas = teste::LinhasNormalizadas(pagina);
    const QString texto = linhas.join(u'\n');
    QVERIFY(texto.contains(u"Lista de produtos a serem atualizados"_qs));
    QVERIFY(texto.contains(u"sexta-feira, 12 de dezembro de 2025 | 14:05:09"_qs));
    QVERIFY2(texto.contains(QStringLiteral("Pág.: %1 de %2").arg(numero).arg(total)), qPrintable(texto));
    QVERIFY(texto.contains(u"Alíquotas atuais % Novas alíquotas %"_qs));
    QVERIFY(texto.contains(u"Código Descrição Alíquota Redução Carga Alíquota Redução Carga"_qs));
    // The support contact must be the last text line of every page, below all data.
    QCOMPARE(linhas.constLast(), Contato);
}

} // namespace

class TestePdfRelatorio : public QObject {
    Q_OBJECT
private slots:
    // pt_BR is set once for every test: comma decimals, dot thousand separators and Portuguese day
    // and month names.
    void initTestCase() { DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void QuarentaProdutosEmDuasPaginas()
    {
        struct Caso {
            TLinhaRelatorio Linha;
            QString Valores; // current rate, reduction, burden, then the new ones
        };
        // Reduction is printed with three decimals and the other columns with two; 41.4634 becomes
        // 41,463, a negative such as -70.8333 keeps its sign, and 1234.5 reads "1.234,50" in the
        // current column but "1234,50" in the new one.
        const std::vector<Caso> casos{
            {Linha(u"5001"_qs, u"ARROZ"_qs, 18, 33.333, 12, 20.5, 41.4634, 12),
             u"18,00 33,333 12,00 20,50 41,463 12,00"_qs},
            {Linha(u"5002"_qs, u"FEIJAO"_qs, 19, 0, 19, 20.5, 0, 20.5), u"19,00 0,000 19,00 20,50 0,000 20,50"_qs},
            {Linha(u"5003"_qs, u"MACARRAO"_qs, 12, 0, 18, 12, -70.8333, 20.5),
             u"12,00 0,000 18,00 12,00 -70,833 20,50"_qs},
            {Linha(u"5004"_qs, u"OLEO"_qs, 19, 5.263, 18, 20.5, 0, 20.5), u"19,00 5,263 18,00 20,50 0,000 20,50"_qs},
            {Linha(u"5005"_qs, u"SAL"_qs, 1234.5, 0, 18, 1234.5, 98.3394, 20.5),
             u"1.234,50 0,000 18,00 1234,50 98,339 20,50"_qs},
        };
        std::vector<TLinhaRelatorio> linhas;
        for (const Caso& c : casos)
            linhas.push_back(c.Linha);
        linhas.push_back(Linha(u"5006"_qs, NomeLongo, 18, 0, 18, 20.5, 0, 20.5));
        // Ordinary products fill positions 6 to 38, giving 39 rows, a full page; the row appended
        // next is the 40th and must move to page two alone.
        while (linhas.size() < 39)
            linhas.push_back(Produto(static_cast<int>(linhas.size())));
        linhas.push_back(Linha(u"9999"_qs, u"ÚLTIMO PRODUTO"_qs, 19, 0, 19, 20.5, 0, 20.5));

        teste::TPastaTemp pasta;
        const QStringList paginas = PaginasDoRelatorio(TRenderizadorRelatorio(linhas, Momento, Contato), pasta);
        QCOMPARE(paginas.size(), 2);
        VerificarCabecalhos(paginas[0], 1, 2);
        VerificarCabecalhos(paginas[1], 2, 2);

        const QStringList primeira = LinhasDeDados(paginas[0]);
        QCOMPARE(primeira.size(), 39);
        for (const Caso& c : casos) {
            // The code and a space pick the single line of each case, so "5001" never matches
            // "50010".
            const QStringList achadas = primeira.filter(QRegularExpression(QStringLiteral("^%1 ").arg(c.Linha.Codigo)));
            QCOMPARE(achadas.size(), 1);
            QCOMPARE(achadas[0], QStringLiteral("%1 %2 %3").arg(c.Linha.Codigo, c.Linha.Nome, c.Valores));
        }

        // The long name shows only the words on its first line.
        const QString todo = paginas.join(u'\n');
        QVERIFY(todo.contains(u"BISCOITO RECHEADO DE"_qs));
        // The cut words must be absent from the file itself, not just hidden or drawn outside the
        // box.
        QVERIFY2(!todo.contains(u"FAMÍLIA"_qs), "hidden text reached the PDF");
        QVERIFY(!todo.contains(u"400 G"_qs));

        const QStringList segunda = LinhasDeDados(paginas[1]);
        QCOMPARE(segunda, QStringList{u"9999 ÚLTIMO PRODUTO 19,00 0,000 19,00 20,50 0,000 20,50"_qs});
    }

    // The date and time line of the page header, read back from the PDF:
    // every word printed, the time clear of the date's bar and inside the
    // page's printable width, in every locale and with 12-hour times.
    void CabecalhoCabeEmCadaRegiao_data()
    {
        QTest::addColumn<QLocale>("local");
        QTest::addColumn<QTime>("momento");
        const QList<std::pair<const char*, QLocale>> locais{
            {"pt_BR", QLocale(QLocale::Portuguese, QLocale::Brazil)},
            {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
            {"en_GB", QLocale(QLocale::English, QLocale::UnitedKingdom)},
            {"en_AU", QLocale(QLocale::English, QLocale::Australia)},
            {"es_US", QLocale(QLocale::Spanish, QLocale::UnitedStates)},
            {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
            {"fr_FR", QLocale(QLocale::French, QLocale::France)},
        };
        for (const auto& [nome, local] : locais) {
            QTest::addRow("%s 21:09:50", nome) << local << QTime(21, 9, 50);
            // The widest digits of a 12-hour clock, and a morning time.
            QTest::addRow("%s 12:58:58", nome) << local << QTime(12, 58, 58);
            QTest::addRow("%s 08:00:00", nome) << local << QTime(8, 0, 0);
        }
    }

    void CabecalhoCabeEmCadaRegiao()
    {
        QFETCH(QLocale, local);
        QFETCH(QTime, momento);
        // The locale must be set before the renderer is built and its date and time texts read,
        // since both follow the current locale.
        DefinirRegional(local);
        // A Wednesday of September: long weekday and month names.
        const TRenderizadorRelatorio relatorio(Produtos(1), QDateTime(QDate(2026, 9, 30), momento), Contato);
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Arquivo(u"cabecalho.pdf"_qs);
        const bool salvo = SalvarPdf(relatorio, arquivo, {}, 1200);
        const QString data = relatorio.TextoData();
        const QString hora = relatorio.TextoHora();
        // pt_BR is restored before any check, because a failing QVERIFY returns early and would
        // leave the other tests in a foreign locale.
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(salvo);
        const QList<QList<teste::TPalavraPdf>> paginas = teste::PalavrasPdf(arquivo);
        QCOMPARE(paginas.size(), 1);

        // The line's words: the header band's second line (10 to 14 mm below
        // the printable area's top, itself 10 mm from the paper's edge).
        QList<teste::TPalavraPdf> linha;
        // A 10 mm edge plus the band's 10 to 14 mm gives 20 to 24 mm from the top; words whose
        // centre lies between 20 and 23.7 mm are taken as that line.
        for (const teste::TPalavraPdf& p : paginas[0])
            if (p.CaixaMm.center().y() > 20.0 && p.CaixaMm.center().y() < 23.7)
                linha << p;
        const auto normal = [](QString t) {
            // Locale formats may put narrow or plain no-break spaces into dates and times; both
            // become ordinary spaces, and simplified() collapses runs, so the comparison ignores
            // spacing.
            t.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
            return t.simplified();
        };
        QStringList textos;
        for (const teste::TPalavraPdf& p : linha)
            textos << p.Texto;
        const QString esperado = normal(data + u' ' + hora);
        QCOMPARE(normal(textos.join(u' ')), esperado);

        // The last "|" on the line is taken, and at least one word must follow it.
        qsizetype barra = -1;
        for (qsizetype i = 0; i < linha.size(); ++i)
            if (linha[i].Texto == u"|"_qs)
                barra = i;
        QVERIFY(barra >= 0 && barra + 1 < linha.size());
        const double fimBarra = linha[barra].CaixaMm.right();
        for (qsizetype i = barra + 1; i < linha.size(); ++i) {
            // A blank's width at least between the bar and the time.
            QVERIFY2(linha[i].CaixaMm.left() >= fimBarra + 0.7,
                     qPrintable(QStringLiteral("\"%1\" starts at %2 mm, the bar ends at %3 mm")
                                    .arg(linha[i].Texto)
                                    .arg(linha[i].CaixaMm.left())
                                    .arg(fimBarra)));
            // Inside the time's box, whose right edge is the page header's.
            QVERIFY2(
                linha[i].CaixaMm.right() <= 10.0 + 172.93 + 15.48 + 0.05,
                qPrintable(QStringLiteral("\"%1\" ends at %2 mm").arg(linha[i].Texto).arg(linha[i].CaixaMm.right())));
        }
        // The line must not begin left of the printable area's 10 mm edge.
        QVERIFY(linha.first().CaixaMm.left() >= 10.0);
    }

    void Paginas_data()
    {
        QTest::addColumn<int>("produtos");
        QTest::addColumn<int>("paginas");
        QTest::addColumn<int>("naUltima");
        QTest::newRow("1") << 1 << 1 << 1;
        // Pages hold 39 rows: 40 products give 39 + 1, and 79 give 39 + 39 + 1 on three pages.
        QTest::newRow("39") << 39 << 1 << 39;
        QTest::newRow("40") << 40 << 2 << 1;
        QTest::newRow("78") << 78 << 2 << 39;
        QTest::newRow("79") << 79 << 3 << 1;
    }

    void Paginas()
    {
        QFETCH(int, produtos);
        QFETCH(int, paginas);
        QFETCH(int, naUltima);
        teste::TPastaTemp pasta;
        const QStringList texto =
            PaginasDoRelatorio(TRenderizadorRelatorio(Produtos(produtos), Momento, Contato), pasta);
        QCOMPARE(texto.size(), paginas);
        QStringList todas;
        for (int p = 0; p < paginas; ++p) {
            VerificarCabecalhos(texto[p], p + 1, paginas);
            const QStringList dados = LinhasDeDados(texto[p]);
            // Every page but the last is full, with 39 rows.
            QCOMPARE(dados.size(), p + 1 < paginas ? 39 : naUltima);
            todas << dados;
        }
        // Every product once, in the order given.
        QCOMPARE(todas.size(), produtos);
        // Row i must begin with code 1000 + i and the zero-padded name, so no product is lost,
        // repeated or moved between pages.
        for (int i = 0; i < produtos; ++i)
            QVERIFY(
                todas[i].startsWith(QStringLiteral("%1 PRODUTO %2 ").arg(1000 + i).arg(i, 5, 10, QLatin1Char('0'))));
    }

    // Names of growing length around the box's width: whatever resolution the
    // page is painted at, the same words are shown and the same are cut.
    void MesmasQuebrasEmQualquerResolucao_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("screen 96") << 96;
        QTest::newRow("150") << 150;
        QTest::newRow("printer 300") << 300;
        QTest::newRow("600") << 600;
    }

    void MesmasQuebrasEmQualquerResolucao()
    {
        QFETCH(int, dpi);
        const QStringList palavras =
            QStringLiteral("Queijo minas frescal light iogurte natural integral desnatado com mel e granola crocante "
                           "sabor morango tradicional pote familiar")
                .split(u' ');
        std::vector<TLinhaRelatorio> linhas;
        for (int i = 0; i < 39; ++i) {
            QString nome;
            // Row i takes 4 + i / 3 words, at most the 18 in the list, starting at word i and
            // wrapping around; row 5 takes five words starting at "natural".
            for (int w = 0; w < 4 + i / 3 && w < palavras.size(); ++w)
                nome += (w ? u" "_qs : QString()) + palavras[(w + i) % palavras.size()];
            // Zero to three 'l', a narrow letter, nudge the width in small steps so some names
            // fall just either side of the box's edge.
            nome += QString(i % 4, u'l'); // fine steps in width
            linhas.push_back(Linha(QString::number(100 + i), nome, 18, 0, 12, 20.5, 41.4634, 12));
        }
        const TRenderizadorRelatorio relatorio(linhas, Momento, Contato);
        teste::TPastaTemp pasta;
        // The whole first page at 1200 dpi is the reference; the same page at the row's resolution
        // must produce identical text lines.
        const QStringList referencia = teste::LinhasNormalizadas(PaginasDoRelatorio(relatorio, pasta, 1200)[0]);
        const QStringList outra = teste::LinhasNormalizadas(PaginasDoRelatorio(relatorio, pasta, dpi)[0]);
        QCOMPARE(outra, referencia);
        // The sample does reach past the box, so cutting is exercised.
        int cortados = 0;
        for (const TLinhaRelatorio& l : linhas)
            cortados += referencia.filter(QStringLiteral("%1 %2 ").arg(l.Codigo, l.Nome)).isEmpty();
        QVERIFY(cortados > 5);
    }

    // The A4 page in an area of a sheet (mm): real size when it fits, else
    // reduced to the tighter side; centred.
    void EncaixeNoPapel_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QPointF>("origem");
        QTest::addColumn<double>("escala");
        // The page is never enlarged: on A3 it keeps scale 1 and is centred at ((297 - 210) / 2,
        // (420 - 297) / 2) = (43.5, 61.5).
        QTest::newRow("A4 portrait") << QRectF(0, 0, 210, 297) << QPointF(0, 0) << 1.0;
        QTest::newRow("A3 portrait, real size") << QRectF(0, 0, 297, 420) << QPointF(43.5, 61.5) << 1.0;
        // Letter is wider and shorter than A4: its height decides.
        QTest::newRow("Letter portrait") << QRectF(0, 0, 215.9, 279.4) << QPointF(9.172, 0) << 0.940741;
        // 210 / 297 = 0.707071, so the width is 148.485 mm and the x origin is (297 - 148.485) / 2
        // = 74.258.
        QTest::newRow("A4 landscape") << QRectF(0, 0, 297, 210) << QPointF(74.258, 0) << 0.707071;
        // Margins of 20 mm on A4: the width decides, and the area starts at the margin.
        QTest::newRow("A4, 20 mm margins") << QRectF(20, 20, 170, 257) << QPointF(20, 28.286) << 0.809524;
    }

    void EncaixeNoPapel()
    {
        QFETCH(QRectF, area);
        QFETCH(QPointF, origem);
        QFETCH(double, escala);
        const TEncaixePagina encaixe = EncaixarPagina(area);
        // The scale must match within 1e-6 and the origin within 1e-3 mm.
        QVERIFY2(std::abs(encaixe.Escala - escala) < 1e-6, qPrintable(QString::number(encaixe.Escala, 'f', 6)));
        QVERIFY2(std::abs(encaixe.OrigemMm.x() - origem.x()) < 1e-3 &&
                     std::abs(encaixe.OrigemMm.y() - origem.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1 %2").arg(encaixe.OrigemMm.x()).arg(encaixe.OrigemMm.y())));
    }

    void AreaVaziaEhErro()
    {
        // A zero width or a negative height is rejected with Erro rather than a scale of zero or
        // below.
        QVERIFY_THROWS_EXCEPTION(Erro, EncaixarPagina(QRectF(10, 10, 0, 277)));
        QVERIFY_THROWS_EXCEPTION(Erro, EncaixarPagina(QRectF(10, 10, 190, -5)));
    }

    // Printed through QPrinter on other paper than A4 portrait, every page
    // keeps its header, all columns, its last row and its footer.
    void ImprimeAPaginaInteiraEmQualquerPapel_data()
    {
        QTest::addColumn<int>("papel"); // QPageSize::PageSizeId
        QTest::addColumn<int>("orientacao");
        QTest::addColumn<double>("margem"); // mm on every side
        QTest::addColumn<QSizeF>("pontos"); // expected sheet size in points
        // 210 × 297 mm at 72 points per 25.4 mm gives 595.276 × 841.89 points.
        QTest::newRow("A4 portrait") << int(QPageSize::A4) << int(QPageLayout::Portrait) << 0.0
                                     << QSizeF(595.276, 841.89);
        QTest::newRow("Letter portrait") << int(QPageSize::Letter) << int(QPageLayout::Portrait) << 0.0
                                         << QSizeF(612, 792);
        QTest::newRow("A4 landscape") << int(QPageSize::A4) << int(QPageLayout::Landscape) << 0.0
                                      << QSizeF(841.89, 595.276);
        QTest::newRow("Letter landscape")
            << int(QPageSize::Letter) << int(QPageLayout::Landscape) << 0.0 << QSizeF(792, 612);
        QTest::newRow("A4 portrait, 25 mm margins")
            << int(QPageSize::A4) << int(QPageLayout::Portrait) << 25.0 << QSizeF(595.276, 841.89);
    }

    void ImprimeAPaginaInteiraEmQualquerPapel()
    {
        QFETCH(int, papel);
        QFETCH(int, orientacao);
        QFETCH(double, margem);
        QFETCH(QSizeF, pontos);
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Arquivo(u"impresso.pdf"_qs);
        QPrinter impressora(QPrinter::HighResolution);
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(arquivo);
        // With full page on, painting coordinates start at the paper's corner instead of inside
        // the printer margins.
        impressora.setFullPage(true);
        QVERIFY(impressora.setPageLayout(
            QPageLayout(QPageSize(QPageSize::PageSizeId(papel)), QPageLayout::Orientation(orientacao),
                        QMarginsF(margem, margem, margem, margem), QPageLayout::Millimeter)));
        const TRenderizadorRelatorio relatorio(Produtos(40), Momento, Contato);
        // Both pages must come out, as the two-page checks below require.
        QVERIFY(ImprimirPaginas(relatorio, impressora, 0, 1));

        const QSizeF tamanho = teste::TamanhoPaginaPdf(arquivo);
        // The sheet size must match the chosen paper and orientation within one point; margins do
        // not change it.
        QVERIFY2(std::abs(tamanho.width() - pontos.width()) < 1 && std::abs(tamanho.height() - pontos.height()) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(tamanho.width()).arg(tamanho.height())));
        const QStringList paginas = teste::PaginasPdf(arquivo);
        QCOMPARE(paginas.size(), 2);
        VerificarCabecalhos(paginas[0], 1, 2);
        VerificarCabecalhos(paginas[1], 2, 2);
        const QStringList primeira = LinhasDeDados(paginas[0]);
        QCOMPARE(primeira.size(), 39);
        QCOMPARE(primeira.constFirst(), u"1000 PRODUTO 00000 18,00 0,000 18,00 20,50 0,000 20,50"_qs);
        QCOMPARE(primeira.constLast(), u"1038 PRODUTO 00038 18,00 0,000 18,00 20,50 0,000 20,50"_qs);
        QCOMPARE(LinhasDeDados(paginas[1]), QStringList{u"1039 PRODUTO 00039 18,00 0,000 18,00 20,50 0,000 20,50"_qs});
    }

    void CancelarNaoGravaArquivo()
    {
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Gravar(u"anterior.pdf"_qs, QByteArray("conteúdo anterior"));
        const TRenderizadorRelatorio relatorio(Produtos(200), Momento, Contato);
        int chamadas = 0;
        // The callback receives a page count and asks to go on while that count is below 2.
        const bool completo = SalvarPdf(relatorio, arquivo, [&](int feitas) {
            ++chamadas;
            return feitas < 2;
        });
        QVERIFY(!completo);
        QCOMPARE(chamadas, 3);
        // The earlier file keeps its exact bytes, so a cancelled save leaves no partial PDF
        // behind.
        QCOMPARE(pasta.Ler(u"anterior.pdf"_qs), QByteArray("conteúdo anterior"));
    }

    void PastaInexistenteEhErro()
    {
        teste::TPastaTemp pasta;
        const TRenderizadorRelatorio relatorio(Produtos(1), Momento, Contato);
        // A folder that does not exist is reported with EArquivo, not with a false return.
        QVERIFY_THROWS_EXCEPTION(EArquivo, SalvarPdf(relatorio, pasta.Arquivo(u"nao/existe/x.pdf"_qs)));
    }

    // A full disk half-way through the pages: the error is raised and the
    // earlier PDF stays as it was.
    void DiscoCheioDeixaOPdfAnterior()
    {
        // A 256 KiB tmpfs; mounting needs root, otherwise the test is skipped.
        teste::TDiscoPequeno disco(256 * 1024);
        if (!disco.Montado())
            QSKIP("needs root for a small tmpfs");
        const QString arquivo = disco.Caminho() + u"relatorio.pdf"_qs;
        QFile anterior(arquivo);
        QVERIFY(anterior.open(QIODevice::WriteOnly));
        // 18 bytes: the text has 17 characters, but "ú" takes two bytes in UTF-8.
        QCOMPARE(anterior.write("conteúdo anterior"), qint64(18));
        anterior.close();
        // Takes up the disk's remaining space, so writing the new PDF runs out of room part-way.
        disco.Encher();
        const TRenderizadorRelatorio relatorio(Produtos(400), Momento, Contato);
        QVERIFY_THROWS_EXCEPTION(EArquivo, SalvarPdf(relatorio, arquivo, {}, 300));
        QVERIFY(anterior.open(QIODevice::ReadOnly));
        QCOMPARE(anterior.readAll(), QByteArray("conteúdo anterior"));
        // No leftover temporary file: only the filler and the untouched original remain, hidden
        // files included.
        QCOMPARE(QDir(disco.Caminho()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"enchimento"_qs, u"relatorio.pdf"_qs}));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of the class.
QTEST_MAIN(TestePdfRelatorio)
#include "test_relatorio_pdf.moc"
