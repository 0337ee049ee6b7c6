#pragma once
// Paints any single page of the product list, on any paint device: the
// preview, the printer and PDF files all go through PintarPagina, so what is
// seen is what is printed.
//
// Geometry is in millimetres on an A4 portrait sheet (10 mm margins). Text is
// laid out on a virtual 1200-dpi canvas whatever the device, so line breaks
// and the lines that fit a box are the same on screen, on paper and in PDF.

#include "report/linharelatorio.h"

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

class QPainter;

namespace quorvat {

class TRenderizadorRelatorio {
public:
    static constexpr int LinhasPorPagina = 39;
    // Resolution of the canvas the layout is made on.
    static constexpr double DpiVirtual = 1200.0;

    // `preparado`: the moment whose date and time the page header shows.
    // `contato`: the vendor's contact line of the page footer.
    TRenderizadorRelatorio(std::vector<TLinhaRelatorio> linhas, QDateTime preparado, QString contato);

    // Pages needed for a number of rows; an empty list still gives one page.
    static int PaginasPara(std::size_t linhas);
    int TotalPaginas() const { return FTotalPaginas; }
    // Page (0-based) on which a row (0-based) is printed.
    static int PaginaDaLinha(std::size_t linha) { return static_cast<int>(linha / LinhasPorPagina); }

    const std::vector<TLinhaRelatorio>& Linhas() const { return FLinhas; }
    const QDateTime& Preparado() const { return FPreparado; }

    // Paper size in millimetres.
    static QSizeF TamanhoPapelMm() { return {210.0, 297.0}; }

    // Paints page `indice` (0-based). The painter's origin is the paper's
    // top-left corner and its current coordinates are device pixels of
    // `dpi` dots per inch. The painter's state is restored on return.
    void PintarPagina(QPainter& painter, int indice, double dpi) const;

    // Texts of the page header, as printed.
    QString TextoData() const;
    QString TextoHora() const;
    QString TextoPagina(int indice) const;

    // Boxes (mm, relative to the page header band) of the date and the time,
    // which read as one line with the date's bar between them. A time wider
    // than its box (a 12-hour clock's "12:58:58 PM") takes room from the
    // date's box, whose text is aligned to the right, so neither is cut nor
    // runs into the other; a time that fits keeps the boxes as drawn.
    struct TCaixasDataHora {
        QRectF Data;
        QRectF Hora;
    };
    TCaixasDataHora CaixasDataHora() const;

    // Fonts of the report (families with the fallbacks found on Linux).
    static QFont FonteTitulo();  // Tahoma 11 pt bold
    static QFont FonteNormal();  // Arial 10 pt
    static QFont FontePequena(); // Arial 8 pt

    // The lines of `texto` that are drawn in a box of the given size (mm):
    // word-wrapped inside the insets, and only the lines that fit whole.
    static QStringList LinhasVisiveis(const QString& texto, const QFont& fonte, QSizeF caixaMm);

private:
    std::vector<TLinhaRelatorio> FLinhas;
    QDateTime FPreparado;
    QString FContato;
    int FTotalPaginas;
};

} // namespace quorvat
