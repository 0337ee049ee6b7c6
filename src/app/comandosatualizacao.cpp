/*
 * Holds the rate update's SQL: the selection of products whose rate or burden is 18 or 19, and the
 * statements that raise those values to 20.5 in PRODUTOS, SUBGRUPOS and the two rule tables. Each
 * reduction is recomputed only after its table's burden and rate hold their new values. For a
 * product with burden 20.5 and rate 25, the reduction becomes ((20.5 / 25) - 1) × (-100) = 18.
 */
#include "app/comandosatualizacao.h"

namespace quorvat {

// Holds the same rows the first two update statements move: id, code, name, rate, reduction and
// burden as they stand now, in name order.
const QString SelecaoProdutos = QStringLiteral(
    "SELECT P.IDPRODUTO, P.CODIGOPRODUTO, P.NOMEPRODUTO, P.ALIQUOTAPRO, P.REDUCAOPRO, P.CARGATRIBPRO "
    "FROM PRODUTOS P WHERE P.CARGATRIBPRO in (18, 19) or P.ALIQUOTAPRO in (18, 19) ORDER BY P.NOMEPRODUTO");

// The rate change, in this order: the reductions (3 and 6) are recomputed
// only once burden and rate of their table both hold the new values.
const QStringList ComandosAtualizacao = {
    QStringLiteral("UPDATE PRODUTOS P SET CARGATRIBPRO = 20.5 WHERE P.CARGATRIBPRO in (18, 19)"),
    QStringLiteral("UPDATE PRODUTOS P SET ALIQUOTAPRO = 20.5 WHERE P.ALIQUOTAPRO in (18, 19)"),
    QStringLiteral("UPDATE PRODUTOS P SET REDUCAOPRO = ((P.CARGATRIBPRO / P.ALIQUOTAPRO) - 1) * (-100) "
                   "WHERE (P.ALIQUOTAPRO > 0) AND (P.CARGATRIBPRO <> P.ALIQUOTAPRO) AND "
                   "(P.CARGATRIBPRO = 20.5 OR P.ALIQUOTAPRO = 20.5)"),
    QStringLiteral("UPDATE SUBGRUPOS S SET CARGATRIBSUBGRU = 20.5 WHERE S.CARGATRIBSUBGRU in (18, 19)"),
    QStringLiteral("UPDATE SUBGRUPOS S SET ALIQUOTASUBGRU = 20.5 WHERE S.ALIQUOTASUBGRU in (18, 19)"),
    QStringLiteral("UPDATE SUBGRUPOS S SET REDUCAOSUBGRU = ((S.CARGATRIBSUBGRU / S.ALIQUOTASUBGRU) - 1) * (-100) "
                   "WHERE (S.ALIQUOTASUBGRU > 0) AND (S.CARGATRIBSUBGRU <> S.ALIQUOTASUBGRU) AND "
                   "(S.CARGATRIBSUBGRU = 20.5 OR S.ALIQUOTASUBGRU = 20.5)"),
    QStringLiteral("UPDATE TRIBUTACAOESPECIAL T SET ALIQUOTA = 20.5 WHERE T.ALIQUOTA in (18, 19)"),
    QStringLiteral("UPDATE TRIBUTACAOESPECIFICA T SET ALIQUOTA = 20.5 WHERE T.ALIQUOTA in (18, 19)"),
};

} // namespace quorvat
