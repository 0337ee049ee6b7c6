#pragma once
// The rows of one table of an undo file, put back (or only checked) a
// batch at a time: one statement of many rows of parameters, prepared once
// per table and executed again for every batch, that answers in the same
// round trip which rows it left alone. Across a network the restore's time
// is its round trips.

#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"
#include "db/consulta.h"

#include <QString>
#include <cstdint>
#include <set>
#include <vector>

namespace quorvat {

// Rows of one statement. A Firebird 3 request holds at most 255 contexts
// (each row's statement on the table is one): "Too many Contexts of
// Relation/Procedure/Views. Maximum allowed is 256".
inline constexpr int LinhasPorLote = 250;

// A name as a quoted SQL identifier.
QString IdentificadorSql(const QString& nome);

// How a value column is stored: a double travels as its bits, an exact
// numeric as its digits; the server's reading of a decimal text is not
// always the nearest double, and a guard comparing it would miss.
struct TipoColuna {
    bool Real = false;
};

// An exact numeric's text ("-12.3400") as its digits and scale; false when
// it is not one (a double's text, say).
bool Escalado(const QString& texto, std::int64_t& digitos, int& escala);

// The statements for `n` rows of `t` given as parameters (row r: key
// :Ki_r, the values the run wrote :Di_r, the previous ones :Ai_r). A row
// whose key is NULL matches nothing.
//
// ComandoLote: every row that is still the version the run's transaction
// (`transacao`) wrote, with the values it wrote, gets its previous values
// back; returns one row, N, the number of rows changed.
QString ComandoLote(const TabelaDesfazer& t, int n, qint64 transacao);

// ComandoDeixadas: returns, as R, the index r of every row that is not
// (restauradas false) still the run's version with the run's values, or
// (restauradas true, only keys given) changed by the current transaction.
QString ComandoDeixadas(const TabelaDesfazer& t, int n, qint64 transacao, bool restauradas);

class TLoteTabela {
public:
    // `tipos`: the kind of each of t's value columns in the database.
    TLoteTabela(db::TConexao& conexao, const TabelaDesfazer& t, std::vector<TipoColuna> tipos, qint64 transacao,
                bool aplicar);

    // Takes a row of the file; a full batch is sent at once.
    void Acrescentar(const LinhaDesfazer& l);
    // Sends what is pending.
    void Concluir();

    RestauracaoTabela Resultado;
    int Produtos = 0; // rows of PRODUTOS restored (or restorable)

private:
    // A statement of this table prepared for some number of rows.
    struct TComando {
        explicit TComando(db::TConexao& conexao) : Consulta(conexao) { }
        db::TConsulta Consulta;
        int Linhas = 0;
    };
    // Prepares `c` for the pending rows when it must (the statement text
    // from `texto(n)`) and binds them: keys, the run's values (depois),
    // the previous ones (antes).
    template <typename Texto> void Preparar(TComando& c, const Texto& texto, bool depois, bool antes);
    // The indexes R the prepared query returns for the pending rows.
    std::set<int> Indices(db::TConsulta& c) const;
    void Enviar();
    // :Ki_r, :Di_r and :Ai_r in one list, row after row.
    const QString& Chave(qsizetype i, int r) const;
    const QString& Depois(qsizetype i, int r) const;
    const QString& Antes(qsizetype i, int r) const;

    const TabelaDesfazer& Tabela;
    std::vector<TipoColuna> Tipos;
    qint64 Transacao;
    bool Aplicando;
    TComando Principal;   // the restore, or (only checking) the check
    TComando Conferencia; // which rows a restore left, when it left some
    std::vector<LinhaDesfazer> Pendentes;
    qsizetype PorLinha = 0;     // parameters of a row
    std::vector<QString> Nomes; // their names, built once
};

} // namespace quorvat
