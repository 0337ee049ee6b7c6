/*
 * Creates throw-away Firebird databases for tests and runs SQL on them. The constructor picks the
 * file and the database string, either as a file in the test's temporary folder or on the test
 * server named by QUORVAT_TEST_FB_SERVER. It then creates the database with the given charset and,
 * unless told not to, loads the host schema script. Executar, Valor and Linhas each open a fresh
 * connection built from Parametros, so no connection is shared between calls. The destructor
 * deletes the file only for server databases.
 */
#include "support/bancoteste.h"

#include "db/consulta.h"
#include "db/script.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <stdexcept>

namespace quorvat::teste {

QStringList ComandosEsquemaHost() { return db::LerScriptSql(QStringLiteral(QUORVAT_TEST_DATA "/esquema_host.sql")); }

bool ServidorDeTeste() { return !qEnvironmentVariable("QUORVAT_TEST_FB_SERVER").isEmpty(); }

QString HostServidorDeTeste() { return qEnvironmentVariable("QUORVAT_TEST_FB_SERVER"); }

int PortaServidorDeTeste()
{
    const QString host = HostServidorDeTeste();
    const qsizetype barra = host.indexOf(QLatin1Char('/'));
    return barra < 0 ? 3050 : host.mid(barra + 1).toInt();
}

TBancoTeste::TBancoTeste(const TPastaTemp& pasta, const QString& nome, const QString& charset, bool servidor,
                         bool comEsquema)
    : FServidor(servidor)
{
    if (servidor) {
        if (!ServidorDeTeste())
            throw std::runtime_error("this test needs the Firebird test server (QUORVAT_TEST_FB_SERVER)");
        const QString pastaServidor = qEnvironmentVariable("QUORVAT_FB_DIR", QStringLiteral("/tmp/quorvat-fb"));
        // The UUID prefix keeps databases of different tests and runs from colliding in the shared
        // server folder, giving e.g. "<uuid>-host.fdb".
        FArquivo = pastaServidor + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                   QLatin1Char('-') + nome;
        // The server form is "host:path", so the host string, including any "/port", comes before
        // the colon.
        FBanco = HostServidorDeTeste() + QLatin1Char(':') + FArquivo;
    } else {
        FArquivo = pasta.Arquivo(nome);
        FBanco = FArquivo;
    }
    db::TConexao conexao(Parametros());
    // The database is created here, before the schema is run on a connection of its own.
    conexao.CriarBanco(charset);
    if (comEsquema)
        Executar(ComandosEsquemaHost());
}

TBancoTeste::~TBancoTeste()
{
    if (FServidor)
        QFile::remove(FArquivo);
}

db::ParametrosConexao TBancoTeste::Parametros() const
{
    db::ParametrosConexao p;
    p.Banco = FBanco;
    return p;
}

// A single statement goes through the list overload, so both overloads behave the same.
void TBancoTeste::Executar(const QString& sql) const { Executar(QStringList{sql}); }

void TBancoTeste::Executar(const QStringList& comandos) const
{
    db::TConexao conexao(Parametros());
    db::TConsulta consulta(conexao);
    for (const QString& sql : comandos) {
        consulta.DefinirSQL(sql);
        consulta.Executar();
    }
}

QString TBancoTeste::Valor(const QString& sql) const
{
    db::TConexao conexao(Parametros());
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(sql);
    consulta.Abrir();
    // No row gives a null QString; otherwise the first column of the first row is read by its
    // field name.
    return consulta.Fim() ? QString() : consulta.CampoTexto(consulta.Campos().value(0));
}

QStringList TBancoTeste::Linhas(const QString& sql) const
{
    db::TConexao conexao(Parametros());
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(sql);
    consulta.Abrir();
    const QStringList campos = consulta.Campos();
    QStringList linhas;
    for (; !consulta.Fim(); consulta.Proximo()) {
        QStringList valores;
        for (const QString& campo : campos)
            valores.append(consulta.CampoNulo(campo) ? QStringLiteral("<null>") : consulta.CampoTexto(campo));
        linhas.append(valores.join(QLatin1Char('|')));
    }
    return linhas;
}

} // namespace quorvat::teste
