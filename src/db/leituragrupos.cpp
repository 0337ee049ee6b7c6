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

// A PSQL block goes over the rows once and keeps each group's rows in
// variables of the columns' own types, sending a row when the group is full:
// each fetched row holds its group's first row number, its count of rows,
// then for every place in the group every column (places past the count of
// the last group hold nothing of use). Values are only copied, never
// converted. (Doing the same in SQL, the greatest of each column over the
// group where only one place gives it a value, cost the server four times
// the direct reading; copying the next rows with LEAD, more still.)
QString SqlEmGrupos(const QString& sql, const QStringList& tipos, const QString& ordem)
{
    const int colunas = static_cast<int>(tipos.size());
    QStringList saidas{QStringLiteral("P_ INTEGER"), QStringLiteral("Q_ INTEGER")};
    QString declaracoes;
    QStringList destinos;
    for (int c = 0; c < colunas; ++c) {
        declaracoes += QStringLiteral("DECLARE C%1 %2; ").arg(c).arg(tipos[c]);
        destinos.append(QStringLiteral(":C%1").arg(c));
    }
    QString lugares;
    for (int lugar = 0; lugar < LinhasPorGrupo; ++lugar) {
        lugares += QStringLiteral("%1IF (Q_ = %2) THEN BEGIN ")
                       .arg(lugar > 0 ? QStringLiteral("ELSE ") : QString())
                       .arg(lugar);
        for (int c = 0; c < colunas; ++c) {
            saidas.append(QStringLiteral("V%1_%2 %3").arg(lugar).arg(c).arg(tipos[c]));
            lugares += QStringLiteral("V%1_%2 = C%2; ").arg(lugar).arg(c);
        }
        lugares += QStringLiteral("END ");
    }
    return QStringLiteral("EXECUTE BLOCK RETURNS (%1) AS %2BEGIN P_ = 0; Q_ = 0; "
                          "FOR SELECT * FROM (%3) Q (%4)%5 INTO %6 DO BEGIN %7"
                          "Q_ = Q_ + 1; IF (Q_ = %8) THEN BEGIN SUSPEND; P_ = P_ + Q_; Q_ = 0; END END "
                          "IF (Q_ > 0) THEN SUSPEND; END")
        .arg(saidas.join(QStringLiteral(", ")), declaracoes, sql, Nomes(colunas),
             ordem.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + ordem, destinos.join(QStringLiteral(", ")),
             lugares, QString::number(LinhasPorGrupo));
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

TLinhasLidas LerEmGrupos(TConexao& conexao, const QString& sql, const QStringList& tipos, const QString& ordem,
                         bool sempreAgrupar)
{
    const int colunas = static_cast<int>(tipos.size());
    if (!sempreAgrupar && conexao.IdaEVolta() < AgruparAPartirDe)
        return LerDiretamente(conexao, sql, colunas, ordem);
    TConsulta consulta(conexao);
    TLinhasLidas grupos;
    try {
        consulta.DefinirBloco(SqlEmGrupos(sql, tipos, ordem), {});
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
