#include "notice/restauracao.h"

#include "common/sincronizacao.h"
#include "db/consulta.h"
#include "platform/regional.h"

namespace quorvat {

namespace {

QString Nome(const QString& identificador)
{
    return QLatin1Char('"') + QString(identificador).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The row by its key, holding exactly the values the update wrote (:D0…).
QString Condicao(const TabelaDesfazer& t)
{
    QStringList partes;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        partes.append(QStringLiteral("%1 = :K%2").arg(Nome(t.Chave[i])).arg(i));
    for (qsizetype i = 0; i < t.Valores.size(); ++i)
        partes.append(QStringLiteral("%1 IS NOT DISTINCT FROM CAST(:D%2 AS TYPE OF COLUMN %3.%1)")
                          .arg(Nome(t.Valores[i]))
                          .arg(i)
                          .arg(Nome(t.Nome)));
    return partes.join(QStringLiteral(" AND "));
}

void Parametro(db::TConsulta& c, const QString& nome, const QString& valor)
{
    if (valor.isNull())
        c.ParamNulo(nome);
    else
        c.ParamTexto(nome, valor);
}

void Parametros(db::TConsulta& c, const LinhaDesfazer& l, bool comAntes)
{
    for (qsizetype i = 0; i < l.Chave.size(); ++i)
        c.ParamTexto(QStringLiteral("K%1").arg(i), l.Chave[i]);
    for (qsizetype i = 0; i < l.Depois.size(); ++i)
        Parametro(c, QStringLiteral("D%1").arg(i), l.Depois[i]);
    if (comAntes)
        for (qsizetype i = 0; i < l.Antes.size(); ++i)
            Parametro(c, QStringLiteral("A%1").arg(i), l.Antes[i]);
}

// The products this transaction changed, in id order.
QStringList ProdutosDaTransacao(db::TConexao& conexao)
{
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = "
                                       "CURRENT_TRANSACTION ORDER BY P.IDPRODUTO"));
    QStringList ids;
    for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
        ids.append(consulta.CampoTexto(QStringLiteral("IDPRODUTO")));
    return ids;
}

void Percorrer(db::TConexao& conexao, const TabelaDesfazer& t, bool aplicar, RestauracaoTabela& r,
               QStringList* restaurados)
{
    db::TConsulta c(conexao);
    if (aplicar) {
        QStringList sets;
        for (qsizetype i = 0; i < t.Valores.size(); ++i)
            sets.append(QStringLiteral("%1 = CAST(:A%2 AS TYPE OF COLUMN %3.%1)")
                            .arg(Nome(t.Valores[i]))
                            .arg(i)
                            .arg(Nome(t.Nome)));
        c.DefinirSQL(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(Nome(t.Nome), sets.join(QStringLiteral(", ")), Condicao(t)));
    } else {
        c.DefinirSQL(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2").arg(Nome(t.Nome), Condicao(t)));
    }
    for (const LinhaDesfazer& l : t.Linhas) {
        Parametros(c, l, aplicar);
        int achadas = 0;
        if (aplicar) {
            c.Executar();
            achadas = c.LinhasAfetadas();
        } else {
            c.Abrir();
            achadas = static_cast<int>(c.CampoInteiro(QStringLiteral("N")));
            c.Fechar();
        }
        if (achadas > 0) {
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
            if (r.Coberta)
                Percorrer(conexao, t, aplicar, r, ehProdutos ? &produtos : nullptr);
            if (ehProdutos)
                resultado.Produtos = static_cast<int>(produtos.size());
            resultado.Tabelas.push_back(r);
        }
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
        if (conexao.ProfundidadeTransacao() == 0)
            conexao.IniciarTransacao();
        try {
            conexao.Desfazer();
        } catch (...) {
            // The failure that matters is the first one; the attachment's
            // end rolls back what is left.
        }
        throw;
    }
    conexao.Desconectar();
    return resultado;
}

} // namespace quorvat
