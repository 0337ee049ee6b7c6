#pragma once
// The text of a PDF as poppler's pdftotext extracts it (layout kept), one
// entry per page: what a user would copy from the file.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace quorvat::teste {

// Raises std::runtime_error when pdftotext is missing or fails.
QStringList PaginasPdf(const QString& arquivo);

// The lines of a page with runs of blanks collapsed to one and the ends
// trimmed; empty lines dropped.
QStringList LinhasNormalizadas(const QString& pagina);

// The size of the first page in points (1/72 inch), as poppler's pdfinfo
// reports it. Raises std::runtime_error when pdfinfo is missing or fails.
QSizeF TamanhoPaginaPdf(const QString& arquivo);

// A word as poppler places it on the page: its box in millimetres from the
// page's top-left corner.
struct TPalavraPdf {
    QString Texto;
    QRectF CaixaMm;
};

// The words of every page (pdftotext -bbox), in reading order. Raises
// std::runtime_error when pdftotext is missing or fails.
QList<QList<TPalavraPdf>> PalavrasPdf(const QString& arquivo);

} // namespace quorvat::teste
