/*
 * Collects the ids of the PRODUTOS rows whose record version equals the connection's current
 * transaction, read through db::LerEmGrupos with each first-column value turned into text.
 */
#include "atualizacao/produtosmovidos.h"

#include "db/leituragrupos.h"

namespace quorvat {

QStringList LerProdutosMovidos(db::TConexao& conexao)
{
    const db::TLinhasLidas linhas = db::LerEmGrupos(
        conexao, QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = CURRENT_TRANSACTION"),
        1, QStringLiteral("C0"));
    QStringList ids;
    ids.reserve(linhas.Total());
    for (int i = 0; i < linhas.Total(); ++i)
        ids.append(db::TextoValor(linhas.Valor(i, 0)));
    return ids;
}

} // namespace quorvat
