#include "atualizacao/sincronizacao.h"

#include "common/funcoes.h"
#include "atualizacao/terminais.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/relogio.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvat {

namespace {

// Products whose markers are written by one execution: across a network
// each is a round trip, and the progress still moves on a large run.
constexpr int ProdutosPorLote = 5000;

// Terminals whose markers share a block with each other: a shop has a few,
// and the block's text stays far below what the server takes however many
// the settings name.
constexpr std::size_t TerminaisPorBloco = 50;

// One batch's markers, for the product and every terminal, in PSQL blocks:
// one round trip for all of them (a block per TerminaisPorBloco terminals).
// The terminal numbers are the settings' validated 32-bit integers, written
// by this program; the ids travel as parameters.
QStringList BlocosMarcadores(const std::set<std::int32_t>& terminais)
{
    const QString inicio = QStringLiteral("EXECUTE BLOCK (DE TYPE OF COLUMN PRODUTOS.IDPRODUTO = ?, "
                                          "ATE TYPE OF COLUMN PRODUTOS.IDPRODUTO = ?) AS BEGIN ");
    QStringList blocos{inicio + MarcadorProdutos + QStringLiteral("; ")};
    std::size_t nesteBloco = 0;
    for (const std::int32_t terminal : terminais) {
        if (nesteBloco++ == TerminaisPorBloco) {
            blocos.append(inicio);
            nesteBloco = 1;
        }
        blocos.last() += QString(MarcadorTerminais).replace(QStringLiteral(":TERMINAL"), QString::number(terminal)) +
                         QStringLiteral("; ");
    }
    for (QString& bloco : blocos)
        bloco += QStringLiteral("END");
    return blocos;
}

} // namespace

// Insert the marker, or refresh the one with the same key (DATAHORA, and
// REPLICADO back to 1), as "update or insert ... matching" does row by row.
const QString MarcadorProdutos = QStringLiteral(
    "MERGE INTO SINCPROD S USING (SELECT DISTINCT P.IDPRODUTO FROM PRODUTOS P "
    "WHERE P.RDB$RECORD_VERSION = CURRENT_TRANSACTION AND P.IDPRODUTO >= :DE AND P.IDPRODUTO <= :ATE) M "
    "ON S.ID = M.IDPRODUTO AND S.ACAO = 0 "
    "WHEN MATCHED THEN UPDATE SET DATAHORA = CURRENT_TIMESTAMP, REPLICADO = 1 "
    "WHEN NOT MATCHED THEN INSERT (ID, ACAO, DATAHORA, REPLICADO) VALUES (M.IDPRODUTO, 0, CURRENT_TIMESTAMP, 1)");

const QString MarcadorTerminais = QStringLiteral(
    "MERGE INTO SINCPRODTERM S USING (SELECT DISTINCT P.IDPRODUTO, CAST(:TERMINAL AS INTEGER) AS TERMINAL "
    "FROM PRODUTOS P "
    "WHERE P.RDB$RECORD_VERSION = CURRENT_TRANSACTION AND P.IDPRODUTO >= :DE AND P.IDPRODUTO <= :ATE) M "
    "ON S.ID = M.IDPRODUTO AND S.TERMINAL = M.TERMINAL AND S.ACAO = 0 "
    "WHEN MATCHED THEN UPDATE SET DATAHORA = CURRENT_TIMESTAMP "
    "WHEN NOT MATCHED THEN INSERT (ID, TERMINAL, ACAO, DATAHORA) "
    "VALUES (M.IDPRODUTO, M.TERMINAL, 0, CURRENT_TIMESTAMP)");

TerminaisInstalacao LerTerminais(const QString& instalacao)
{
    TerminaisInstalacao t;
    const QString arquivo = ResolverSemCaixa(ComBarraFinal(instalacao) + QStringLiteral("INIS/KOR.INI"));
    t.Nomes = NomesTerminais(CarregarLinhas(arquivo, false, true));
    // A terminal named twice gets its row once: writing it again would only
    // set the same time stamp again.
    for (const QString& nome : t.Nomes)
        if (const std::int32_t numero = NumeroTerminal(nome); numero >= 1)
            t.Numeros.insert(numero);
    return t;
}

void GravarMarcadores(db::TConexao& conexao, const QStringList& ids, const TerminaisInstalacao& terminais,
                      const std::function<void(int, int)>& aoLote)
{
    std::vector<std::unique_ptr<db::TConsulta>> blocos;
    for (const QString& bloco : BlocosMarcadores(terminais.Numeros)) {
        blocos.push_back(std::make_unique<db::TConsulta>(conexao));
        blocos.back()->DefinirBloco(bloco, {QStringLiteral("DE"), QStringLiteral("ATE")});
    }

    const int total = static_cast<int>(ids.size());
    for (int inicio = 0; inicio < total;) {
        // A batch ends where the next id differs, so that the ranges never
        // share a product.
        int fim = std::min(inicio + ProdutosPorLote, total);
        while (fim < total && ids[fim] == ids[fim - 1])
            ++fim;
        if (aoLote)
            aoLote(fim, total);
        if (!terminais.Nomes.isEmpty())
            for (const auto& bloco : blocos) {
                bloco->ParamTexto(QStringLiteral("DE"), ids[inicio]);
                bloco->ParamTexto(QStringLiteral("ATE"), ids[fim - 1]);
                bloco->Executar();
            }
        inicio = fim;
    }
}

bool MarcadoresComGatilhos(db::TConexao& conexao)
{
    db::TConsulta gatilhos(conexao);
    gatilhos.DefinirSQL(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME IN "
                                       "('SINCPROD', 'SINCPRODTERM') AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 "
                                       "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    gatilhos.Abrir();
    return gatilhos.CampoInteiro(QStringLiteral("N")) > 0;
}

void GravarAuditoria(db::TConexao& conexao, const QString& texto)
{
    db::TConsulta auditoria(conexao);
    auditoria.DefinirSQL(QStringLiteral("Insert into AUDITORIA (IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, "
                                        "HISTORICO, VERSAO)  Values (:_IDAUDITORIA, :_DATA, :_HORA, :_ESTACAO, "
                                        ":_ACAO, :_TABELA, :_HISTORICO, :_VERSAO)"));
    // Each of the three time values reads the clock for itself, in this order.
    auditoria.ParamTexto(QStringLiteral("_IDAUDITORIA"), Agora().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    auditoria.ParamData(QStringLiteral("_DATA"), Agora().date());
    auditoria.ParamTexto(QStringLiteral("_HORA"), Regional().toString(Agora().time(), FormatoHoraLonga()));
    auditoria.ParamInteiro(QStringLiteral("_ESTACAO"), 0);
    auditoria.ParamInteiro(QStringLiteral("_ACAO"), 2);
    auditoria.ParamTexto(QStringLiteral("_TABELA"), QStringLiteral("PRODUTOS"));
    auditoria.ParamTextoLongo(QStringLiteral("_HISTORICO"), texto);
    auditoria.ParamTexto(QStringLiteral("_VERSAO"), QStringLiteral("Quorvat2024"));
    auditoria.Executar();
}

} // namespace quorvat
