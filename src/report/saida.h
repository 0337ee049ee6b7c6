#pragma once
// Sends prepared pages to a PDF file or a printer, one page at a time, so
// memory does not grow with the number of pages.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>

class QIODevice;
class QPrinter;

namespace quorvat {

class TRenderizadorRelatorio;

// Called before each page with the number of pages done so far; returning
// false cancels the job.
using TProgressoPaginas = std::function<bool(int feitas)>;

// Writes pages [de, ate] (0-based, inclusive) as a PDF of A4 pages at
// `dpi` to the device. Returns false when cancelled.
bool GravarPdf(const TRenderizadorRelatorio& relatorio, QIODevice& destino, int de, int ate,
               const TProgressoPaginas& progresso = {}, int dpi = 1200);

// Writes the whole report to a PDF file, replacing it only when complete.
// Returns false when cancelled (the file is left as it was); raises EArquivo
// when the file cannot be written.
bool SalvarPdf(const TRenderizadorRelatorio& relatorio, const QString& caminho, const TProgressoPaginas& progresso = {},
               int dpi = 1200);

// Where the A4 page lands on a sheet: its top-left corner (mm from the
// sheet's corner) and the factor its size is multiplied by (1 = real size).
struct TEncaixePagina {
    QPointF OrigemMm;
    double Escala = 1.0;
};

// Fits the A4 portrait page into `areaMm`, a rectangle of the sheet in
// millimetres: at its real size when it fits, else scaled down with its
// proportions kept; centred either way. Raises Erro when the area is empty.
TEncaixePagina EncaixarPagina(const QRectF& areaMm);

// Prints pages [de, ate] (0-based, inclusive) on a printer already set up
// (paper, orientation, margins, copies). Each A4 page is fitted into the
// paper's area inside the printer's margins, so a smaller or landscape sheet
// gets the whole page, reduced. Returns false when cancelled (the job is
// aborted); raises Erro when the printer cannot start.
bool ImprimirPaginas(const TRenderizadorRelatorio& relatorio, QPrinter& impressora, int de, int ate,
                     const TProgressoPaginas& progresso = {});

} // namespace quorvat
