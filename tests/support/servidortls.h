#pragma once
// A real HTTPS server on 127.0.0.1 for the tests of the completion notice,
// with certificates from a test CA made in a temporary folder. It records
// the decrypted request of every connection.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvat::teste {

// Certificates made once per test program with the openssl tool.
struct TCertificadosTeste {
    QString Ca;                              // the test CA, to be trusted by the client
    QString Local, ChaveLocal;               // localhost and 127.0.0.1, signed by the CA
    QString OutroNome, ChaveOutroNome;       // "outro.example", signed by the CA
    QString NaoConfiavel, ChaveNaoConfiavel; // localhost, signed by a CA nobody trusts

    static const TCertificadosTeste& Instancia();
};

// How the server answers every connection (see servidor_tls.py).
struct TRespostaTeste {
    QString Modo = QStringLiteral("responder");
    int Status = 200;
    QByteArray Corpo;
    bool Chunked = false;
    QStringList Cabecalhos; // extra header lines of the answer
    int AtrasoMs = 0;       // pause before answering
};

class TServidorTls {
public:
    // Serves with the given certificate and key (by default the trusted
    // localhost one).
    explicit TServidorTls(const TRespostaTeste& resposta, QString cert = {}, QString chave = {});
    ~TServidorTls();
    TServidorTls(const TServidorTls&) = delete;
    TServidorTls& operator=(const TServidorTls&) = delete;

    int Porta() const { return FPorta; }
    QString Host() const { return QStringLiteral("localhost:%1").arg(FPorta); }

    // Connections accepted so far.
    int Conexoes() const;
    // Raw requests received, in the order of their connections.
    QList<QByteArray> Pedidos() const;

private:
    QTemporaryDir FPasta;
    QProcess FProcesso;
    int FPorta = 0;
};

} // namespace quorvat::teste
