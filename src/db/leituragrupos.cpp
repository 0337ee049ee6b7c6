#include "db/leituragrupos.h"

#include "db/erros.h"

#include <QStringList>
#include <vector>

namespace quorvat::db {

namespace {

QString Nomes(int colunas)
{
    QStringList nomes;
    for (int c = 0; c < colunas; ++c)
        nomes.append(QStringLiteral("C%1").arg(c));
    return nomes.join(QStringLiteral(", "));
}

} // namespace

// Each fetched row holds its group's first row number, its count of rows,
// then for every place in the group every column: the greatest of a column
// over the group where only the row of that place gives it a value is that
// row's value, unchanged. (Copying the next rows with LEAD cost the server
// four times as much as this.)
QString SqlEmGrupos(const QString& sql, int colunas, const QString& ordem)
{
    QStringList lista{QStringLiteral("MIN(G.N_)"), QStringLiteral("COUNT(*)")};
    for (int lugar = 0; lugar < LinhasPorGrupo; ++lugar)
        for (int c = 0; c < colunas; ++c)
            lista.append(
                QStringLiteral("MAX(IIF(MOD(G.N_, %1) = %2, G.C%3, NULL))").arg(LinhasPorGrupo).arg(lugar).arg(c));
    return QStringLiteral("SELECT %1 FROM (SELECT Q.*, ROW_NUMBER() OVER (%2) - 1 FROM (%3) Q (%4)) G (%4, N_) "
                          "GROUP BY G.N_ / %5 ORDER BY 1")
        .arg(lista.join(QStringLiteral(", ")), ordem.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + ordem, sql,
             Nomes(colunas))
        .arg(LinhasPorGrupo);
}

namespace {

TLinhasLidas LerDiretamente(TConexao& conexao, const QString& sql, int colunas, const QString& ordem)
{
    TConsulta consulta(conexao);
    consulta.DefinirSQL(ordem.isEmpty()
                            ? sql
                            : QStringLiteral("SELECT * FROM (%1) Q (%2) ORDER BY %3").arg(sql, Nomes(colunas), ordem));
    consulta.Abrir();
    return consulta.Linhas();
}

} // namespace

TLinhasLidas LerEmGrupos(TConexao& conexao, const QString& sql, int colunas, const QString& ordem, bool sempreAgrupar)
{
    if (!sempreAgrupar && conexao.IdaEVolta() < AgruparAPartirDe)
        return LerDiretamente(conexao, sql, colunas, ordem);
    TConsulta consulta(conexao);
    TLinhasLidas grupos;
    try {
        consulta.DefinirSQL(SqlEmGrupos(sql, colunas, ordem));
        consulta.Abrir();
        grupos = consulta.Linhas();
    } catch (const EBancoDados& e) {
        // A lost connection or a row held elsewhere fails the direct reading
        // the same way; a statement the grouping does not suit is read as it is.
        if (e.ConexaoPerdida() || e.ConflitoDeBloqueio())
            throw;
        return LerDiretamente(conexao, sql, colunas, ordem);
    }
    if (grupos.Colunas() != 2 + LinhasPorGrupo * colunas)
        throw EBancoDados(QStringLiteral("A leitura agrupada devolveu %1 colunas em vez de %2.")
                              .arg(grupos.Colunas())
                              .arg(2 + LinhasPorGrupo * colunas));
    std::vector<TValor> valores;
    valores.reserve(static_cast<size_t>(grupos.Total()) * LinhasPorGrupo * static_cast<size_t>(colunas));
    std::int64_t esperado = 0;
    for (int g = 0; g < grupos.Total(); ++g) {
        const TValor& primeiro = grupos.Valor(g, 0);
        const TValor& quantas = grupos.Valor(g, 1);
        // Groups come in order and whole but the last: anything else means
        // the rows were not numbered as asked, and none may be lost.
        if (primeiro.T != TValor::Tipo::Inteiro || quantas.T != TValor::Tipo::Inteiro || primeiro.I != esperado ||
            quantas.I < 1 || quantas.I > LinhasPorGrupo || (quantas.I < LinhasPorGrupo && g + 1 < grupos.Total()))
            throw EBancoDados(QStringLiteral("A leitura agrupada devolveu um grupo fora de ordem."));
        for (int lugar = 0; lugar < quantas.I; ++lugar)
            for (int c = 0; c < colunas; ++c)
                valores.push_back(grupos.Valor(g, 2 + lugar * colunas + c));
        esperado += quantas.I;
    }
    return TLinhasLidas(colunas, std::move(valores));
}

} // namespace quorvat::db
