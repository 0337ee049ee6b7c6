#pragma once
// A statement on a connection, with named parameters written :NAME.
//  - DefinirSQL closes the query and forgets the prepared statement; the
//    same SQL executed again reuses its preparation (parameters may change).
//  - Abrir runs a statement that returns rows and stands on the first row;
//    rows are kept as they are fetched, so Primeiro() works after reading to
//    the end. TotalRegistros fetches every row.
//  - Executar runs a statement that returns no rows.
//  - Both connect the connection first when it is closed.
//  - Fields: NULL reads as empty text / 0. Exact numerics (NUMERIC/DECIMAL)
//    read exactly as text ("12.3456"); CampoDouble converts.

#include "db/conexao.h"
#include "db/valor.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvat::db {

// Every row a query fetched, kept apart from it: read anywhere, from any
// thread, after the query and its connection have gone on to other work.
// Columns by their position in the select list (0-based); the values as
// the query's fields hold them (db/valor.h converts them).
class TLinhasLidas {
public:
    TLinhasLidas();
    // Rows of `colunas` columns from their values, row after row.
    TLinhasLidas(int colunas, std::vector<TValor> valores);
    int Total() const;
    int Colunas() const;
    const TValor& Valor(int linha, int coluna) const;

private:
    friend class TConsulta;
    struct Dados;
    std::shared_ptr<const Dados> d;
};

class TConsulta {
public:
    explicit TConsulta(TConexao& conexao);
    ~TConsulta();
    TConsulta(const TConsulta&) = delete;
    TConsulta& operator=(const TConsulta&) = delete;

    void DefinirSQL(const QString& sql);
    // A PSQL block (EXECUTE BLOCK) whose input parameters are written "?" in
    // its header, named here in their order: its body's :var is the
    // language's own syntax and is left as it is.
    void DefinirBloco(const QString& sql, const QStringList& nomes);
    QString SQL() const;

    void ParamTexto(const QString& nome, const QString& valor);
    void ParamInteiro(const QString& nome, std::int32_t valor);
    // A double travels as its 8 bytes: the server's own reading of a
    // decimal text is not always the nearest double.
    void ParamDouble(const QString& nome, double valor);
    // An exact numeric as its digits and scale (12.3400 = 123400, -4).
    void ParamEscalado(const QString& nome, std::int64_t digitos, int escala);
    void ParamData(const QString& nome, const QDate& valor);
    void ParamDataHora(const QString& nome, const QDateTime& valor);
    void ParamTextoLongo(const QString& nome, const QString& valor); // BLOB SUB_TYPE TEXT
    void ParamNulo(const QString& nome);

    void Abrir();
    void Executar();
    void Fechar();
    bool Aberta() const;

    // Cursor.
    bool Fim() const;
    void Primeiro();
    void Proximo();
    int TotalRegistros();      // fetches every row
    int RegistroAtual() const; // 0-based

    // Fields of the current row, by column name (or alias), any letter case.
    QStringList Campos() const;
    bool CampoNulo(const QString& nome) const;
    QString CampoTexto(const QString& nome) const;
    double CampoDouble(const QString& nome) const;
    std::int64_t CampoInteiro(const QString& nome) const;
    // An exact numeric (integer, NUMERIC, DECIMAL): CampoTexto gives its
    // exact decimal digits.
    bool CampoExato(const QString& nome) const;

    // Fetches every row left, hands all of them over (the ones already
    // fetched too) and closes the query.
    TLinhasLidas Linhas();

    // Rows changed by the last Executar of this command (0 before it runs),
    // asked of the server on the first call. Raises EBancoDados when the
    // last run failed, or the command was let go (its connection closed) or
    // run again as a query before anyone asked.
    int LinhasAfetadas() const;

private:
    friend class TConexao;
    // Called by the connection: close and drop the prepared statement before
    // it detaches; forget it when it is destroyed first.
    void LiberarComando();
    void EsquecerConexao();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quorvat::db
