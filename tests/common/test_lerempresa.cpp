// Reading an installation's company through a connection, against real
// embedded Firebird databases and enciphered settings files.

#include "platform/erro.h"
#include "common/instalacoes.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/configprograma.h"
#include "settings/cipher.h"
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

// One database per case: Linhas become USUARIOS rows numbered from 1 in table order, and CpfCnpj
// and Razao are what LerEmpresa must return.
struct CasoEmpresa {
    const char* Nome;
    std::vector<const char*> Linhas; // rows of USUARIOS as "CNPJ|NOMEUSUARIO", NULL written as "<null>"
    const char* CpfCnpj;
    const char* Razao;
};

// Writes the value as an SQL literal inside single quotes exactly as given, or as NULL for the
// "<null>" marker.
QString Sql(const char* valor)
{
    const QString v = QString::fromUtf8(valor);
    return v == QLatin1String("<null>") ? QStringLiteral("NULL") : QLatin1Char('\'') + v + QLatin1Char('\'');
}

class LerEmpresaTeste : public ::testing::TestWithParam<CasoEmpresa> { };

// LerEmpresa reads the first USUARIOS row. CNPJ comes back as stored, masked or not, as CpfCnpj,
// and NOMEUSUARIO as Razao. NULL gives an empty string and an empty table leaves both empty; the
// connection is left pointing at that database.
TEST_P(LerEmpresaTeste, PrimeiraLinhaDeUsuarios)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    int id = 1;
    for (const char* linha : GetParam().Linhas) {
        const QStringList partes = QString::fromUtf8(linha).split(QLatin1Char('|'));
        // The two-argument arg fills %2 and %3 in one pass, so a "%" inside the first value cannot
        // be taken as a placeholder by the second.
        banco.Executar(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (%1, %2, %3)")
                           .arg(id++)
                           .arg(Sql(partes[0].toUtf8().constData()), Sql(partes[1].toUtf8().constData())));
    }
    const QString instalacao = pasta.Caminho() + QStringLiteral("sistemaskor/");
    // The installation's settings file gets BANCOTORMELA pointing at this case's database.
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
        CasoEmpresa{
            "cnpj_mascarado_fica_mascarado", {"12.345.678/0001-95|Empresa Um"}, "12.345.678/0001-95", "Empresa Um"},
        CasoEmpresa{"acentos", {"12345678909|Padaria São João"}, "12345678909", "Padaria São João"},
        CasoEmpresa{"so_a_primeira_linha", {"11111111111|Primeira", "22222222222|Segunda"}, "11111111111", "Primeira"},
        CasoEmpresa{"nome_nulo", {"12345678909|<null>"}, "12345678909", ""},
        CasoEmpresa{"cnpj_nulo", {"<null>|Sem Documento"}, "", "Sem Documento"},
        CasoEmpresa{"tabela_vazia", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.Nome); });

// An installation whose settings cannot lead to a company, paired with the fragments its reason
// text must contain.
struct CasoSemEmpresa {
    const char* Nome;
    std::vector<std::pair<const char*, const char*>> Chaves; // "<pasta>" stands for the test folder
    std::vector<const char*> Motivo;                         // what the reason must say ("<pasta>" as above)
};

class SemEmpresaTeste : public ::testing::TestWithParam<CasoSemEmpresa> { };

// The case's installation in the folder, "<pasta>" in its values standing for it.
QString CriarInstalacaoDoCaso(const TPastaTemp& pasta, const CasoSemEmpresa& caso)
{
    // Same layout as in the company cases, so reasons that name the settings file end in
    // sistemaskor/inis/kor.ini.
    const QString instalacao = pasta.Caminho() + QStringLiteral("sistemaskor/");
    TChaves chaves;
    for (const auto& [chave, valor] : caso.Chaves)
        chaves.append(
            {QString::fromUtf8(chave), QString::fromUtf8(valor).replace(QStringLiteral("<pasta>"), pasta.Caminho())});
    CriarInstalacao(instalacao, chaves);
    return instalacao;
}

// Every failure case must leave the company empty, throw nothing, and leave the connection
// unattached.
TEST_P(SemEmpresaTeste, EmpresaVaziaSemErro)
{
    TPastaTemp pasta;
    const QString instalacao = CriarInstalacaoDoCaso(pasta, GetParam());

    db::TConexao conexao;
    TEmpresa empresa;
    EXPECT_NO_THROW(empresa = LerEmpresa(instalacao, conexao));
    EXPECT_TRUE(empresa.CpfCnpj.isEmpty());
    EXPECT_TRUE(empresa.Razao.isEmpty());
    EXPECT_FALSE(conexao.Conectado());
}

// LerEmpresaComMotivo returns the company plus a reason. Each expected fragment is searched for
// with the test folder substituted for "<pasta>".
TEST_P(SemEmpresaTeste, MotivoDizPorQue)
{
    TPastaTemp pasta;
    const QString instalacao = CriarInstalacaoDoCaso(pasta, GetParam());

    db::TConexao conexao;
    const TLeituraEmpresa leitura = LerEmpresaComMotivo(instalacao, conexao);
    EXPECT_TRUE(leitura.Empresa.CpfCnpj.isEmpty());
    for (const char* trecho : GetParam().Motivo)
        EXPECT_TRUE(
            leitura.Motivo.contains(QString::fromUtf8(trecho).replace(QStringLiteral("<pasta>"), pasta.Caminho())))
            << leitura.Motivo.toStdString() << "\n  lacks: " << trecho;
}

// The key is matched in its own case, so BancoTormela counts as absent, and an empty value is
// reported as empty. Blanks, a missing file, a non-database file and an unreachable host all reach
// the server or client, whose message follows the quoted path.
INSTANTIATE_TEST_SUITE_P(
    Falhas, SemEmpresaTeste,
    ::testing::Values(
        CasoSemEmpresa{
            "sem_chave", {{"OUTRA", "x"}}, {"<pasta>sistemaskor/inis/kor.ini", "não tem a chave BANCOTORMELA"}},
        CasoSemEmpresa{"chave_em_outra_caixa", {{"BancoTormela", "<pasta>x.fdb"}}, {"não tem a chave BANCOTORMELA"}},
        CasoSemEmpresa{"caminho_vazio", {{"BANCOTORMELA", ""}}, {"A chave BANCOTORMELA", "está vazia"}},
        // Blanks go to the server, whose message says what it made of them.
        CasoSemEmpresa{
            "caminho_em_branco", {{"BANCOTORMELA", "   "}}, {"O banco de dados \"   \" não pôde ser lido: "}},
        CasoSemEmpresa{"banco_inexistente",
                       {{"BANCOTORMELA", "<pasta>nao-existe.fdb"}},
                       {"O banco de dados \"<pasta>nao-existe.fdb\" não pôde ser lido: ", "<pasta>nao-existe.fdb\""}},
        CasoSemEmpresa{"arquivo_que_nao_e_banco",
                       {{"BANCOTORMELA", "<pasta>sistemaskor/TEV.exe"}},
                       {"sistemaskor/TEV.exe\" não pôde ser lido: ", "I/O error"}},
        // Nothing listens on port 1: the client's own message about the host.
        CasoSemEmpresa{"servidor_fora_do_ar",
                       {{"BANCOTORMELA", "127.0.0.1/1:/srv/dados/loja.fdb"}},
                       {"\"127.0.0.1/1:/srv/dados/loja.fdb\" não pôde ser lido: ", "127.0.0.1"}}),
    [](const auto& info) { return std::string(info.param.Nome); });

// Without inis/kor.ini nothing is attached, so the connection's database stays empty.
TEST(LerEmpresa, SemArquivoDeConfiguracao)
{
    TPastaTemp pasta;
    db::TConexao conexao;
    const TEmpresa empresa = LerEmpresa(pasta.Caminho(), conexao);
    EXPECT_TRUE(empresa.CpfCnpj.isEmpty());
    EXPECT_TRUE(conexao.Banco().isEmpty());
}

// The reason names the full path of the missing settings file.
TEST(LerEmpresa, MotivoSemArquivoDeConfiguracao)
{
    TPastaTemp pasta;
    db::TConexao conexao;
    EXPECT_EQ(LerEmpresaComMotivo(pasta.Caminho(), conexao).Motivo,
              QStringLiteral("O arquivo de configuração \"%1inis/kor.ini\" não existe.").arg(pasta.Caminho()));
}

TEST(LerEmpresa, MotivoDeUmArquivoCifradoComOutraFrase)
{
    // What a wrong QUORVAT_CIPHER_PHRASE looks like: every line deciphers to junk.
    TPastaTemp pasta;
    QByteArray linhas;
    // The lines are enciphered with a phrase other than the program's and written in Latin-1 with
    // CRLF endings. The reason then points to QUORVAT_CIPHER_PHRASE alongside the missing key.
    for (const char* linha : {"BANCOTORMELA=C:\\SISTEMASKOR\\DADOS.FDB", "PATHDSX1=\\\\CAIXA01\\TEV\\"})
        linhas +=
            kor::inis::Cifrar(QString::fromUtf8(linha), QStringLiteral("outra frase qualquer")).toLatin1() + "\r\n";
    pasta.Gravar(QStringLiteral("inis/kor.ini"), linhas);
    db::TConexao conexao;
    const QString motivo = LerEmpresaComMotivo(pasta.Caminho(), conexao).Motivo;
    EXPECT_TRUE(motivo.contains(QStringLiteral("não tem a chave BANCOTORMELA"))) << motivo.toStdString();
    EXPECT_TRUE(motivo.contains(QStringLiteral("QUORVAT_CIPHER_PHRASE"))) << motivo.toStdString();
}

// An empty table and a first row whose CNPJ is NULL get different reasons. In the second case the
// name is still returned.
TEST(LerEmpresa, MotivoDeUsuariosSemLinhaOuSemCnpj)
{
    TPastaTemp pasta;
    TBancoTeste vazio(pasta, QStringLiteral("vazio.fdb"));
    TBancoTeste semCnpj(pasta, QStringLiteral("sem-cnpj.fdb"));
    semCnpj.Executar(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, NULL, 'Loja')"));
    CriarInstalacao(pasta.Caminho() + QStringLiteral("a/"), {{QStringLiteral("BANCOTORMELA"), vazio.Banco()}});
    CriarInstalacao(pasta.Caminho() + QStringLiteral("b/"), {{QStringLiteral("BANCOTORMELA"), semCnpj.Banco()}});
    db::TConexao conexao;
    EXPECT_EQ(LerEmpresaComMotivo(pasta.Caminho() + QStringLiteral("a/"), conexao).Motivo,
              QStringLiteral("A tabela USUARIOS do banco de dados \"%1\" não tem nenhuma linha.").arg(vazio.Banco()));
    const TLeituraEmpresa b = LerEmpresaComMotivo(pasta.Caminho() + QStringLiteral("b/"), conexao);
    EXPECT_EQ(b.Motivo, QStringLiteral("A primeira linha da tabela USUARIOS do banco de dados \"%1\" não tem CNPJ.")
                            .arg(semCnpj.Banco()));
    EXPECT_EQ(b.Empresa.Razao, QStringLiteral("Loja"));
}

TEST(LerEmpresa, ChaveAusenteDoQuorvatConfEhNomeada)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta);
    banco.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '12345678000195', 'Empresa Um')"));
    CriarInstalacao(pasta.Caminho(), {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});
    // The program's settings without the database password.
    const QString frase = kor::inis::FraseCifra();
    // Copies the current client library setting into the new file, so the password is the only
    // thing missing.
    const QString conf =
        pasta.Gravar(QStringLiteral("quorvat.conf"),
                     "\xEF\xBB\xBFQUORVAT_FB_CLIENT=" + ValorConfig(QStringLiteral("QUORVAT_FB_CLIENT")).toUtf8() +
                         "\nQUORVAT_FB_USER=sysdba\nQUORVAT_CIPHER_PHRASE=" + frase.toUtf8() + "\n");
    // The password is also removed from the environment for the read and put back afterwards.
    // qgetenv returns a null array for an unset variable, so only a variable that was set is
    // restored.
    const QByteArray senhaAmbiente = qgetenv("QUORVAT_FB_PASSWORD");
    qunsetenv("QUORVAT_FB_PASSWORD");
    // Points the program's settings at this file until the reset below, which runs before any
    // check.
    DefinirArquivoConfig(conf);
    db::TConexao conexao;
    const TLeituraEmpresa leitura = LerEmpresaComMotivo(pasta.Caminho(), conexao);
    DefinirArquivoConfig(QString());
    if (!senhaAmbiente.isNull())
        qputenv("QUORVAT_FB_PASSWORD", senhaAmbiente);
    EXPECT_TRUE(leitura.Empresa.CpfCnpj.isEmpty());
    // The reason names the missing setting.
    EXPECT_TRUE(leitura.Motivo.contains(QStringLiteral("QUORVAT_FB_PASSWORD"))) << leitura.Motivo.toStdString();
}

TEST(LerEmpresa, FalhaAoDesligarDoBancoAnteriorNaoImpedeAProxima)
{
    // Detaching commits; a database whose commits the server refuses makes
    // that detach fail when the next installation is read.
    TPastaTemp pasta;
    TBancoTeste a(pasta, QStringLiteral("a.fdb"));
    TBancoTeste b(pasta, QStringLiteral("b.fdb"));
    a.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '11111111111', 'Empresa A')"));
    b.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '22222222222', 'Empresa B')"));
    // From here the server refuses commits on a, so detaching from a fails.
    RecusarConfirmacoes(a);
    CriarInstalacao(pasta.Caminho() + QStringLiteral("a/"), {{QStringLiteral("BANCOTORMELA"), a.Banco()}});
    CriarInstalacao(pasta.Caminho() + QStringLiteral("b/"), {{QStringLiteral("BANCOTORMELA"), b.Banco()}});

    db::TConexao conexao;
    // The read succeeds and leaves the connection attached to a.
    EXPECT_EQ(LerEmpresaComMotivo(pasta.Caminho() + QStringLiteral("a/"), conexao).Empresa.Razao,
              QStringLiteral("Empresa A"));
    // The refusal itself, as the detach meets it.
    {
        // A separate connection shows the failure: Desconectar throws Erro carrying the server's
        // refusal, yet the connection counts as detached afterwards.
        db::TConexao outra(a.Parametros());
        db::TConsulta consulta(outra);
        consulta.DefinirSQL(QStringLiteral("SELECT CNPJ FROM USUARIOS"));
        consulta.Abrir();
        consulta.Fechar();
        try {
            outra.Desconectar();
            ADD_FAILURE() << "the detach was expected to fail";
        } catch (const Erro& erro) {
            EXPECT_TRUE(erro.Mensagem().contains(QStringLiteral("Fechamento recusado pelo servidor")))
                << erro.Mensagem().toStdString();
        }
        EXPECT_FALSE(outra.Conectado());
    }
    TLeituraEmpresa leitura;
    // Reading b must detach from a first. That failure must neither throw nor show in the reason,
    // and the connection must end on b.
    EXPECT_NO_THROW(leitura = LerEmpresaComMotivo(pasta.Caminho() + QStringLiteral("b/"), conexao));
    EXPECT_EQ(leitura.Empresa.Razao, QStringLiteral("Empresa B"));
    EXPECT_TRUE(leitura.Motivo.isEmpty());
    EXPECT_EQ(conexao.Banco(), b.Banco());
}

TEST(LerEmpresa, SemTabelaUsuarios)
{
    TPastaTemp pasta;
    TBancoTeste banco(pasta, QStringLiteral("vazio.fdb"), QStringLiteral("WIN1252"), false, false);
    CriarInstalacao(pasta.Caminho(), {{QStringLiteral("BANCOTORMELA"), banco.Banco()}});
    db::TConexao conexao;
    // No exception escapes and the CNPJ comes back empty.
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
    // The connection stays attached after a read, so the next read has to switch databases itself.
    EXPECT_TRUE(conexao.Conectado());
    EXPECT_EQ(LerEmpresa(pasta.Caminho() + QStringLiteral("b/"), conexao).Razao, QStringLiteral("Empresa B"));
    // Switching back to a also works.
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
    // The file is renamed before its folder, since after the folder rename the old path no longer
    // exists.
    ASSERT_TRUE(
        QFile::rename(instalacao + QStringLiteral("inis/kor.ini"), instalacao + QStringLiteral("inis/KOR.INI")));
    ASSERT_TRUE(QDir(instalacao).rename(QStringLiteral("inis"), QStringLiteral("INIS")));
    db::TConexao conexao;
    // The settings file is still found with both the folder and the file in upper case.
    EXPECT_EQ(LerEmpresa(instalacao, conexao).CpfCnpj, QStringLiteral("12345678000195"));
}

TEST(LerEmpresa, ArquivoIlegivelChegaAoChamador)
{
    TPastaTemp pasta;
    QDir().mkpath(pasta.Caminho() + QStringLiteral("inis"));
    const QString ini = pasta.Caminho() + QStringLiteral("inis/kor.ini");
    // The super-user ignores permissions, so in that case the file is a symbolic link to
    // /proc/self/mem, whose reads from the start fail.
    if (::geteuid() == 0) {
        // Permissions do not bind the super-user; a file whose reads fail does.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), ini));
    } else {
        pasta.Gravar(QStringLiteral("inis/kor.ini"), "x");
        QFile::setPermissions(ini, QFileDevice::Permissions());
    }
    db::TConexao conexao;
    // An unreadable settings file, unlike a missing one, reaches the caller as Erro.
    EXPECT_THROW(LerEmpresa(pasta.Caminho(), conexao), Erro);
}

} // namespace
