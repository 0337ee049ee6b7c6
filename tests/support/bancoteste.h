#pragma once
// Throw-away Firebird databases with the ERP's tables, one per test.
// Embedded engine by default (a plain path in the test's temporary folder);
// through the test server when asked (QUORVAT_TEST_FB_SERVER names its host,
// the files live in QUORVAT_FB_DIR, a folder the server's user owns).

#include "db/conexao.h"
#include "support/pastatemp.h"

#include <QString>
#include <QStringList>

namespace quorvat::teste {

// The CREATE statements of the ERP tables (tests/data/esquema_host.sql).
QStringList ComandosEsquemaHost();

// True when a test server was started for this run.
bool ServidorDeTeste();
// Host name of the test server ("127.0.0.1").
QString HostServidorDeTeste();
// The test server's TCP port: the one its host name gives ("127.0.0.1/3057"),
// or Firebird's own.
int PortaServidorDeTeste();

class TBancoTeste {
public:
    // Creates the database and its tables. With servidor true the database
    // string is "host:path" and the file is created by the server.
    explicit TBancoTeste(const TPastaTemp& pasta, const QString& nome = QStringLiteral("host.fdb"),
                         const QString& charset = QStringLiteral("WIN1252"), bool servidor = false,
                         bool comEsquema = true);
    ~TBancoTeste();
    TBancoTeste(const TBancoTeste&) = delete;
    TBancoTeste& operator=(const TBancoTeste&) = delete;

    // The database string a connection gets.
    const QString& Banco() const { return FBanco; }
    // The file on disk.
    const QString& Arquivo() const { return FArquivo; }
    db::ParametrosConexao Parametros() const;

    // Runs statements on a connection of its own, committed one by one.
    void Executar(const QString& sql) const;
    void Executar(const QStringList& comandos) const;
    // The first column of the first row of a query, as text ("" for no row).
    QString Valor(const QString& sql) const;
    // Every row of a query, columns joined by "|", rows in the query's order.
    QStringList Linhas(const QString& sql) const;

private:
    QString FBanco;
    QString FArquivo;
    bool FServidor = false;
};

} // namespace quorvat::teste
