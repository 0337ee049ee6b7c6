#include "atualizacao/comandosatualizacao.h"

#include "db/consulta.h"

namespace quorvat {

namespace {

// The value a rate or burden column gets: 18 and 19 become 20.5, stored in
// the column's own type (a DOUBLE PRECISION or NUMERIC column rounds and
// compares as the UPDATE that assigns 20.5 to it does).
QString NovoValor(const QString& coluna)
{
    return QStringLiteral("CAST(IIF(P.%1 IN (18, 19), 20.5, P.%1) AS TYPE OF COLUMN PRODUTOS.%1)").arg(coluna);
}

// The rows whose reduction is recomputed, and the value they get (as
// computed, and as the column stores it).
const QString RecalculoReducaoProdutos = QStringLiteral(
    "(P.ALIQUOTAPRO > 0) AND (P.CARGATRIBPRO <> P.ALIQUOTAPRO) AND (P.CARGATRIBPRO = 20.5 OR P.ALIQUOTAPRO = 20.5)");
const QString ReducaoRecalculada = QStringLiteral("((P.CARGATRIBPRO / P.ALIQUOTAPRO) - 1) * (-100)");
const QString ReducaoRecalculadaGravada =
    QStringLiteral("CAST(%1 AS TYPE OF COLUMN PRODUTOS.REDUCAOPRO)").arg(ReducaoRecalculada);

} // namespace

// The reduction mirrors the statements below, in their order: rows whose
// rate is positive, differs from the burden, and of which either is 20.5
// get the recomputed reduction; a moved row whose burden ends equal to its
// rate gets 0; any other keeps its own. Besides the moved rows, the rows
// already at 20.5 whose reduction the update recomputes to another value are
// listed: the update changes them too.
const QString SelecaoProdutos =
    QStringLiteral("SELECT N.IDPRODUTO, N.CODIGOPRODUTO, N.NOMEPRODUTO, N.ALIQUOTAPRO, N.REDUCAOPRO, N.CARGATRIBPRO, "
                   "N.NOVAALIQUOTA, "
                   "CASE WHEN (N.NOVAALIQUOTA > 0) AND (N.NOVACARGA <> N.NOVAALIQUOTA) AND "
                   "(N.NOVACARGA = 20.5 OR N.NOVAALIQUOTA = 20.5) "
                   "THEN CAST(((N.NOVACARGA / N.NOVAALIQUOTA) - 1) * (-100) AS TYPE OF COLUMN PRODUTOS.REDUCAOPRO) "
                   "WHEN N.NOVACARGA = N.NOVAALIQUOTA THEN CAST(0 AS TYPE OF COLUMN PRODUTOS.REDUCAOPRO) "
                   "ELSE N.REDUCAOPRO END AS NOVAREDUCAO, "
                   "N.NOVACARGA "
                   "FROM (SELECT P.IDPRODUTO, P.CODIGOPRODUTO, P.NOMEPRODUTO, P.ALIQUOTAPRO, P.REDUCAOPRO, "
                   "P.CARGATRIBPRO, %1 AS NOVAALIQUOTA, %2 AS NOVACARGA "
                   "FROM PRODUTOS P WHERE P.CARGATRIBPRO in (18, 19) or P.ALIQUOTAPRO in (18, 19) or "
                   "(%3 AND P.REDUCAOPRO IS DISTINCT FROM %4)) N "
                   "ORDER BY N.NOMEPRODUTO")
        .arg(NovoValor(QStringLiteral("ALIQUOTAPRO")), NovoValor(QStringLiteral("CARGATRIBPRO")),
             RecalculoReducaoProdutos, ReducaoRecalculadaGravada);

// Within a table the order matters: a reduction is recomputed only once
// burden and rate both hold the new values. A row this transaction moved
// whose burden ends equal to its rate needs no reduction (burden = rate x
// (1 - reduction / 100)); such rows are found by their record version, which
// is the transaction's own right after the statements that moved them. A
// reduction is written only where it differs from the stored one, so that
// every row the transaction changes is one whose values change: those are
// the rows it marks for the terminals and counts. "%1" is the key range of
// the batch.
const QStringList ComandosProdutos = {
    QStringLiteral("UPDATE PRODUTOS P SET CARGATRIBPRO = 20.5 WHERE P.CARGATRIBPRO in (18, 19) AND %1"),
    QStringLiteral("UPDATE PRODUTOS P SET ALIQUOTAPRO = 20.5 WHERE P.ALIQUOTAPRO in (18, 19) AND %1"),
    QStringLiteral("UPDATE PRODUTOS P SET REDUCAOPRO = 0 WHERE P.RDB$RECORD_VERSION = CURRENT_TRANSACTION "
                   "AND P.CARGATRIBPRO = P.ALIQUOTAPRO AND P.REDUCAOPRO IS DISTINCT FROM 0 AND %1"),
    QStringLiteral("UPDATE PRODUTOS P SET REDUCAOPRO = %1 WHERE %2 AND P.REDUCAOPRO IS DISTINCT FROM %3 AND %4")
        .arg(ReducaoRecalculada, RecalculoReducaoProdutos, ReducaoRecalculadaGravada, QStringLiteral("%1")),
};

const QStringList ComandosOutrasTabelas = {
    QStringLiteral("UPDATE SUBGRUPOS S SET CARGATRIBSUBGRU = 20.5 WHERE S.CARGATRIBSUBGRU in (18, 19)"),
    QStringLiteral("UPDATE SUBGRUPOS S SET ALIQUOTASUBGRU = 20.5 WHERE S.ALIQUOTASUBGRU in (18, 19)"),
    QStringLiteral("UPDATE SUBGRUPOS S SET REDUCAOSUBGRU = 0 WHERE S.RDB$RECORD_VERSION = CURRENT_TRANSACTION "
                   "AND S.CARGATRIBSUBGRU = S.ALIQUOTASUBGRU AND S.REDUCAOSUBGRU IS DISTINCT FROM 0"),
    QStringLiteral("UPDATE SUBGRUPOS S SET REDUCAOSUBGRU = ((S.CARGATRIBSUBGRU / S.ALIQUOTASUBGRU) - 1) * (-100) "
                   "WHERE (S.ALIQUOTASUBGRU > 0) AND (S.CARGATRIBSUBGRU <> S.ALIQUOTASUBGRU) AND "
                   "(S.CARGATRIBSUBGRU = 20.5 OR S.ALIQUOTASUBGRU = 20.5)"),
    QStringLiteral("UPDATE TRIBUTACAOESPECIAL T SET ALIQUOTA = 20.5 WHERE T.ALIQUOTA in (18, 19)"),
    QStringLiteral("UPDATE TRIBUTACAOESPECIFICA T SET ALIQUOTA = 20.5 WHERE T.ALIQUOTA in (18, 19)"),
};

namespace {

QStringList TodosOsComandos()
{
    QStringList comandos;
    for (const QString& c : ComandosProdutos)
        comandos << c.arg(QStringLiteral("1 = 1"));
    return comandos.mid(0, ComandosProdutosAntesDasOutras) + ComandosOutrasTabelas +
           comandos.mid(ComandosProdutosAntesDasOutras);
}

} // namespace

const QStringList ComandosAtualizacao = TodosOsComandos();

bool AtualizarDeUmaVez(db::TConexao& conexao, const QStringList& comandos)
{
    QString bloco = QStringLiteral("EXECUTE BLOCK AS BEGIN ");
    for (const QString& c : comandos)
        bloco += c + QStringLiteral("; ");
    bloco += QStringLiteral("END");
    db::TConsulta consulta(conexao);
    consulta.DefinirBloco(bloco, {});
    try {
        consulta.Executar();
    } catch (const db::EBancoDados& e) {
        if (e.ConflitoDeBloqueio())
            return false;
        throw;
    }
    return true;
}

QString FaixaProdutos(bool comInicio, bool comFim)
{
    if (comInicio && comFim)
        return QStringLiteral("P.IDPRODUTO > :DE AND P.IDPRODUTO <= :ATE");
    if (comInicio)
        return QStringLiteral("P.IDPRODUTO > :DE");
    if (comFim)
        return QStringLiteral("P.IDPRODUTO <= :ATE");
    return QStringLiteral("1 = 1");
}

const std::vector<AlcanceTabela> AlcanceAtualizacao = {
    {QStringLiteral("PRODUTOS"), QStringLiteral("P"),
     QStringLiteral("P.CARGATRIBPRO in (18, 19) or P.ALIQUOTAPRO in (18, 19) or (%1)").arg(RecalculoReducaoProdutos)},
    {QStringLiteral("SUBGRUPOS"), QStringLiteral("S"),
     QStringLiteral(
         "S.CARGATRIBSUBGRU in (18, 19) or S.ALIQUOTASUBGRU in (18, 19) or ((S.ALIQUOTASUBGRU > 0) AND "
         "(S.CARGATRIBSUBGRU <> S.ALIQUOTASUBGRU) AND (S.CARGATRIBSUBGRU = 20.5 OR S.ALIQUOTASUBGRU = 20.5))")},
    {QStringLiteral("TRIBUTACAOESPECIAL"), QStringLiteral("T"), QStringLiteral("T.ALIQUOTA in (18, 19)")},
    {QStringLiteral("TRIBUTACAOESPECIFICA"), QStringLiteral("T"), QStringLiteral("T.ALIQUOTA in (18, 19)")},
};

const QString ChavesNoAlcance = QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE %1 ORDER BY P.IDPRODUTO")
                                    .arg(AlcanceAtualizacao.front().Condicao);

} // namespace quorvat
