#pragma once
// The product list shown before an update: bound to the main window's
// product query, it reads the query's rows, prepares the pages and shows
// them in a modal preview.

#include "report/renderizador.h"

#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace quorvat {

namespace db {
class TConsulta;
}

// Reads every row of the query, from the first to the end, whatever row the
// cursor stands on. The query is opened when closed and left open on its end.
std::vector<TLinhaRelatorio> LerLinhasRelatorio(db::TConsulta& consulta);

class TRelatorioProdutos {
public:
    // `dados`: the query whose rows the report lists. `dono`: parent of the
    // preview window (may be null).
    explicit TRelatorioProdutos(db::TConsulta& dados, QWidget* dono = nullptr);
    ~TRelatorioProdutos();
    TRelatorioProdutos(const TRelatorioProdutos&) = delete;
    TRelatorioProdutos& operator=(const TRelatorioProdutos&) = delete;

    // Prepares the report from the query (first row to the end, whatever
    // row the cursor is on) and shows it maximized and modal at 100 %;
    // returns when the preview is closed. With ClearLastReport the pages of
    // any earlier showing are discarded; without it the new rows follow the
    // earlier ones.
    void ShowReport(bool ClearLastReport);

    // Prepares the pages without showing them.
    void PrepareReport(bool ClearLastReport);

    // The prepared pages; null before the first preparation.
    const TRenderizadorRelatorio* Paginas() const { return FPaginas.get(); }

    // The vendor's contact line printed in every page footer.
    static QString ContatoRodape();

private:
    db::TConsulta& FDados;
    QWidget* FDono;
    std::unique_ptr<TRenderizadorRelatorio> FPaginas;
};

} // namespace quorvat
