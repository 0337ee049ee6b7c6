#include "db/leituragrupos.h"

#include "db/erros.h"

#include <QStringList>
#include <algorithm>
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

// Each fetched row holds its first row's number, the count of all rows,
// then the columns of its row and of the next ones up to a group's size,
// each copied by LEAD from the row it belongs to.
QString SqlEmGrupos(const QString& sql, int colunas, const QString& ordem)
{
    QStringList lista{QStringLiteral("G.N_"), QStringLiteral("COUNT(*) OVER () AS T_")};
    for (int c = 0; c < colunas; ++c)
        lista.append(QStringLiteral("G.C%1").arg(c));
    for (int lugar = 1; lugar < LinhasPorGrupo; ++lugar)
        for (int c = 0; c < colunas; ++c)
            lista.append(QStringLiteral("LEAD(G.C%1, %2) OVER (ORDER BY G.N_) AS L%2_%1").arg(c).arg(lugar));
    return QStringLiteral("SELECT * FROM (SELECT %1 FROM (SELECT Q.*, ROW_NUMBER() OVER (%2) - 1 FROM (%3) Q (%4)) "
                          "G (%4, N_)) L WHERE MOD(L.N_, %5) = 0 ORDER BY 1")
        .arg(lista.join(QStringLiteral(", ")), ordem.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + ordem, sql,
             Nomes(colunas))
        .arg(LinhasPorGrupo);
}

TLinhasLidas LerEmGrupos(TConexao& conexao, const QString& sql, int colunas, const QString& ordem)
{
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
        consulta.DefinirSQL(
            ordem.isEmpty() ? sql
                            : QStringLiteral("SELECT * FROM (%1) Q (%2) ORDER BY %3").arg(sql, Nomes(colunas), ordem));
        consulta.Abrir();
        return consulta.Linhas();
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
        const TValor& total = grupos.Valor(g, 1);
        // Groups come in order, each a group's size after the one before:
        // anything else means the rows were not numbered as asked, and none
        // may be lost.
        if (primeiro.T != TValor::Tipo::Inteiro || total.T != TValor::Tipo::Inteiro || primeiro.I != esperado ||
            total.I <= esperado || (g + 1 == grupos.Total()) != (total.I - esperado <= LinhasPorGrupo))
            throw EBancoDados(QStringLiteral("A leitura agrupada devolveu um grupo fora de ordem."));
        const std::int64_t nesta = std::min<std::int64_t>(LinhasPorGrupo, total.I - esperado);
        for (int lugar = 0; lugar < nesta; ++lugar)
            for (int c = 0; c < colunas; ++c)
                valores.push_back(grupos.Valor(g, 2 + lugar * colunas + c));
        esperado += nesta;
    }
    return TLinhasLidas(colunas, std::move(valores));
}

} // namespace quorvat::db
