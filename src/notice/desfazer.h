#pragma once
// The way back from a rate update: the undo file every run writes before it
// commits, and the capture of the rows' previous values inside the run's
// transaction.
//
// The file is plain UTF-8 CSV (comma-separated, "\n" line ends). Text fields
// are always quoted ("" inside doubles a quote); numbers are bare; an empty
// bare field is NULL. Its records, in order:
//   quorvat-desfazer,1                       format and version
//   banco,"…" / instalacao,"…" / documento,"…" / empresa,"…"
//   datahora,yyyy-MM-ddThh:mm:ss.zzz         the run's local time
//   produtos,N                               products the run moved
//   tabela,"T",K,"key1",…,V,"col1",…         a covered table: K key columns, V value columns
//   semchave,"T","…"                         a table without primary key: not in the file
//   linha,"T",key…,before values…,after values…
//   sha256,<hex>                             of every byte before this record
// Lines starting with "#" before the first record are comments for the reader.

#include "db/conexao.h"
#include "platform/erro.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace quorvat {

// A damaged or unreadable undo file.
class EArquivoDesfazer : public Erro {
public:
    using Erro::Erro;
};

// A table the update changes, with the columns whose values it changes.
struct TabelaAlterada {
    QString Nome;
    QStringList Valores;
};

// PRODUTOS, SUBGRUPOS, TRIBUTACAOESPECIAL and TRIBUTACAOESPECIFICA.
const std::vector<TabelaAlterada>& TabelasAlteradas();

// A value as the file keeps it: a null QString is NULL.
struct LinhaDesfazer {
    QStringList Chave;
    QStringList Antes;
    QStringList Depois;
};

struct TabelaDesfazer {
    QString Nome;
    QStringList Chave;   // primary key columns; empty: the table has none
    QStringList Valores; // value columns
    std::vector<LinhaDesfazer> Linhas;
    bool Coberta() const { return !Chave.isEmpty(); }
};

struct ArquivoDesfazer {
    QString Banco;
    QString Instalacao;
    QString Documento;
    QString Empresa;
    QDateTime DataHora;
    int Produtos = 0;
    std::vector<TabelaDesfazer> Tabelas;
};

// The file's bytes, its SHA-256 record last.
QByteArray SerializarDesfazer(const ArquivoDesfazer& arquivo);

// Reads the bytes back; raises EArquivoDesfazer when the checksum does not
// match or a record does not read.
ArquivoDesfazer LerDesfazer(const QByteArray& bytes);

// "Desfazer-<document digits>-<yyyyMMdd-hhmmss>.csv".
QString NomeArquivoDesfazer(const QString& documento, const QDateTime& momento);

// Writes the bytes durably: a new temporary file beside the target, flushed
// to disk, renamed over it, and the folder flushed too; the folder is created
// when missing. Raises EArquivo on any failure (nothing is left behind).
void GravarArquivoDuravel(const QString& caminho, const QByteArray& bytes);

// The primary key columns of a table, in key order, from the database's
// catalogue; empty when it has none.
QStringList ChavePrimaria(db::TConexao& conexao, const QString& tabela);

// Where the rows an update changes lie before it, as a condition on the
// table's alias, evaluated on the values the rows had: every row the update
// changes must meet it in its previous version.
struct AlcanceTabela {
    QString Tabela;
    QString Alias;
    QString Condicao;
};

// Reads, for the undo file, the values the rows changed by the update's
// transaction had before it, and the values it gave them. The rows the
// transaction changed are the ones whose record version is its own; their
// previous values are the committed versions it replaced, read by a
// connection of its own (read committed, record version) while the update's
// transaction still holds them: nobody can commit another version of a row
// the transaction has changed before it ends, so the committed version is
// exactly the one the update replaced, with no lock or extra write.
class TCapturaDesfazer {
public:
    explicit TCapturaDesfazer(db::TConexao& conexao);
    ~TCapturaDesfazer();
    TCapturaDesfazer(const TCapturaDesfazer&) = delete;
    TCapturaDesfazer& operator=(const TCapturaDesfazer&) = delete;

    // Opens the reading connection and reads the primary keys; returns the
    // tables that have none.
    QStringList LerChaves();

    // After the update's statements, before its commit: every changed row
    // of the covered tables, with its values before and after. A row whose
    // previous version does not meet its table's condition (changed by
    // something outside the update's statements, a trigger for instance)
    // makes it raise: its previous values cannot be known.
    std::vector<TabelaDesfazer> Resultado(const std::vector<AlcanceTabela>& alcance);

private:
    db::TConexao& FConexao;
    std::unique_ptr<db::TConexao> FAnteriores;
    std::vector<TabelaDesfazer> FTabelas;
};

} // namespace quorvat
