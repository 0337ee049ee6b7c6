#include "atualizacao/desfazer/restauracao.h"

#include "common/funcoes.h"
#include "common/instalacoes.h"
#include "atualizacao/sincronizacao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/textfile.h"
#include "settings/inis.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace quorvat {

namespace {

QString Nome(const QString& identificador)
{
    return QLatin1Char('"') + QString(identificador).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// How a value column is stored: a double travels as its bits, an exact
// numeric as its digits; the server's reading of a decimal text is not
// always the nearest double, and a guard comparing it would miss.
struct TipoColuna {
    bool Real = false;
};

std::vector<TipoColuna> TiposValores(db::TConexao& conexao, const TabelaDesfazer& t)
{
    db::TConsulta c(conexao);
    c.DefinirSQL(QStringLiteral("SELECT F.RDB$FIELD_TYPE AS TIPO FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                                "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = :T AND "
                                "R.RDB$FIELD_NAME = :C"));
    std::vector<TipoColuna> tipos;
    for (const QString& coluna : t.Valores) {
        c.ParamTexto(QStringLiteral("T"), t.Nome);
        c.ParamTexto(QStringLiteral("C"), coluna);
        c.Abrir();
        if (c.Fim())
            throw Erro(QStringLiteral("A coluna %1 da tabela %2 não existe no banco.").arg(coluna, t.Nome));
        const std::int64_t tipo = c.CampoInteiro(QStringLiteral("TIPO"));
        c.Fechar();
        // 10 FLOAT, 27 DOUBLE PRECISION; the rest are exact.
        tipos.push_back({tipo == 10 || tipo == 27});
    }
    return tipos;
}

// An exact numeric's text ("-12.3400") as its digits and scale.
bool Escalado(const QString& texto, std::int64_t& digitos, int& escala)
{
    digitos = 0;
    escala = 0;
    bool ponto = false;
    bool algum = false;
    qsizetype i = 0;
    const bool negativo = texto.startsWith(QLatin1Char('-'));
    if (negativo)
        ++i;
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == QLatin1Char('.') && !ponto) {
            ponto = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (digitos > (INT64_MAX - 9) / 10 || escala < -18)
            return false;
        digitos = digitos * 10 + (c.unicode() - '0');
        algum = true;
        if (ponto)
            --escala;
    }
    if (negativo)
        digitos = -digitos;
    return algum;
}

void Parametro(db::TConsulta& c, const QString& nome, const QString& valor, const TipoColuna& tipo)
{
    if (valor.isNull()) {
        c.ParamNulo(nome);
        return;
    }
    if (tipo.Real) {
        bool ok = false;
        const double d = valor.toDouble(&ok);
        if (!ok)
            throw EArquivoDesfazer(QStringLiteral("Valor \"%1\" não é um número.").arg(valor));
        c.ParamDouble(nome, d);
        return;
    }
    std::int64_t digitos = 0;
    int escala = 0;
    if (Escalado(valor, digitos, escala)) {
        c.ParamEscalado(nome, digitos, escala);
        return;
    }
    // A double's text in a column that is exact today: the server rounds it
    // to the column's scale, as it would any number given to it.
    bool ok = false;
    const double d = valor.toDouble(&ok);
    if (!ok)
        throw EArquivoDesfazer(QStringLiteral("Valor \"%1\" não é um número.").arg(valor));
    c.ParamDouble(nome, d);
}

// The row by its key, still the version the run's transaction wrote, with
// exactly the values it wrote (:D0…).
QString Condicao(const TabelaDesfazer& t, qint64 transacao)
{
    QStringList partes;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        partes.append(QStringLiteral("%1 = :K%2").arg(Nome(t.Chave[i])).arg(i));
    for (qsizetype i = 0; i < t.Valores.size(); ++i)
        partes.append(QStringLiteral("%1 IS NOT DISTINCT FROM CAST(:D%2 AS TYPE OF COLUMN %3.%1)")
                          .arg(Nome(t.Valores[i]))
                          .arg(i)
                          .arg(Nome(t.Nome)));
    partes.append(QStringLiteral("RDB$RECORD_VERSION = %1").arg(transacao));
    return partes.join(QStringLiteral(" AND "));
}

void Parametros(db::TConsulta& c, const LinhaDesfazer& l, const std::vector<TipoColuna>& tipos)
{
    for (qsizetype i = 0; i < l.Chave.size(); ++i)
        c.ParamTexto(QStringLiteral("K%1").arg(i), l.Chave[i]);
    for (qsizetype i = 0; i < l.Depois.size(); ++i)
        Parametro(c, QStringLiteral("D%1").arg(i), l.Depois[i], tipos[static_cast<std::size_t>(i)]);
}

// The replication markers of the products this transaction changed, a
// page of ids at a time (in id order): a restore may put back millions.
constexpr int ProdutosPorPagina = 50000;

void MarcarProdutosDaTransacao(db::TConexao& conexao, const TerminaisInstalacao& terminais)
{
    db::TConsulta primeira(conexao);
    db::TConsulta seguinte(conexao);
    primeira.DefinirSQL(QStringLiteral("SELECT FIRST %1 P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = "
                                       "CURRENT_TRANSACTION ORDER BY P.IDPRODUTO")
                            .arg(ProdutosPorPagina));
    seguinte.DefinirSQL(QStringLiteral("SELECT FIRST %1 P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = "
                                       "CURRENT_TRANSACTION AND P.IDPRODUTO > :ULTIMO ORDER BY P.IDPRODUTO")
                            .arg(ProdutosPorPagina));
    QStringList ids;
    for (db::TConsulta* c = &primeira;; c = &seguinte) {
        if (!ids.isEmpty())
            c->ParamTexto(QStringLiteral("ULTIMO"), ids.last());
        ids.clear();
        for (c->Abrir(); !c->Fim(); c->Proximo())
            ids.append(c->CampoTexto(QStringLiteral("IDPRODUTO")));
        c->Fechar();
        GravarMarcadores(conexao, ids, terminais);
        if (ids.size() < ProdutosPorPagina)
            return;
    }
}

// Rows put back by one MERGE: few round trips on a distant server, and a
// statement text well below the server's limit.
constexpr int LinhasPorLote = 100;

// A MERGE from a list of `n` rows of parameters (key :Ki_r, previous values
// :Ai_r, the update's values :Di_r): a row that is still the version the
// run's transaction wrote, with the update's values, gets the previous ones
// back.
QString MergeLote(const TabelaDesfazer& t, int n, qint64 transacao)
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
        linhas.append(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(campos.join(QStringLiteral(", "))));
    }
    QStringList on;
    QStringList sets;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        on.append(QStringLiteral("X.%1 = V.K%2").arg(Nome(t.Chave[i])).arg(i));
    for (qsizetype i = 0; i < t.Valores.size(); ++i) {
        on.append(QStringLiteral("X.%1 IS NOT DISTINCT FROM V.D%2").arg(Nome(t.Valores[i])).arg(i));
        sets.append(QStringLiteral("%1 = V.A%2").arg(Nome(t.Valores[i])).arg(i));
    }
    on.append(QStringLiteral("X.RDB$RECORD_VERSION = %1").arg(transacao));
    return QStringLiteral("MERGE INTO %1 X USING (%2) V ON %3 WHEN MATCHED THEN UPDATE SET %4")
        .arg(Nome(t.Nome), linhas.join(QStringLiteral(" UNION ALL ")), on.join(QStringLiteral(" AND ")),
             sets.join(QStringLiteral(", ")));
}

// Which keys of a list of `n` rows (:Ki_r) this transaction changed.
QString ChavesMudadas(const TabelaDesfazer& t, int n)
{
    QStringList linhas;
    for (int r = 0; r < n; ++r) {
        QStringList campos;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            campos.append(QStringLiteral("CAST(:K%1_%2 AS TYPE OF COLUMN %3.%4) AS K%1")
                              .arg(i)
                              .arg(r)
                              .arg(Nome(t.Nome), Nome(t.Chave[i])));
        linhas.append(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(campos.join(QStringLiteral(", "))));
    }
    QStringList colunas;
    QStringList on;
    for (qsizetype i = 0; i < t.Chave.size(); ++i) {
        colunas.append(QStringLiteral("X.%1 AS K%2").arg(Nome(t.Chave[i])).arg(i));
        on.append(QStringLiteral("X.%1 = V.K%2").arg(Nome(t.Chave[i])).arg(i));
    }
    return QStringLiteral("SELECT %1 FROM (%2) V JOIN %3 X ON %4 WHERE X.RDB$RECORD_VERSION = CURRENT_TRANSACTION")
        .arg(colunas.join(QStringLiteral(", ")), linhas.join(QStringLiteral(" UNION ALL ")), Nome(t.Nome),
             on.join(QStringLiteral(" AND ")));
}

// One table's rows as they come from the file, a batch at a time: put back
// (aplicar) or only checked, and counted.
class TLoteTabela {
public:
    TLoteTabela(db::TConexao& conexao, const TabelaDesfazer& t, qint64 transacao, bool aplicar)
        : Tabela(t)
        , Transacao(transacao)
        , Aplicando(aplicar)
        , Comando(conexao)
        , Mudadas(conexao)
    {
        Resultado.Nome = t.Nome;
        Resultado.Coberta = t.Coberta();
        if (!t.Coberta())
            return;
        Tipos = TiposValores(conexao, t);
        if (!aplicar)
            Comando.DefinirSQL(
                QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2").arg(Nome(t.Nome), Condicao(t, transacao)));
    }

    void Acrescentar(const LinhaDesfazer& l)
    {
        Pendentes.push_back(l);
        if (static_cast<int>(Pendentes.size()) == LinhasPorLote)
            Concluir();
    }

    // Sends what is pending.
    void Concluir()
    {
        if (Pendentes.empty())
            return;
        if (Aplicando)
            Aplicar();
        else
            Verificar();
        Pendentes.clear();
    }

    RestauracaoTabela Resultado;
    int Produtos = 0; // rows of PRODUTOS restored

private:
    void Contar(const LinhaDesfazer& l, bool restaurada)
    {
        if (restaurada) {
            ++Resultado.Restauraveis;
            if (Tabela.Nome == QLatin1String("PRODUTOS"))
                ++Produtos;
        } else {
            Resultado.Alteradas.append(l.Chave.join(QStringLiteral(", ")));
        }
    }

    void ParametrosChave(db::TConsulta& c)
    {
        for (std::size_t k = 0; k < Pendentes.size(); ++k) {
            const LinhaDesfazer& l = Pendentes[k];
            for (qsizetype i = 0; i < l.Chave.size(); ++i)
                c.ParamTexto(QStringLiteral("K%1_%2").arg(i).arg(k), l.Chave[i]);
        }
    }

    void Aplicar()
    {
        const int n = static_cast<int>(Pendentes.size());
        const QString sql = MergeLote(Tabela, n, Transacao);
        if (Comando.SQL() != sql)
            Comando.DefinirSQL(sql);
        ParametrosChave(Comando);
        for (std::size_t k = 0; k < Pendentes.size(); ++k) {
            const LinhaDesfazer& l = Pendentes[k];
            for (qsizetype i = 0; i < l.Antes.size(); ++i) {
                const TipoColuna& tipo = Tipos[static_cast<std::size_t>(i)];
                Parametro(Comando, QStringLiteral("A%1_%2").arg(i).arg(k), l.Antes[i], tipo);
                Parametro(Comando, QStringLiteral("D%1_%2").arg(i).arg(k), l.Depois[i], tipo);
            }
        }
        Comando.Executar();
        if (Comando.LinhasAfetadas() == n) {
            for (const LinhaDesfazer& l : Pendentes)
                Contar(l, true);
            return;
        }
        // A row of the file that this transaction did not change had other
        // values than the update's: changed since, or gone.
        const QString consulta = ChavesMudadas(Tabela, n);
        if (Mudadas.SQL() != consulta)
            Mudadas.DefinirSQL(consulta);
        ParametrosChave(Mudadas);
        std::set<QStringList> mudadas;
        for (Mudadas.Abrir(); !Mudadas.Fim(); Mudadas.Proximo()) {
            QStringList chave;
            for (qsizetype i = 0; i < Tabela.Chave.size(); ++i)
                chave.append(Mudadas.CampoTexto(QStringLiteral("K%1").arg(i)));
            mudadas.insert(chave);
        }
        Mudadas.Fechar();
        for (const LinhaDesfazer& l : Pendentes)
            Contar(l, mudadas.count(l.Chave) > 0);
    }

    // Only counts: the rows that still hold the update's values.
    void Verificar()
    {
        for (const LinhaDesfazer& l : Pendentes) {
            Parametros(Comando, l, Tipos);
            Comando.Abrir();
            const bool achada = Comando.CampoInteiro(QStringLiteral("N")) > 0;
            Comando.Fechar();
            Contar(l, achada);
        }
    }

    const TabelaDesfazer& Tabela;
    qint64 Transacao;
    bool Aplicando;
    std::vector<TipoColuna> Tipos;
    db::TConsulta Comando;
    db::TConsulta Mudadas;
    std::vector<LinhaDesfazer> Pendentes;
};

// Whether some row of the four tables is still the version this
// transaction wrote.
bool TransacaoPresente(db::TConexao& conexao, qint64 transacao)
{
    db::TConsulta c(conexao);
    for (const TabelaAlterada& t : TabelasAlteradas()) {
        c.DefinirSQL(QStringLiteral("SELECT FIRST 1 1 AS N FROM %1 WHERE RDB$RECORD_VERSION = %2")
                         .arg(Nome(t.Nome))
                         .arg(transacao));
        c.Abrir();
        if (!c.Fim())
            return true;
    }
    return false;
}

// The key columns the file names must be the table's primary key: a row
// is put back by its key and nothing else.
void ConferirChave(db::TConexao& conexao, const TabelaDesfazer& t)
{
    const QStringList chave = ChavePrimaria(conexao, t.Nome);
    if (chave != t.Chave)
        throw EArquivoDesfazer(
            QStringLiteral("A chave da tabela %1 no arquivo (%2) não é a chave primária da tabela no banco (%3).")
                .arg(t.Nome, t.Chave.join(QStringLiteral(", ")),
                     chave.isEmpty() ? QStringLiteral("nenhuma") : chave.join(QStringLiteral(", "))));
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
        for (const TabelaDesfazer& t : arquivo.Tabelas)
            if (t.Coberta())
                ConferirChave(conexao, t);
        resultado.TransacaoPresente = TransacaoPresente(conexao, arquivo.Transacao);
        {
            std::vector<std::unique_ptr<TLoteTabela>> lotes;
            for (const TabelaDesfazer& t : arquivo.Tabelas)
                lotes.push_back(std::make_unique<TLoteTabela>(conexao, t, arquivo.Transacao, aplicar));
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
