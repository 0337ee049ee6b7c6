#include "atualizacao/desfazer/restauracao.h"

#include "atualizacao/desfazer/loterestauracao.h"

#include "common/funcoes.h"
#include "common/instalacoes.h"
#include "atualizacao/sincronizacao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/textfile.h"
#include "settings/inis.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace quorvat {

namespace {

// The catalogue, asked once for the file's tables: each one's primary key
// columns (in key order) and the type of each of its value columns.
struct Catalogo {
    std::map<QString, QStringList> Chaves;
    std::map<std::pair<QString, QString>, std::int64_t> Tipos; // (table, column) → RDB$FIELD_TYPE
};

Catalogo LerCatalogo(db::TConexao& conexao, const ArquivoDesfazer& arquivo)
{
    QStringList tabelas;
    QStringList colunas;
    for (const TabelaDesfazer& t : arquivo.Tabelas) {
        if (!t.Coberta())
            continue;
        tabelas.append(t.Nome);
        for (const QString& c : t.Valores)
            if (!colunas.contains(c))
                colunas.append(c);
    }
    Catalogo catalogo;
    if (tabelas.isEmpty())
        return catalogo;
    auto lista = [](const QString& prefixo, qsizetype n) {
        QStringList nomes;
        for (qsizetype i = 0; i < n; ++i)
            nomes.append(QStringLiteral(":%1%2").arg(prefixo).arg(i));
        return nomes.join(QStringLiteral(", "));
    };
    db::TConsulta c(conexao);
    c.DefinirSQL(QStringLiteral("SELECT TRIM(C.RDB$RELATION_NAME) AS TABELA, TRIM(S.RDB$FIELD_NAME) AS CAMPO, "
                                "S.RDB$FIELD_POSITION AS POSICAO, CAST(NULL AS INTEGER) AS TIPO "
                                "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = "
                                "C.RDB$INDEX_NAME WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND "
                                "C.RDB$RELATION_NAME IN (%1) "
                                "UNION ALL SELECT TRIM(R.RDB$RELATION_NAME), TRIM(R.RDB$FIELD_NAME), NULL, "
                                "F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                                "R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME IN (%1) AND R.RDB$FIELD_NAME IN (%2) "
                                "ORDER BY 1, 3")
                     .arg(lista(QStringLiteral("T"), tabelas.size()), lista(QStringLiteral("C"), colunas.size())));
    for (qsizetype i = 0; i < tabelas.size(); ++i)
        c.ParamTexto(QStringLiteral("T%1").arg(i), tabelas[i]);
    for (qsizetype i = 0; i < colunas.size(); ++i)
        c.ParamTexto(QStringLiteral("C%1").arg(i), colunas[i]);
    for (c.Abrir(); !c.Fim(); c.Proximo()) {
        const QString tabela = c.CampoTexto(QStringLiteral("TABELA"));
        const QString campo = c.CampoTexto(QStringLiteral("CAMPO"));
        if (c.CampoNulo(QStringLiteral("TIPO")))
            catalogo.Chaves[tabela].append(campo);
        else
            catalogo.Tipos[{tabela, campo}] = c.CampoInteiro(QStringLiteral("TIPO"));
    }
    return catalogo;
}

// The key columns the file names must be the table's primary key: a row
// is put back by its key and nothing else.
void ConferirChave(const Catalogo& catalogo, const TabelaDesfazer& t)
{
    const auto achada = catalogo.Chaves.find(t.Nome);
    const QStringList chave = achada == catalogo.Chaves.end() ? QStringList() : achada->second;
    if (chave != t.Chave)
        throw EArquivoDesfazer(
            QStringLiteral("A chave da tabela %1 no arquivo (%2) não é a chave primária da tabela no banco (%3).")
                .arg(t.Nome, t.Chave.join(QStringLiteral(", ")),
                     chave.isEmpty() ? QStringLiteral("nenhuma") : chave.join(QStringLiteral(", "))));
}

std::vector<TipoColuna> TiposValores(const Catalogo& catalogo, const TabelaDesfazer& t)
{
    std::vector<TipoColuna> tipos;
    if (!t.Coberta())
        return tipos;
    for (const QString& coluna : t.Valores) {
        const auto achado = catalogo.Tipos.find({t.Nome, coluna});
        if (achado == catalogo.Tipos.end())
            throw Erro(QStringLiteral("A coluna %1 da tabela %2 não existe no banco.").arg(coluna, t.Nome));
        // 10 FLOAT, 27 DOUBLE PRECISION; the rest are exact.
        tipos.push_back({achado->second == 10 || achado->second == 27});
    }
    return tipos;
}

// Whether some row of the four tables is still the version this
// transaction wrote.
bool TransacaoPresente(db::TConexao& conexao, qint64 transacao)
{
    QStringList existe;
    for (const TabelaAlterada& t : TabelasAlteradas())
        existe.append(QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE RDB$RECORD_VERSION = %2)")
                          .arg(IdentificadorSql(t.Nome))
                          .arg(transacao));
    db::TConsulta c(conexao);
    c.DefinirSQL(QStringLiteral("SELECT 1 AS N FROM RDB$DATABASE WHERE %1").arg(existe.join(QStringLiteral(" OR "))));
    c.Abrir();
    return !c.Fim();
}

// The replication markers of the products this transaction changed (the
// ones put back). The markers of a batch of ids are those of every product
// the transaction changed within the batch's id range, so the least and the
// greatest id stand for all of them: no id travels, and the server writes
// them with a statement per table and terminal.
void MarcarProdutosDaTransacao(db::TConexao& conexao, const TerminaisInstalacao& terminais)
{
    db::TConsulta faixa(conexao);
    faixa.DefinirSQL(QStringLiteral("SELECT MIN(P.IDPRODUTO) AS DE, MAX(P.IDPRODUTO) AS ATE FROM PRODUTOS P WHERE "
                                    "P.RDB$RECORD_VERSION = CURRENT_TRANSACTION"));
    faixa.Abrir();
    if (faixa.CampoNulo(QStringLiteral("DE")))
        return;
    const QStringList extremos{faixa.CampoTexto(QStringLiteral("DE")), faixa.CampoTexto(QStringLiteral("ATE"))};
    faixa.Fechar();
    GravarMarcadores(conexao, extremos, terminais);
}

} // namespace

QString BancoDaInstalacao(const QString& instalacao)
{
    const QString pasta = ComBarraFinal(instalacao);
    const QString arquivo = ArquivoIniInstalacao(pasta);
    if (!ArquivoExiste(arquivo))
        throw Erro(QStringLiteral("O arquivo de configuração da instalação (%1inis/kor.ini) não foi encontrado: "
                                  "sem ele não se sabe qual é o banco da instalação hoje, nem para quais terminais "
                                  "sincronizar os produtos restaurados.")
                       .arg(pasta));
    kor::inis::TIni ini(arquivo, true);
    QString banco = ini.ReadString(QStringLiteral("BANCOTORMELA"), QString());
    if (Aparar(banco).isEmpty())
        throw Erro(QStringLiteral("O arquivo de configuração \"%1\" não indica o banco da instalação (chave "
                                  "BANCOTORMELA).")
                       .arg(arquivo));
    return banco;
}

int Restauracao::Restauraveis() const
{
    int n = 0;
    for (const RestauracaoTabela& t : Tabelas)
        n += t.Restauraveis;
    return n;
}

namespace {

// Hands every row over with the index of its table, in the file's order.
using FonteLinhas = std::function<void(const std::function<void(std::size_t, const LinhaDesfazer&)>&)>;

Restauracao RestaurarLinhas(const db::ParametrosConexao& parametros, const ArquivoDesfazer& arquivo,
                            const FonteLinhas& linhas, bool aplicar)
{
    // The file belongs to the database the installation works on today;
    // restoring one it has left behind would leave the live one changed.
    // Without the settings file the terminals are unknown too.
    const QString banco = BancoDaInstalacao(arquivo.Instalacao);
    if (banco != arquivo.Banco)
        throw Erro(QStringLiteral("O arquivo é do banco \"%1\", mas a instalação %2 usa hoje o banco \"%3\" "
                                  "(inis/kor.ini): o arquivo não é dos dados atuais.")
                       .arg(arquivo.Banco, ComBarraFinal(arquivo.Instalacao), banco));
    db::TConexao conexao(parametros);
    conexao.Conectar();
    conexao.IniciarTransacao();
    Restauracao resultado;
    try {
        const Catalogo catalogo = LerCatalogo(conexao, arquivo);
        for (const TabelaDesfazer& t : arquivo.Tabelas)
            if (t.Coberta())
                ConferirChave(catalogo, t);
        resultado.TransacaoPresente = TransacaoPresente(conexao, arquivo.Transacao);
        {
            std::vector<std::unique_ptr<TLoteTabela>> lotes;
            for (const TabelaDesfazer& t : arquivo.Tabelas)
                lotes.push_back(
                    std::make_unique<TLoteTabela>(conexao, t, TiposValores(catalogo, t), arquivo.Transacao, aplicar));
            // The rows go in the file's order: a table's pending batch is
            // sent before the next table's rows.
            std::size_t atual = lotes.size();
            linhas([&](std::size_t tabela, const LinhaDesfazer& l) {
                if (tabela != atual && atual < lotes.size())
                    lotes[atual]->Concluir();
                atual = tabela;
                lotes[tabela]->Acrescentar(l);
            });
            for (const std::unique_ptr<TLoteTabela>& lote : lotes) {
                lote->Concluir();
                resultado.Produtos += lote->Produtos;
                resultado.Tabelas.push_back(std::move(lote->Resultado));
            }
        }
        if (aplicar && resultado.Restauraveis() > 0) {
            // The terminals take up exactly the products put back.
            MarcarProdutosDaTransacao(conexao, LerTerminais(arquivo.Instalacao));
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

} // namespace

Restauracao Restaurar(const db::ParametrosConexao& parametros, const ArquivoDesfazer& arquivo, bool aplicar)
{
    return RestaurarLinhas(
        parametros, arquivo,
        [&](const std::function<void(std::size_t, const LinhaDesfazer&)>& linha) {
            for (std::size_t i = 0; i < arquivo.Tabelas.size(); ++i)
                for (const LinhaDesfazer& l : arquivo.Tabelas[i].Linhas)
                    linha(i, l);
        },
        aplicar);
}

Restauracao Restaurar(const db::ParametrosConexao& parametros, TLeitorDesfazer& leitor, bool aplicar)
{
    return RestaurarLinhas(
        parametros, leitor.Arquivo(),
        [&](const std::function<void(std::size_t, const LinhaDesfazer&)>& linha) { leitor.Linhas(linha); }, aplicar);
}

} // namespace quorvat
