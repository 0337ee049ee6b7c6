/*
 * Puts back, from an undo file, the values a rate update replaced, or only counts what could be
 * put back. Restaurar runs every covered table of the file in one transaction. Aplicar sends the
 * rows in MERGE batches that touch a row only while it still holds the update's values, then reads
 * which rows this transaction wrote to tell the restored rows from those changed since. Verificar
 * asks the same question row by row without writing. An apply with anything restorable marks the
 * restored products for the terminals and writes an audit line before it commits; every other
 * outcome rolls back.
 */
#include "notice/restauracao.h"

#include "common/sincronizacao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/textfile.h"

#include <algorithm>
#include <set>

namespace quorvat {

namespace {

QString Nome(const QString& identificador)
{
    // Quotes the identifier and doubles any quote inside it, so a"b becomes "a""b"; quoting keeps
    // the name's exact case on the server.
    return QLatin1Char('"') + QString(identificador).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The row by its key, holding exactly the values the update wrote (:D0…).
QString Condicao(const TabelaDesfazer& t)
{
    QStringList partes;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        partes.append(QStringLiteral("%1 = :K%2").arg(Nome(t.Chave[i])).arg(i));
    // IS NOT DISTINCT FROM lets a NULL the update wrote match a NULL in the row, and the cast
    // gives the text parameter the column's type. For example, with key ID and value column V:
    // "ID" = :K0 AND "V" IS NOT DISTINCT FROM CAST(:D0 AS TYPE OF COLUMN "T"."V").
    for (qsizetype i = 0; i < t.Valores.size(); ++i)
        partes.append(QStringLiteral("%1 IS NOT DISTINCT FROM CAST(:D%2 AS TYPE OF COLUMN %3.%1)")
                          .arg(Nome(t.Valores[i]))
                          .arg(i)
                          .arg(Nome(t.Nome)));
    return partes.join(QStringLiteral(" AND "));
}

void Parametro(db::TConsulta& c, const QString& nome, const QString& valor)
{
    // A null QString is the file's NULL and binds as SQL NULL; an empty, non-null one binds as
    // empty text.
    if (valor.isNull())
        c.ParamNulo(nome);
    else
        c.ParamTexto(nome, valor);
}

void Parametros(db::TConsulta& c, const LinhaDesfazer& l)
{
    // Key values are bound as text without a NULL check; only the value columns go through
    // Parametro.
    for (qsizetype i = 0; i < l.Chave.size(); ++i)
        c.ParamTexto(QStringLiteral("K%1").arg(i), l.Chave[i]);
    for (qsizetype i = 0; i < l.Depois.size(); ++i)
        Parametro(c, QStringLiteral("D%1").arg(i), l.Depois[i]);
}

// The products this transaction changed, in id order.
QStringList ProdutosDaTransacao(db::TConexao& conexao)
{
    db::TConsulta consulta(conexao);
    // RDB$RECORD_VERSION = CURRENT_TRANSACTION keeps only the rows whose current version this
    // transaction wrote; after Aplicar, these are the products its MERGEs changed.
    consulta.DefinirSQL(QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = "
                                       "CURRENT_TRANSACTION ORDER BY P.IDPRODUTO"));
    QStringList ids;
    for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
        ids.append(consulta.CampoTexto(QStringLiteral("IDPRODUTO")));
    return ids;
}

// Rows put back by one MERGE: few round trips on a distant server, and a
// statement text well below the server's limit.
constexpr int LinhasPorLote = 100;

// A MERGE from a list of `n` rows of parameters (key :Ki_r, previous values
// :Ai_r, the update's values :Di_r): a row whose values are still the
// update's gets the previous ones back.
QString MergeLote(const TabelaDesfazer& t, int n)
{
    auto cast = [&](const QString& param, const QString& coluna, const QString& alias) {
        return QStringLiteral("CAST(:%1 AS TYPE OF COLUMN %2.%3) AS %4").arg(param, Nome(t.Nome), Nome(coluna), alias);
    };
    QStringList linhas;
    for (int r = 0; r < n; ++r) {
        QStringList campos;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            campos.append(cast(QStringLiteral("K%1_%2").arg(i).arg(r), t.Chave[i], QStringLiteral("K%1").arg(i)));
        for (qsizetype i = 0; i < t.Valores.size(); ++i) {
            campos.append(cast(QStringLiteral("A%1_%2").arg(i).arg(r), t.Valores[i], QStringLiteral("A%1").arg(i)));
            campos.append(cast(QStringLiteral("D%1_%2").arg(i).arg(r), t.Valores[i], QStringLiteral("D%1").arg(i)));
        }
        // Each row of parameters becomes a one-row SELECT from RDB$DATABASE, joined by UNION ALL,
        // with the same aliases in every row. With n = 2, one key and one value column, it binds
        // K0_0, A0_0, D0_0, K0_1, A0_1 and D0_1.
        linhas.append(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(campos.join(QStringLiteral(", "))));
    }
    QStringList on;
    QStringList sets;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        on.append(QStringLiteral("X.%1 = V.K%2").arg(Nome(t.Chave[i])).arg(i));
    for (qsizetype i = 0; i < t.Valores.size(); ++i) {
        // A target row matches by key only while every value column still equals the update's
        // value, NULL matching NULL. A row changed since the update is left as it is.
        on.append(QStringLiteral("X.%1 IS NOT DISTINCT FROM V.D%2").arg(Nome(t.Valores[i])).arg(i));
        sets.append(QStringLiteral("%1 = V.A%2").arg(Nome(t.Valores[i])).arg(i));
    }
    return QStringLiteral("MERGE INTO %1 X USING (%2) V ON %3 WHEN MATCHED THEN UPDATE SET %4")
        .arg(Nome(t.Nome), linhas.join(QStringLiteral(" UNION ALL ")), on.join(QStringLiteral(" AND ")),
             sets.join(QStringLiteral(", ")));
}

// The keys of the table's rows that this transaction changed.
std::set<QStringList> ChavesDaTransacao(db::TConexao& conexao, const TabelaDesfazer& t)
{
    QStringList colunas;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        colunas.append(QStringLiteral("X.%1 AS K%2").arg(Nome(t.Chave[i])).arg(i));
    db::TConsulta c(conexao);
    c.DefinirSQL(QStringLiteral("SELECT %1 FROM %2 X WHERE X.RDB$RECORD_VERSION = CURRENT_TRANSACTION")
                     .arg(colunas.join(QStringLiteral(", ")), Nome(t.Nome)));
    std::set<QStringList> chaves;
    for (c.Abrir(); !c.Fim(); c.Proximo()) {
        QStringList chave;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            chave.append(c.CampoTexto(QStringLiteral("K%1").arg(i)));
        chaves.insert(chave);
    }
    return chaves;
}

void Aplicar(db::TConexao& conexao, const TabelaDesfazer& t, RestauracaoTabela& r, QStringList* restaurados)
{
    db::TConsulta c(conexao);
    const int total = static_cast<int>(t.Linhas.size());
    // The rows go in batches of 100, so 250 rows run as 100, 100 and 50. The statement is
    // redefined only when its text differs, so the second batch reuses the first one's statement.
    for (int inicio = 0; inicio < total; inicio += LinhasPorLote) {
        const int n = std::min(LinhasPorLote, total - inicio);
        const QString sql = MergeLote(t, n);
        if (c.SQL() != sql)
            c.DefinirSQL(sql);
        for (int k = 0; k < n; ++k) {
            const LinhaDesfazer& l = t.Linhas[static_cast<std::size_t>(inicio) + static_cast<std::size_t>(k)];
            for (qsizetype i = 0; i < l.Chave.size(); ++i)
                c.ParamTexto(QStringLiteral("K%1_%2").arg(i).arg(k), l.Chave[i]);
            for (qsizetype i = 0; i < l.Antes.size(); ++i) {
                Parametro(c, QStringLiteral("A%1_%2").arg(i).arg(k), l.Antes[i]);
                Parametro(c, QStringLiteral("D%1_%2").arg(i).arg(k), l.Depois[i]);
            }
        }
        c.Executar();
    }
    // A row of the file that this transaction did not change had other
    // values than the update's: changed since, or gone.
    const std::set<QStringList> mudadas = ChavesDaTransacao(conexao, t);
    for (const LinhaDesfazer& l : t.Linhas) {
        // Keys match as text, the file's strings against CampoTexto's reading, so a row counts as
        // restored only when both spell its key alike.
        if (mudadas.count(l.Chave) > 0) {
            ++r.Restauraveis;
            if (restaurados)
                restaurados->append(l.Chave.join(QStringLiteral(", ")));
        } else {
            r.Alteradas.append(l.Chave.join(QStringLiteral(", ")));
        }
    }
}

// Only counts: the rows that still hold the update's values.
void Verificar(db::TConexao& conexao, const TabelaDesfazer& t, RestauracaoTabela& r, QStringList* restaurados)
{
    db::TConsulta c(conexao);
    // One statement serves the whole table; each row rebinds, opens, reads the count and closes
    // before the next. Nothing is written.
    c.DefinirSQL(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2").arg(Nome(t.Nome), Condicao(t)));
    for (const LinhaDesfazer& l : t.Linhas) {
        Parametros(c, l);
        c.Abrir();
        const bool achada = c.CampoInteiro(QStringLiteral("N")) > 0;
        c.Fechar();
        if (achada) {
            ++r.Restauraveis;
            if (restaurados)
                restaurados->append(l.Chave.join(QStringLiteral(", ")));
        } else {
            r.Alteradas.append(l.Chave.join(QStringLiteral(", ")));
        }
    }
}

} // namespace

int Restauracao::Restauraveis() const
{
    int n = 0;
    for (const RestauracaoTabela& t : Tabelas)
        n += t.Restauraveis;
    return n;
}

Restauracao Restaurar(const db::ParametrosConexao& parametros, const ArquivoDesfazer& arquivo, bool aplicar)
{
    // Without the installation's settings file the terminals are unknown,
    // and restored products would never reach them.
    const QString ini = ResolverSemCaixa(ComBarraFinal(arquivo.Instalacao) + QStringLiteral("INIS/KOR.INI"));
    if (aplicar && !ArquivoExiste(ini))
        throw Erro(QStringLiteral("O arquivo de configuração da instalação (%1inis/kor.ini) não foi encontrado: sem "
                                  "ele não se sabe para quais terminais sincronizar os produtos restaurados.")
                       .arg(ComBarraFinal(arquivo.Instalacao)));
    db::TConexao conexao(parametros);
    conexao.Conectar();
    conexao.IniciarTransacao();
    Restauracao resultado;
    try {
        for (const TabelaDesfazer& t : arquivo.Tabelas) {
            RestauracaoTabela r;
            r.Nome = t.Nome;
            r.Coberta = t.Coberta();
            QStringList produtos;
            const bool ehProdutos = t.Nome == QLatin1String("PRODUTOS");
            // A table without primary key is neither applied nor verified: it enters the result
            // with Coberta false and no counts.
            if (r.Coberta && aplicar)
                Aplicar(conexao, t, r, ehProdutos ? &produtos : nullptr);
            else if (r.Coberta)
                Verificar(conexao, t, r, ehProdutos ? &produtos : nullptr);
            // Only PRODUTOS collects restored keys; their count is the product number reported and
            // written in the audit line.
            if (ehProdutos)
                resultado.Produtos = static_cast<int>(produtos.size());
            resultado.Tabelas.push_back(r);
        }
        // The commit happens only for an apply that restored at least one row. A verification, or
        // an apply that matched nothing, is rolled back and leaves no marks and no audit line.
        if (aplicar && resultado.Restauraveis() > 0) {
            // The terminals take up exactly the products put back.
            GravarMarcadores(conexao, ProdutosDaTransacao(conexao), LerTerminais(arquivo.Instalacao));
            GravarAuditoria(conexao,
                            QStringLiteral("Desfeita a atualização de alíquota de %1 produtos utilizando o programa "
                                           "Quorvat")
                                .arg(NumeroAgrupado(resultado.Produtos, 0)));
            conexao.Confirmar();
        } else {
            conexao.Desfazer();
        }
    } catch (...) {
        // Desfazer is called on an open transaction: when the failure left none open, one is
        // started first.
        if (conexao.ProfundidadeTransacao() == 0)
            conexao.IniciarTransacao();
        try {
            conexao.Desfazer();
        } catch (...) {
            // The failure that matters is the first one; the attachment's
            // end rolls back what is left.
        }
        // The original failure propagates, not any failure of the rollback.
        throw;
    }
    conexao.Desconectar();
    return resultado;
}

} // namespace quorvat
