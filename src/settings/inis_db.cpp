// The database source of the settings library.
#include "settings/inis.h"

#include "platform/erro.h"
#include "db/conexao.h"
#include "db/consulta.h"

#include <QRegularExpression>

namespace kor::inis {
namespace {

using quorvat::db::TConexao;
using quorvat::db::TConsulta;

// Table and column names go into the statements' text, so they must be plain
// identifiers: a letter, then letters, digits, "_" or "$", at most 31.
QString Identificador(const QString& nome, const QString& padrao, const char* papel)
{
    if (nome.isEmpty())
        return padrao;
    static const QRegularExpression simples(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!simples.match(nome).hasMatch())
        throw quorvat::Erro(QStringLiteral("Nome de %1 inválido para a tabela de configurações: \"%2\". "
                                           "Use um identificador SQL simples (uma letra seguida de letras, "
                                           "dígitos, \"_\" ou \"$\", até 31 caracteres).")
                                .arg(QString::fromUtf8(papel), nome));
    return nome;
}

// Disconnecting after a failure: the failure is what the caller must see,
// so an error of the disconnection itself is dropped.
void DesconectarAposFalha(TConexao& conexao) noexcept
{
    try {
        conexao.Desconectar();
    } catch (...) {
    }
}

} // namespace

TDBIniSource::TDBIniSource(const TConexao& AConnection, const QString& TableName, const QString& KeyName,
                           const QString& ValueName)
    : FConnection(std::make_unique<TConexao>(AConnection.Parametros()))
    , FTableName(Identificador(TableName, QStringLiteral("PREFERENCIAS"), "tabela"))
    , FKeyName(Identificador(KeyName, QStringLiteral("NOME"), "coluna de chave"))
    , FValueName(Identificador(ValueName, QStringLiteral("VALOR"), "coluna de valor"))
{
    Refresh();
}

TDBIniSource::~TDBIniSource() = default;

void TDBIniSource::LoadData()
{
    try {
        TConsulta consulta(*FConnection);
        consulta.DefinirSQL(QStringLiteral("select %1, %2 from %3").arg(FKeyName, FValueName, FTableName));
        consulta.Abrir();
        const QStringList campos = consulta.Campos();
        while (!consulta.Fim()) {
            FData.insert(consulta.CampoTexto(campos.at(0)), consulta.CampoTexto(campos.at(1)));
            consulta.Proximo();
        }
    } catch (...) {
        DesconectarAposFalha(*FConnection);
        throw;
    }
    FConnection->Desconectar();
}

void TDBIniSource::SaveData()
{
    try {
        TConsulta consulta(*FConnection);
        // Connected first, so that a database that cannot be reached fails
        // before any transaction exists. The transaction is started before,
        // and outside, the statements whose failure rolls back: with
        // auto-commit off in the copied settings it fails and nothing is written.
        FConnection->Conectar();
        FConnection->IniciarTransacao();
        try {
            consulta.DefinirSQL(QStringLiteral("delete from %1").arg(FTableName));
            consulta.Executar();
            consulta.DefinirSQL(
                QStringLiteral("insert into %1(%2, %3) values (:KEY, :VALUE)").arg(FTableName, FKeyName, FValueName));
            for (auto it = FData.cbegin(); it != FData.cend(); ++it) {
                consulta.ParamTexto(QStringLiteral("KEY"), it.key());
                consulta.ParamTexto(QStringLiteral("VALUE"), it.value());
                consulta.Executar();
            }
            FConnection->Confirmar();
        } catch (...) {
            // The table keeps its previous contents; the statement's error is
            // the one to raise, not a failure of the rollback after it.
            try {
                FConnection->Desfazer();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        DesconectarAposFalha(*FConnection);
        throw;
    }
    FConnection->Desconectar();
}

TIni::TIni(const TConexao& Connection) : FSource(new TDBIniSource(Connection)), FSourceOwner(true) { }

} // namespace kor::inis
