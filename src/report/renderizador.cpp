#include "report/renderizador.h"

#include "platform/regional.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <utility>

namespace quorvat {

namespace {

// Template units are 1/96 inch; everything else is millimetres.
constexpr double MmPorUnidade = 25.4 / 96.0;
constexpr double Margem = 10.0;
constexpr double InsetX = 2 * MmPorUnidade;
constexpr double InsetTopo = 1 * MmPorUnidade;

// Band tops inside the printable area.
constexpr double TopoCabecalhoColunas = 21.0;
constexpr double TopoDados = 33.0;
constexpr double AlturaLinha = 6.0;
constexpr double TopoRodape = 270.0;

double MmParaVirtual(double mm) { return mm * TRenderizadorRelatorio::DpiVirtual / 25.4; }

// The device every layout is made for: a 1200-dpi image, so font metrics and
// line breaks never depend on the device that is painted on.
QPaintDevice* DispositivoLayout()
{
    static QImage imagem = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int pontosPorMetro = qRound(TRenderizadorRelatorio::DpiVirtual / 0.0254);
        i.setDotsPerMeterX(pontosPorMetro);
        i.setDotsPerMeterY(pontosPorMetro);
        return i;
    }();
    return &imagem;
}

QFont Fonte(const QStringList& familias, double pontos, QFont::Weight peso)
{
    QFont f;
    f.setFamilies(familias);
    f.setPointSizeF(pontos);
    f.setWeight(peso);
    f.setStyleHint(QFont::SansSerif);
    // Unhinted outlines scale linearly, so widths are the same at every size.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// The template was drawn with hinted screen fonts, whose rounded widths are
// a little narrower than the outlines: a caption such as "Redução" filled
// its box exactly. A one-line text at most this much too wide is set with
// letters slightly closer instead of losing its last characters.
constexpr double Aperto = 0.94;

// Lays `texto` out for a box of `caixa` (virtual units) and calls `visivel`
// for each line that fits whole below the top inset; the lines below are
// neither laid out nor drawn.
template <typename F>
void DisporTexto(const QString& texto, const QFont& fonte, Qt::Alignment alinhamento, const QSizeF& caixa, F&& visivel)
{
    const double larguraTexto = caixa.width() - 2 * MmParaVirtual(InsetX);
    const double alturaTexto = caixa.height() - MmParaVirtual(InsetTopo);
    if (texto.isEmpty() || larguraTexto <= 0 || alturaTexto <= 0)
        return;

    QString limpo = texto;
    // A line break in the data is a break in the box.
    limpo.replace(u'\n', QChar::LineSeparator);
    limpo.remove(u'\r');

    QFont usada = fonte;
    if (!limpo.contains(QChar::LineSeparator)) {
        const double natural = QFontMetricsF(fonte, DispositivoLayout()).horizontalAdvance(limpo);
        if (natural > larguraTexto && natural * Aperto <= larguraTexto)
            usada.setLetterSpacing(QFont::PercentageSpacing, 100.0 * larguraTexto / natural - 0.05);
    }

    QTextLayout layout(limpo, usada, DispositivoLayout());
    QTextOption opcao(alinhamento | Qt::AlignTop);
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opcao.setUseDesignMetrics(true);
    layout.setTextOption(opcao);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine linha = layout.createLine();
        if (!linha.isValid())
            break;
        linha.setLineWidth(larguraTexto);
        linha.setPosition(QPointF(0, y));
        y += linha.height();
        if (y > alturaTexto + 1e-6)
            break;
        visivel(layout, linha);
    }
    layout.endLayout();
}

// Painting state for one page: the painter is already scaled to virtual
// units with the origin on the paper's corner.
class TPintor {
public:
    explicit TPintor(QPainter& p) : P(p) { }

    // A text box at (esq, topo) relative to the band at `topoBanda`, in mm of
    // the printable area (negative left positions reach into the margin).
    void Texto(double topoBanda, double esq, double topo, double larg, double alt, const QString& texto,
               Qt::Alignment alinhamento, const QFont& fonte)
    {
        const QSizeF caixa(MmParaVirtual(larg), MmParaVirtual(alt));
        const QPointF origem(MmParaVirtual(Margem + esq + InsetX),
                             MmParaVirtual(Margem + topoBanda + topo + InsetTopo));
        DisporTexto(texto, fonte, alinhamento, caixa,
                    [&](const QTextLayout&, const QTextLine& linha) { linha.draw(&P, origem); });
    }

    void LinhaHorizontal(double topoBanda, double esq, double topo, double larg, double unidades = 1)
    {
        P.setPen(Caneta(unidades));
        const double y = MmParaVirtual(Margem + topoBanda + topo);
        P.drawLine(QPointF(MmParaVirtual(Margem + esq), y), QPointF(MmParaVirtual(Margem + esq + larg), y));
    }

    void LinhaVertical(double topoBanda, double esq, double topo, double alt)
    {
        P.setPen(Caneta(1));
        const double x = MmParaVirtual(Margem + esq);
        P.drawLine(QPointF(x, MmParaVirtual(Margem + topoBanda + topo)),
                   QPointF(x, MmParaVirtual(Margem + topoBanda + topo + alt)));
    }

private:
    static QPen Caneta(double unidades)
    {
        QPen caneta(Qt::black);
        caneta.setWidthF(MmParaVirtual(unidades * MmPorUnidade));
        caneta.setCapStyle(Qt::FlatCap);
        return caneta;
    }

    QPainter& P;
};

} // namespace

TRenderizadorRelatorio::TRenderizadorRelatorio(std::vector<TLinhaRelatorio> linhas, QDateTime preparado,
                                               QString contato)
    : FLinhas(std::move(linhas))
    , FPreparado(std::move(preparado))
    , FContato(std::move(contato))
    , FTotalPaginas(PaginasPara(FLinhas.size()))
{
}

int TRenderizadorRelatorio::PaginasPara(std::size_t linhas)
{
    if (linhas == 0)
        return 1;
    return static_cast<int>((linhas + LinhasPorPagina - 1) / LinhasPorPagina);
}

QFont TRenderizadorRelatorio::FonteTitulo()
{
    return Fonte({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, 11, QFont::Bold);
}

QFont TRenderizadorRelatorio::FonteNormal()
{
    return Fonte({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 10, QFont::Normal);
}

QFont TRenderizadorRelatorio::FontePequena()
{
    return Fonte({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 8, QFont::Normal);
}

QString TRenderizadorRelatorio::TextoData() const
{
    return Regional().toString(FPreparado.date(), QStringLiteral("dddd, dd 'de' MMMM 'de' yyyy |"));
}

QString TRenderizadorRelatorio::TextoHora() const { return Regional().toString(FPreparado.time(), FormatoHoraLonga()); }

QString TRenderizadorRelatorio::TextoPagina(int indice) const
{
    return QStringLiteral("Pág.: %1 de %2").arg(indice + 1).arg(FTotalPaginas);
}

TRenderizadorRelatorio::TCaixasDataHora TRenderizadorRelatorio::CaixasDataHora() const
{
    const QRectF data(113.00, 10.00, 62.00, 4.00);
    const QRectF hora(172.93, 10.02, 15.48, 4.00);
    // A blank and a little more between the bar and the time (what a
    // 24-hour time leaves at least).
    constexpr double Folga = 1.5;
    // Layouts round; a box this much wider than its text keeps it on one line.
    constexpr double Sobra = 0.05;

    const QFontMetricsF medida(FontePequena(), DispositivoLayout());
    const auto largura = [&](const QString& texto) { return medida.horizontalAdvance(texto) * 25.4 / DpiVirtual; };
    const double larguraHora = largura(TextoHora());
    const double fimHora = hora.right() - InsetX;
    const double fimData = data.right() - InsetX;
    const double recuo = std::max(0.0, fimData + Folga - (fimHora - larguraHora));
    if (recuo <= 0)
        return {data, hora};

    TCaixasDataHora caixas{data, hora};
    caixas.Hora.setLeft(std::min(hora.left(), fimHora - larguraHora - InsetX - Sobra));
    caixas.Data.setRight(data.right() - recuo);
    const double larguraData = largura(TextoData()) + 2 * InsetX + Sobra;
    if (caixas.Data.width() < larguraData)
        caixas.Data.setLeft(std::max(0.0, caixas.Data.right() - larguraData));
    return caixas;
}

QStringList TRenderizadorRelatorio::LinhasVisiveis(const QString& texto, const QFont& fonte, QSizeF caixaMm)
{
    QStringList linhas;
    DisporTexto(texto, fonte, Qt::AlignLeft, QSizeF(MmParaVirtual(caixaMm.width()), MmParaVirtual(caixaMm.height())),
                [&](const QTextLayout& layout, const QTextLine& linha) {
                    linhas << layout.text().mid(linha.textStart(), linha.textLength()).trimmed();
                });
    return linhas;
}

void TRenderizadorRelatorio::PintarPagina(QPainter& painter, int indice, double dpi) const
{
    painter.save();
    painter.scale(dpi / DpiVirtual, dpi / DpiVirtual);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);

    TPintor p(painter);
    const QFont titulo = FonteTitulo();
    const QFont normal = FonteNormal();
    const QFont pequena = FontePequena();
    const Qt::Alignment esquerda = Qt::AlignLeft;
    const Qt::Alignment direita = Qt::AlignRight;
    const Qt::Alignment centro = Qt::AlignHCenter;

    // Page header.
    p.Texto(0, 0.00, 3.00, 188.08, 5.00, QStringLiteral("Lista de produtos a serem atualizados"), centro, titulo);
    const TCaixasDataHora dataHora = CaixasDataHora();
    p.Texto(0, dataHora.Data.left(), dataHora.Data.top(), dataHora.Data.width(), dataHora.Data.height(), TextoData(),
            direita, pequena);
    p.Texto(0, dataHora.Hora.left(), dataHora.Hora.top(), dataHora.Hora.width(), dataHora.Hora.height(), TextoHora(),
            direita, pequena);
    p.Texto(0, 129.40, 13.70, 59.00, 4.00, TextoPagina(indice), direita, pequena);
    p.LinhaHorizontal(0, -5.00, 20.85, 199.00, 2);

    const std::size_t primeira = static_cast<std::size_t>(std::max(indice, 0)) * LinhasPorPagina;
    const std::size_t fim = std::min(FLinhas.size(), primeira + LinhasPorPagina);

    // Column header: printed before the first row of every page that has rows.
    if (primeira < fim) {
        const double b = TopoCabecalhoColunas;
        p.Texto(b, 91.41, 0.15, 47.00, 5.00, QStringLiteral("Alíquotas atuais %"), centro, normal);
        p.Texto(b, 141.41, 0.15, 47.00, 5.00, QStringLiteral("Novas alíquotas %"), centro, normal);
        p.Texto(b, 2.00, 6.47, 18.00, 5.00, QStringLiteral("Código"), direita, normal);
        p.Texto(b, 23.00, 6.47, 65.00, 5.00, QStringLiteral("Descrição"), esquerda, normal);
        p.Texto(b, 91.41, 6.47, 15.00, 5.00, QStringLiteral("Alíquota"), direita, normal);
        p.Texto(b, 107.35, 6.47, 15.00, 5.00, QStringLiteral("Redução"), direita, normal);
        p.Texto(b, 123.26, 6.47, 15.00, 5.00, QStringLiteral("Carga"), direita, normal);
        p.Texto(b, 141.26, 6.47, 15.00, 5.00, QStringLiteral("Alíquota"), direita, normal);
        p.Texto(b, 157.21, 6.47, 15.00, 5.00, QStringLiteral("Redução"), direita, normal);
        p.Texto(b, 173.38, 6.47, 15.00, 5.00, QStringLiteral("Carga"), direita, normal);
        p.LinhaHorizontal(b, -5.00, 12.00, 199.00);
        p.LinhaVertical(b, 140.00, 0.00, 12.00);
    }

    // Data rows.
    for (std::size_t i = primeira; i < fim; ++i) {
        const double b = TopoDados + AlturaLinha * static_cast<double>(i - primeira);
        const TTextosLinha t = TextosLinha(FLinhas[i]);
        p.Texto(b, 2.00, 0.79, 18.00, 5.00, t[ColCodigo], direita, normal);
        p.Texto(b, 23.00, 0.79, 65.00, 5.00, t[ColNome], esquerda, normal);
        p.Texto(b, 91.74, 1.00, 15.00, 5.00, t[ColAliquota], direita, normal);
        p.Texto(b, 107.68, 1.00, 15.00, 5.00, t[ColReducao], direita, normal);
        p.Texto(b, 123.59, 1.00, 15.00, 5.00, t[ColCarga], direita, normal);
        p.Texto(b, 141.47, 1.00, 15.00, 5.00, t[ColNovaAliquota], direita, normal);
        p.Texto(b, 157.41, 1.00, 15.00, 5.00, t[ColNovaReducao], direita, normal);
        p.Texto(b, 173.59, 1.00, 15.00, 5.00, t[ColNovaCarga], direita, normal);
        p.LinhaVertical(b, 140.00, 0.00, AlturaLinha);
    }

    // Page footer at the bottom of the printable area.
    p.LinhaHorizontal(TopoRodape, -4.50, 0.00, 199.00);
    p.Texto(TopoRodape, 2.50, 1.21, 185.00, 5.00, FContato, centro, pequena);

    painter.restore();
}

} // namespace quorvat
