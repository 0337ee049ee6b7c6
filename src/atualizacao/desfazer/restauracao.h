#pragma once
// Undoing a rate update from its undo file (desfazer.h): every row
// that is still the version the update's transaction wrote, with the values
// it wrote, gets its previous values back; a row written since by anyone (or
// gone, or never committed) is left alone and listed.

#include "db/conexao.h"
#include "atualizacao/desfazer/desfazer.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvat {

struct RestauracaoTabela {
    QString Nome;
    bool Coberta = true;   // false: no primary key, nothing in the file
    int Restauraveis = 0;  // rows that still hold the update's values
    QStringList Alteradas; // keys ("a, b" for a composite key) of rows changed since
};

struct Restauracao {
    std::vector<RestauracaoTabela> Tabelas;
    int Produtos = 0; // products restored (or restorable, when only checked)
    // Some row of the four tables is still the version the run's transaction
    // wrote: false when that transaction never committed, or every row it
    // wrote has been written again since.
    bool TransacaoPresente = false;
    int Restauraveis() const;
};

// The database the installation's inis/kor.ini names today, as the program
// reads it; raises when the file or the key is missing.
QString BancoDaInstalacao(const QString& instalacao);

// Refuses (Erro) a file whose database is not the one the installation
// names today, and (EArquivoDesfazer) one whose key columns are not the
// table's primary key. Connects with `parametros` (the file's database)
// and, in one transaction:
//  - aplicar false: counts what would be restored and changes nothing;
//  - aplicar true: restores the rows, writes the replication markers of the
//    restored products for the terminals of the installation named in the
//    file, and the audit row; commits. Nothing to restore: nothing written.
// Any failure rolls the whole transaction back and raises.
Restauracao Restaurar(const db::ParametrosConexao& parametros, const ArquivoDesfazer& arquivo, bool aplicar);

// The same, reading the rows from the file as the restore goes: memory for a
// batch of rows, whatever the file's size. A file that changes after it was
// checked is found by the end and nothing is committed (EArquivoDesfazer).
Restauracao Restaurar(const db::ParametrosConexao& parametros, TLeitorDesfazer& leitor, bool aplicar);

} // namespace quorvat
