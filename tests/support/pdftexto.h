#pragma once
// The text of a PDF as poppler's pdftotext extracts it (layout kept), one
// entry per page: what a user would copy from the file.

#include <QString>
#include <QStringList>

namespace quorvat::teste {

// Raises std::runtime_error when pdftotext is missing or fails.
QStringList PaginasPdf(const QString& arquivo);

// The lines of a page with runs of blanks collapsed to one and the ends
// trimmed; empty lines dropped.
QStringList LinhasNormalizadas(const QString& pagina);

} // namespace quorvat::teste
