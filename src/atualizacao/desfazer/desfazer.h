#pragma once
// The way back from a rate update: the undo file every run writes before it
// commits (capturadesfazer.h reads what goes in it).
//
// The file is plain UTF-8 CSV (comma-separated, "\n" line ends). Text fields
// are always quoted ("" inside doubles a quote); numbers are bare; an empty
// bare field is NULL. Its records, in order:
//   quorvat-desfazer,2                       format and version
//   banco,"…" / instalacao,"…" / documento,"…" / empresa,"…"
//   datahora,yyyy-MM-ddThh:mm:ss.zzz         the run's local time
//   transacao,N                              the run's transaction number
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
#include <functional>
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
    // "linha" records already as the file has them, written after Linhas:
    // the capture hands its rows over this way, so that tens of thousands of
    // values go to the file without becoming text one at a time.
    QByteArray LinhasGravadas;
    bool Coberta() const { return !Chave.isEmpty(); }
};

struct ArquivoDesfazer {
    QString Banco;
    QString Instalacao;
    QString Documento;
    QString Empresa;
    QDateTime DataHora;
    // The number of the transaction that wrote the run's rows: a row still
    // holds the run's version only while its record version is this one.
    qint64 Transacao = 0;
    int Produtos = 0;
    std::vector<TabelaDesfazer> Tabelas;
};

// The file's bytes, its SHA-256 record last.
QByteArray SerializarDesfazer(const ArquivoDesfazer& arquivo);

// Reads the bytes back; raises EArquivoDesfazer when the checksum does not
// match, a record does not read, or a table or column is not one the update
// changes.
ArquivoDesfazer LerDesfazer(const QByteArray& bytes);

// An undo file read from disk a record at a time, so that what it takes in
// memory is a row, not the file: a large run's file holds millions of rows.
class TLeitorDesfazer {
public:
    // Reads the file once through: checks its SHA-256 and every record as
    // LerDesfazer does, keeping the header and the tables without their rows.
    // Raises EArquivo when it cannot be read, EArquivoDesfazer when it is
    // damaged.
    explicit TLeitorDesfazer(const QString& caminho);
    ~TLeitorDesfazer();
    TLeitorDesfazer(const TLeitorDesfazer&) = delete;
    TLeitorDesfazer& operator=(const TLeitorDesfazer&) = delete;

    // The header and the tables; their Linhas stay empty.
    const ArquivoDesfazer& Arquivo() const;

    // Reads the rows again, in the file's order, handing each one over with
    // the index of its table in Arquivo().Tabelas. Raises EArquivoDesfazer
    // when the bytes are no longer the ones checked (the file changed since),
    // at the latest after the last row: whoever writes what it is handed
    // must keep it uncommitted until this returns.
    void Linhas(const std::function<void(std::size_t, const LinhaDesfazer&)>& linha);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "Desfazer-<document digits>-<yyyyMMdd-hhmmss>.csv".
QString NomeArquivoDesfazer(const QString& documento, const QDateTime& momento);

// Writes the bytes durably (platform/gravacao.h) as a file of the user alone
// (0600), in a folder of the user alone (0700), created when missing. Raises
// EArquivo on any failure (nothing is left behind).
void GravarArquivoDuravel(const QString& caminho, const QByteArray& bytes);

// The primary key columns of a table, in key order, from the database's
// catalogue; empty when it has none.
QStringList ChavePrimaria(db::TConexao& conexao, const QString& tabela);
// The same for several tables in one query (one round trip where each table
// would cost its own), in the order of `tabelas`.
std::vector<QStringList> ChavesPrimarias(db::TConexao& conexao, const QStringList& tabelas);

} // namespace quorvat
