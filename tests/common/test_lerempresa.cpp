// Reading an installation's company through a connection, against real
// embedded Firebird databases and enciphered settings files.

#include "platform/erro.h"
#include "common/instalacoes.h"
#include "db/conexao.h"
#include "support/bancoteste.h"
#include "support/instalacaoteste.h"
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

struct CasoEmpresa {
    const char* Nome;
    std::vector<const char*> Linhas; // rows of USUARIOS as "CNPJ|NOMEUSUARIO", NULL written as "<null>"
    const char* CpfCnpj;
    const char* Razao;
};

QString Sql(const char* valor)
{
    const QString v = QString::fromUtf8(valor);
    return v == QLatin1String("<null>") ? QStringLiteral("NULL") : QLatin1Char('\'') + v + QLatin1Char('\'');
}

class LerEmpresaTeste : public ::testing::TestWithParam<CasoEmpresa> {};

TEST_P(LerEmpresaTeste, PrimeiraLinhaDeUsuarios)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    int id = 1;
    for (const char* linha : GetParam().Linhas) {
        const QStringList partes = QString::fromUtf8(linha).split(QLatin1Char('|'));
        banco.Executar(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (%1, %2, %3)")
                           .arg(id++)
                           .arg(Sql(partes[0].toUtf8().constData()), Sql(partes[1].toUtf8().constData())));
    }
    const QString instalacao = pasta.Caminho() + QStringLiteral("sistemaskor/");
    CriarInstalacao(instalacao, {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});

    db::TConexao conexao;
    const TEmpresa empresa = LerEmpresa(instalacao, conexao);
    EXPECT_EQ(empresa.CpfCnpj, QString::fromUtf8(GetParam().CpfCnpj));
    EXPECT_EQ(empresa.Razao, QString::fromUtf8(GetParam().Razao));
    EXPECT_EQ(conexao.Banco(), banco.Banco());
}

INSTANTIATE_TEST_SUITE_P(
    Usuarios, LerEmpresaTeste,
    ::testing::Values(
        CasoEmpresa{"cnpj_simples", {"12345678000195|Empresa Um Ltda"}, "12345678000195", "Empresa Um Ltda"},
        CasoEmpresa{"cnpj_mascarado_fica_mascarado", {"12.345.678/0001-95|Empresa Um"}, "12.345.678/0001-95",
                    "Empresa Um"},
        CasoEmpresa{"acentos", {"12345678909|Padaria São João"}, "12345678909", "Padaria São João"},
        CasoEmpresa{"so_a_primeira_linha", {"11111111111|Primeira", "22222222222|Segunda"}, "11111111111",
                    "Primeira"},
        CasoEmpresa{"nome_nulo", {"12345678909|<null>"}, "12345678909", ""},
        CasoEmpresa{"cnpj_nulo", {"<null>|Sem Documento"}, "", "Sem Documento"},
        CasoEmpresa{"tabela_vazia", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.Nome); });

struct CasoSemEmpresa {
    const char* Nome;
    std::vector<std::pair<const char*, const char*>> Chaves; // "<pasta>" stands for the test folder
};

class SemEmpresaTeste : public ::testing::TestWithParam<CasoSemEmpresa> {};

TEST_P(SemEmpresaTeste, EmpresaVaziaSemErro)
{
    TPastaTemp pasta;
    const QString instalacao = pasta.Caminho() + QStringLiteral("sistemaskor/");
    TChaves chaves;
    for (const auto& [chave, valor] : GetParam().Chaves)
        chaves.append({QString::fromUtf8(chave),
                       QString::fromUtf8(valor).replace(QStringLiteral("<pasta>"), pasta.Caminho())});
    CriarInstalacao(instalacao, chaves);

    db::TConexao conexao;
    TEmpresa empresa;
    EXPECT_NO_THROW(empresa = LerEmpresa(instalacao, conexao));
    EXPECT_TRUE(empresa.CpfCnpj.isEmpty());
    EXPECT_TRUE(empresa.Razao.isEmpty());
    EXPECT_FALSE(conexao.Conectado());
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, SemEmpresaTeste,
    ::testing::Values(CasoSemEmpresa{"sem_chave", {{"OUTRA", "x"}}},
                      CasoSemEmpresa{"chave_em_outra_caixa", {{"BancoTormela", "<pasta>x.fdb"}}},
                      CasoSemEmpresa{"caminho_vazio", {{"BANCOTORMELA", ""}}},
                      CasoSemEmpresa{"caminho_em_branco", {{"BANCOTORMELA", "   "}}},
                      CasoSemEmpresa{"banco_inexistente", {{"BANCOTORMELA", "<pasta>nao-existe.fdb"}}},
                      CasoSemEmpresa{"arquivo_que_nao_e_banco", {{"BANCOTORMELA", "<pasta>sistemaskor/TEV.exe"}}}),
    [](const auto& info) { return std::string(info.param.Nome); });

TEST(LerEmpresa, SemArquivoDeConfiguracao)
{
    TPastaTemp pasta;
    db::TConexao conexao;
    const TEmpresa empresa = LerEmpresa(pasta.Caminho(), conexao);
    EXPECT_TRUE(empresa.CpfCnpj.isEmpty());
    EXPECT_TRUE(conexao.Banco().isEmpty());
}

TEST(LerEmpresa, SemTabelaUsuarios)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, QStringLiteral("vazio.fdb"), QStringLiteral("WIN1252"), false, false);
    CriarInstalacao(pasta.Caminho(), {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});
    db::TConexao conexao;
    EXPECT_TRUE(LerEmpresa(pasta.Caminho(), conexao).CpfCnpj.isEmpty());
}

TEST(LerEmpresa, TrocaDeBancoNaMesmaConexao)
{
    // A connection left attached by the previous installation must not
    // answer for the next one.
    TPastaTemp pasta;
    TBancoTeste a(pasta, QStringLiteral("a.fdb"));
    TBancoTeste b(pasta, QStringLiteral("b.fdb"));
    a.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '11111111111', 'Empresa A')"));
    b.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '22222222222', 'Empresa B')"));
    CriarInstalacao(pasta.Caminho() + QStringLiteral("a/"), {{QStringLiteral("BANCOTORMELA"), a.Banco()}});
    CriarInstalacao(pasta.Caminho() + QStringLiteral("b/"), {{QStringLiteral("BANCOTORMELA"), b.Banco()}});

    db::TConexao conexao;
    EXPECT_EQ(LerEmpresa(pasta.Caminho() + QStringLiteral("a/"), conexao).Razao, QStringLiteral("Empresa A"));
    EXPECT_TRUE(conexao.Conectado());
    EXPECT_EQ(LerEmpresa(pasta.Caminho() + QStringLiteral("b/"), conexao).Razao, QStringLiteral("Empresa B"));
    EXPECT_EQ(LerEmpresa(pasta.Caminho() + QStringLiteral("a/"), conexao).Razao, QStringLiteral("Empresa A"));
}

TEST(LerEmpresa, ArquivoDeConfiguracaoEmQualquerCaixa)
{
    // Copied from Windows as INIS\KOR.INI.
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    banco.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '12345678000195', 'Empresa Um')"));
    const QString instalacao = pasta.Caminho() + QStringLiteral("loja/");
    CriarInstalacao(instalacao, {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});
    ASSERT_TRUE(QFile::rename(instalacao + QStringLiteral("inis/kor.ini"), instalacao + QStringLiteral("inis/KOR.INI")));
    ASSERT_TRUE(QDir(instalacao).rename(QStringLiteral("inis"), QStringLiteral("INIS")));
    db::TConexao conexao;
    EXPECT_EQ(LerEmpresa(instalacao, conexao).CpfCnpj, QStringLiteral("12345678000195"));
}

TEST(LerEmpresa, ArquivoIlegivelChegaAoChamador)
{
    TPastaTemp pasta;
    QDir().mkpath(pasta.Caminho() + QStringLiteral("inis"));
    const QString ini = pasta.Caminho() + QStringLiteral("inis/kor.ini");
    if (::geteuid() == 0) {
        // Permissions do not bind the super-user; a file whose reads fail does.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), ini));
    } else {
        pasta.Gravar(QStringLiteral("inis/kor.ini"), "x");
        QFile::setPermissions(ini, QFileDevice::Permissions());
    }
    db::TConexao conexao;
    EXPECT_THROW(LerEmpresa(pasta.Caminho(), conexao), Erro);
}

} // namespace
