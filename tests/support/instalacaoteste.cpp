/*
 * Builds ERP installations on disk for tests: a folder with a stub "TEV.exe" and an enciphered
 * "inis/kor.ini". GravarKorIni writes the ini from key/value pairs, and GravarKorIniLinhas writes
 * raw lines enciphered one by one. CriarInstalacaoComEmpresa pairs a new test database holding one
 * USUARIOS row with an installation whose BANCOTORMELA points at it. RecusarConfirmacoes installs
 * a commit trigger that rejects every commit from other sessions.
 */
#include "support/instalacaoteste.h"

#include "platform/textfile.h"
#include "settings/cipher.h"
#include "settings/inis.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace quorvat::teste {

void GravarKorIni(const QString& pasta, const TChaves& chaves)
{
    if (!QDir().mkpath(pasta + QStringLiteral("inis")))
        throw std::runtime_error("cannot create the inis folder");
    const QString arquivo = pasta + QStringLiteral("inis/kor.ini");
    // The old file is removed so the ini is written from scratch.
    QFile::remove(arquivo);
    kor::inis::TIni ini(arquivo, true);
    for (const auto& [chave, valor] : chaves)
        ini.WriteString(chave, valor);
    ini.Save();
}

void GravarKorIniLinhas(const QString& pasta, const QString& banco, const QStringList& linhas)
{
    // The database line always comes first; each line is enciphered separately with the same
    // phrase.
    QStringList cifradas{kor::inis::Cifrar(QStringLiteral("BANCOTORMELA=") + banco, kor::inis::FraseCifra())};
    for (const QString& linha : linhas)
        cifradas.append(kor::inis::Cifrar(linha, kor::inis::FraseCifra()));
    GravarLinhasArquivo(pasta + QStringLiteral("inis/kor.ini"), cifradas);
}

void CriarInstalacao(const QString& pasta, const TChaves& chaves)
{
    if (!QDir().mkpath(pasta))
        throw std::runtime_error("cannot create the installation folder");
    QFile programa(pasta + QStringLiteral("TEV.exe"));
    // The stub holds just the two bytes "MZ"; a failed open or a short write throws.
    if (!programa.open(QIODevice::WriteOnly) || programa.write("MZ") != 2)
        throw std::runtime_error("cannot create TEV.exe");
    GravarKorIni(pasta, chaves);
}

QString CriarInstalacaoComEmpresa(const TPastaTemp& temp, std::vector<std::unique_ptr<TBancoTeste>>& bancos,
                                  const QString& pasta, const QString& cnpj, const QString& razao)
{
    // The name follows the vector's size ("b0.fdb", then "b1.fdb"), so databases in the same
    // temporary folder do not collide.
    auto banco = std::make_unique<TBancoTeste>(temp, QStringLiteral("b%1.fdb").arg(bancos.size()));
    banco->Executar(
        QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, '%1', '%2')").arg(cnpj, razao));
    CriarInstalacao(pasta, {{QStringLiteral("BANCOTORMELA"), banco->Banco()}});
    // The caller's vector takes ownership, so the database outlives this call.
    bancos.push_back(std::move(banco));
    return pasta;
}

void RecusarConfirmacoes(const TBancoTeste& banco)
{
    // All three statements run on one connection: the first sets PREPARO in that session, so the
    // helper's own commits pass the trigger, while sessions without PREPARO raise E_FECHAMENTO on
    // commit.
    banco.Executar(QStringList{
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE V INTEGER; BEGIN V = RDB$SET_CONTEXT('USER_SESSION', 'PREPARO', '1'); END"),
        QStringLiteral("CREATE EXCEPTION E_FECHAMENTO 'Fechamento recusado pelo servidor'"),
        QStringLiteral("CREATE TRIGGER T_FECHAMENTO ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                       "IF (RDB$GET_CONTEXT('USER_SESSION', 'PREPARO') IS NULL) THEN EXCEPTION E_FECHAMENTO; END"),
    });
}

} // namespace quorvat::teste
