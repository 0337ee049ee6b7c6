// Undoing gives back every value to the last bit: ten thousand decimal
// values (0.01 to 100.00) as rates, burdens and the reductions the run
// computes from them, in DOUBLE PRECISION and NUMERIC columns.

#include "support/motorteste.h"

#include "db/consulta.h"
#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

constexpr int Valores = 10000; // k / 100 for k = 1 .. 10000

// Every row of the four tables, each value by its kind and its bits: a
// double one unit in the last place away changes the sum (a text with 15
// digits would not show it).
QByteArray SomaExata(const TBancoTeste& banco)
{
    QCryptographicHash soma(QCryptographicHash::Sha256);
    db::TConexao conexao(banco.Parametros());
    for (const QString& tabela : TAmbienteMotor::TabelasAlteradas()) {
        db::TConsulta c(conexao);
        c.DefinirSQL(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(tabela));
        c.Abrir();
        const db::TLinhasLidas linhas = c.Linhas();
        soma.addData(tabela.toUtf8());
        for (int l = 0; l < linhas.Total(); ++l)
            for (int k = 0; k < linhas.Colunas(); ++k) {
                const db::TValor& v = linhas.Valor(l, k);
                const auto bits = std::bit_cast<std::uint64_t>(v.D);
                const QByteArray campo = QByteArray::number(static_cast<int>(v.T)) + '|' + QByteArray::number(v.I) +
                                         '|' + QByteArray::number(v.Escala) + '|' + QByteArray::number(bits, 16) + '|' +
                                         v.S.toUtf8() + ';';
                soma.addData(campo);
            }
    }
    return soma.result().toHex();
}

// A value bound in the column's own kind: the nearest double to k / 100, or
// the exact k / 100.
void Valor(db::TConsulta& c, const QString& nome, int k, bool real)
{
    if (real)
        c.ParamDouble(nome, k / 100.0);
    else
        c.ParamEscalado(nome, k, -2);
}

} // namespace

struct CasoExato {
    const char* Nome;
    bool TaxasReais; // rates and burdens DOUBLE (else NUMERIC)
    bool ReducoesReais;
};

class DesfazerExato : public testing::TestWithParam<CasoExato> { };

TEST_P(DesfazerExato, QuatroTabelasVoltamAoBit)
{
    const bool taxasReais = GetParam().TaxasReais;
    const bool reducoesReais = GetParam().ReducoesReais;
    TAmbienteMotor amb;
    const QString taxa = taxasReais ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("NUMERIC(18,4)");
    const QString reducao = reducoesReais ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("NUMERIC(18,4)");
    amb.Banco().Executar(
        {QStringLiteral("DROP TABLE PRODUTOS"), QStringLiteral("DROP TABLE SUBGRUPOS"),
         QStringLiteral("CREATE TABLE PRODUTOS (IDPRODUTO VARCHAR(25) NOT NULL PRIMARY KEY, CODIGOPRODUTO INTEGER, "
                        "NOMEPRODUTO VARCHAR(50), IDSUBGRUPO INTEGER, ALIQUOTAPRO %1, REDUCAOPRO %2, "
                        "CARGATRIBPRO %1)")
             .arg(taxa, reducao),
         QStringLiteral("CREATE TABLE SUBGRUPOS (IDSUBGRUPO INTEGER NOT NULL PRIMARY KEY, DESCRICAO VARCHAR(40), "
                        "ALIQUOTASUBGRU %1, REDUCAOSUBGRU %2, CARGATRIBSUBGRU %1)")
             .arg(taxa, reducao)});
    {
        // Per value: a product at rate 18 with that burden and
        // reduction, one with that rate and burden 19, a subgroup at
        // rate 19 with that burden and reduction. Every one moves, and
        // its reduction is computed again from the value.
        db::TConexao conexao(amb.Banco().Parametros());
        conexao.IniciarTransacao();
        db::TConsulta p(conexao);
        db::TConsulta s(conexao);
        p.DefinirSQL(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                    "CARGATRIBPRO) VALUES (:ID, :ID, :A, :R, :C)"));
        s.DefinirSQL(QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, "
                                    "CARGATRIBSUBGRU) VALUES (:ID, 19, :R, :C)"));
        for (int k = 1; k <= Valores; ++k) {
            p.ParamTexto(QStringLiteral("ID"), QStringLiteral("A%1").arg(k, 5, 10, QLatin1Char('0')));
            Valor(p, QStringLiteral("A"), 1800, taxasReais);
            Valor(p, QStringLiteral("R"), k, reducoesReais);
            Valor(p, QStringLiteral("C"), k, taxasReais);
            p.Executar();
            p.ParamTexto(QStringLiteral("ID"), QStringLiteral("B%1").arg(k, 5, 10, QLatin1Char('0')));
            Valor(p, QStringLiteral("A"), k, taxasReais);
            Valor(p, QStringLiteral("C"), 1900, taxasReais);
            p.Executar();
            s.ParamInteiro(QStringLiteral("ID"), k);
            Valor(s, QStringLiteral("R"), k, reducoesReais);
            Valor(s, QStringLiteral("C"), k, taxasReais);
            s.Executar();
        }
        conexao.Confirmar();
    }
    amb.Banco().Executar({QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)"),
                          QStringLiteral("INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 18)")});
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    const QByteArray antes = SomaExata(amb.Banco());

    // The run ends as a successful one: committed, its audit row
    // written, nothing said to the user.
    const TFimMotor fim = amb.Atualizar();
    ASSERT_TRUE(fim.Movidos) << fim.Erro.toStdString();
    ASSERT_EQ(amb.Interlocutor.Avisos, QStringList());
    ASSERT_EQ(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM AUDITORIA")), QStringLiteral("1"));
    ASSERT_NE(SomaExata(amb.Banco()), antes);
    const QStringList arquivos = amb.ArquivosDesfazer();
    ASSERT_EQ(arquivos.size(), 1);
    const ArquivoDesfazer arquivo =
        LerDesfazer(LerBytesArquivo(amb.PastaDesfazer + arquivos[0]).value_or(QByteArray()));
    std::size_t linhas = 0;
    for (const TabelaDesfazer& t : arquivo.Tabelas)
        linhas += t.Linhas.size();
    // Every row moved (the 18 and 19 among the values too, which the
    // run moves as well).
    ASSERT_EQ(linhas, std::size_t(3 * Valores + 2));

    const Restauracao r = Restaurar(amb.Banco().Parametros(), arquivo, true);
    for (const RestauracaoTabela& t : r.Tabelas)
        ASSERT_TRUE(t.Alteradas.isEmpty()) << QStringLiteral("%1: %2 kept, e.g. %3")
                                                  .arg(t.Nome)
                                                  .arg(t.Alteradas.size())
                                                  .arg(t.Alteradas.value(0))
                                                  .toStdString();
    ASSERT_EQ(r.Restauraveis(), 3 * Valores + 2);
    ASSERT_EQ(SomaExata(amb.Banco()), antes);
}

INSTANTIATE_TEST_SUITE_P(Casos, DesfazerExato,
                         testing::Values(CasoExato{"TaxasDoubleReducoesNumeric", true, false},
                                         CasoExato{"TaxasNumericReducoesDouble", false, true}),
                         [](const testing::TestParamInfo<CasoExato>& info) { return std::string(info.param.Nome); });
