#include "support/pdftexto.h"

#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace quorvat::teste {

QStringList PaginasPdf(const QString& arquivo)
{
    QProcess processo;
    processo.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                 QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    if (!processo.waitForFinished(120000) || processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0)
        throw std::runtime_error("pdftotext failed: " + processo.readAllStandardError().toStdString());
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
    static const QRegularExpression tamanho(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch achado = tamanho.match(QString::fromUtf8(processo.readAllStandardOutput()));
    if (!achado.hasMatch())
        throw std::runtime_error("pdfinfo gave no page size");
    return {achado.captured(1).toDouble(), achado.captured(2).toDouble()};
}

} // namespace quorvat::teste
