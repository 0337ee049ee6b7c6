/*
 * Runs poppler's command-line tools on a PDF and parses what they print. PaginasPdf and
 * PalavrasPdf call pdftotext: the first splits layout text at form feeds, the second scans the
 * -bbox HTML with a regular expression. TamanhoPaginaPdf reads pdfinfo's report. Each call starts
 * its own process and blocks until it exits; on timeout, abnormal exit or a non-zero code it
 * throws with the tool's stderr. LinhasNormalizadas works on one page string as PaginasPdf returns
 * it.
 */
#include "support/pdftexto.h"

#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace quorvat::teste {

QStringList PaginasPdf(const QString& arquivo)
{
    QProcess processo;
    // The output name "-" makes pdftotext write to stdout, which is read in full once the process
    // ends.
    processo.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                 QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    if (!processo.waitForFinished(120000) || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0)
        throw std::runtime_error("pdftotext failed: " + processo.readAllStandardError().toStdString());
    // QString::split keeps empty parts, so a page without text still yields a piece and list
    // indices stay aligned with page numbers.
    QStringList paginas = QString::fromUtf8(processo.readAllStandardOutput()).split(QChar(u'\f'));
    // pdftotext ends every page with a form feed: the last piece is empty.
    if (!paginas.isEmpty() && paginas.constLast().trimmed().isEmpty())
        paginas.removeLast();
    return paginas;
}

QStringList LinhasNormalizadas(const QString& pagina)
{
    QStringList linhas;
    for (const QString& linha : pagina.split(u'\n')) {
        const QString limpa = linha.simplified();
        if (!limpa.isEmpty())
            linhas << limpa;
    }
    return linhas;
}

QSizeF TamanhoPaginaPdf(const QString& arquivo)
{
    QProcess processo;
    processo.start(QStringLiteral("pdfinfo"), {arquivo});
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0)
        throw std::runtime_error("pdfinfo failed: " + processo.readAllStandardError().toStdString());
    // MultilineOption lets ^ match at each line start, and match() returns the first hit. For a
    // line "Page size: 595.276 x 841.89 pts (A4)" the result is 595.276 by 841.89.
    static const QRegularExpression tamanho(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch achado = tamanho.match(QString::fromUtf8(processo.readAllStandardOutput()));
    if (!achado.hasMatch())
        throw std::runtime_error("pdfinfo gave no page size");
    return {achado.captured(1).toDouble(), achado.captured(2).toDouble()};
}

QList<QList<TPalavraPdf>> PalavrasPdf(const QString& arquivo)
{
    QProcess processo;
    processo.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                 QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    if (!processo.waitForFinished(120000) || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0)
        throw std::runtime_error("pdftotext -bbox failed: " + processo.readAllStandardError().toStdString());
    const QString html = QString::fromUtf8(processo.readAllStandardOutput());
    // One pass matches either a page opener or a whole word element, so each word goes to the page
    // seen last; the word text is entity-escaped, hence [^<]*.
    static const QRegularExpression marca(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // 72 points are one inch, 25.4 mm, so a word with xMin 144 starts 50.8 mm from the left edge.
    constexpr double MmPorPonto = 25.4 / 72.0;
    QList<QList<TPalavraPdf>> paginas;
    for (auto it = marca.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            paginas.append(QList<TPalavraPdf>());
            continue;
        }
        // A word seen before any page opener has no list to go into and is skipped.
        if (paginas.isEmpty())
            continue;
        QString texto = m.captured(5);
        // &amp; is decoded last so that "&amp;lt;" ends as the literal "&lt;" rather than "<".
        texto.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QPointF canto(m.captured(1).toDouble() * MmPorPonto, m.captured(2).toDouble() * MmPorPonto);
        const QPointF oposto(m.captured(3).toDouble() * MmPorPonto, m.captured(4).toDouble() * MmPorPonto);
        paginas.last().append(TPalavraPdf{texto, QRectF(canto, oposto)});
    }
    return paginas;
}

} // namespace quorvat::teste
