#pragma once
// What goes in the undo file: the values the rows changed by the update's
// transaction had before it, and the values it gave them, read inside the
// run before its commit.

#include "db/conexao.h"
#include "db/consulta.h"
#include "atualizacao/desfazer/desfazer.h"

#include <QString>
#include <QStringList>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace quorvat {

// Where the rows an update changes lie before it, as a condition on the
// table's alias, evaluated on the values the rows had: every row the update
// changes must meet it in its previous version.
struct AlcanceTabela {
    QString Tabela;
    QString Alias;
    QString Condicao;
};

// Rows of a table whose primary key has one column, by key, that a
// transaction holds.
struct LinhasMantidas {
    QString Tabela;
    QStringList Chaves;
};

// The rows the transaction changed are the ones whose record version is its
// own; their previous values are the committed versions it replaced, read by
// a connection of its own (read committed, record version) while the
// update's transaction holds them: nobody can commit another version of a
// row the transaction has changed before it ends, so the committed version
// is exactly the one the update replaced, with no lock or extra write.
//
// That reading needs nothing from the update's connection, so it runs in a
// thread while the update goes on with other work; values stay as the
// database gave them until they are written to the file. Most of it is done
// before the user confirms: the rows read then whose version no transaction
// that could still commit wrote are known not to have changed since, and
// only the others are read again once the update holds its rows.
class TCapturaDesfazer {
public:
    explicit TCapturaDesfazer(db::TConexao& conexao);
    // Waits for the reading thread.
    ~TCapturaDesfazer();
    TCapturaDesfazer(const TCapturaDesfazer&) = delete;
    TCapturaDesfazer& operator=(const TCapturaDesfazer&) = delete;

    // Opens the reading connection and reads the primary keys; returns the
    // tables that have none.
    QStringList LerChaves();

    // Before the user confirms, nothing held yet: reads the rows in
    // `alcance` as they are now, so that once the update holds them only the
    // ones a transaction may have committed since are read again (by
    // LerAnteriores, given the same reach). Where the database does not say
    // which transactions those may be, nothing is read here.
    void LerAntesDaConfirmacao(const std::vector<AlcanceTabela>& alcance);

    // Once the update's statements have run: reads, through the update's
    // connection, what its transaction wrote in every covered table in
    // `alcance` (the rows whose record version is its own), in key order.
    // LerAnteriores takes the rows the transaction holds from the last such
    // reading, and Resultado what it wrote, so that nothing is read twice;
    // whatever may write those tables afterwards needs another reading
    // before Resultado.
    void LerEscritas(const std::vector<AlcanceTabela>& alcance);

    // The keys (a one-column key) of the rows of `tabela` in the last
    // LerEscritas, in key order.
    QStringList ChavesEscritas(const QString& tabela) const;

    // Once the statements that change the rows in `alcance` have run, starts
    // reading, in a thread of its own, the committed versions of every row
    // in reach. `alteradasDepois`: the tables that statements run after this
    // call may change too, each with the rows the transaction holds now;
    // every other covered table is taken as such too (a trigger may write
    // it), with the rows it holds read here (or taken from LerEscritas).
    void LerAnteriores(const std::vector<AlcanceTabela>& alcance, std::vector<LinhasMantidas> alteradasDepois);

    // After the last statement, before the commit: the covered tables, each
    // with a "linha" record (in LinhasGravadas) for every row the
    // transaction changed whose values differ from its previous ones. Of the
    // tables changed after LerAnteriores, the committed version of every
    // changed row the transaction did not hold then is read again, by key,
    // now that it holds it. A changed row whose previous version was not
    // read (changed by something outside the update's statements, a trigger
    // for instance) makes it raise: its previous values cannot be known.
    // What the transaction wrote is LerEscritas' last reading, or read here
    // (through the update's connection) when there was none.
    std::vector<TabelaDesfazer> Resultado();

    struct Anteriores;

private:
    db::TConexao& FConexao;
    std::unique_ptr<db::TConexao> FConexaoAnteriores;
    std::vector<TabelaDesfazer> FTabelas;
    std::vector<bool> FAlcancadas;
    // The last LerEscritas, per table (none: not read there).
    std::vector<std::optional<db::TLinhasLidas>> FEscritas;
    struct LidasAntes {
        AlcanceTabela Alcance;
        db::TLinhasLidas Linhas;
    };
    std::vector<std::optional<LidasAntes>> FLidasAntes;
    // The oldest transaction not committed when the early reading began.
    std::optional<qint64> FDesde;
    std::future<std::vector<std::shared_ptr<Anteriores>>> FAnteriores;
};

} // namespace quorvat
