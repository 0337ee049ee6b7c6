/*
 * Starts a Python HTTPS test server using certificates that openssl creates once per test program.
 * On its first call, TCertificadosTeste::Instancia builds two CAs and three server certificates in
 * a temporary folder. TServidorTls hands one certificate, its answer settings and its own record
 * folder to the script, then reads the port the script prints. Conexoes and Pedidos later inspect
 * the files in that folder. The script process lives as long as the object.
 */
#include "support/servidortls.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <stdexcept>

namespace quorvat::teste {
namespace {

// stderr is merged so the exception carries openssl's own error text, and the working directory
// lets callers pass bare file names.
void Executar(const QString& programa, const QStringList& argumentos, const QString& pasta)
{
    QProcess p;
    p.setWorkingDirectory(pasta);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + p.readAll().toStdString());
}

void GravarTexto(const QString& caminho, const QByteArray& texto)
{
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
        throw std::runtime_error("cannot write " + caminho.toStdString());
}

// A CA (self-signed) named `nome` in `pasta`: nome.pem and nome.key.
void CriarCa(const QString& pasta, const QString& nome)
{
    // An EC P-256 key without a passphrase (-nodes) and a self-signed certificate valid for 3
    // days, marked as a critical CA allowed to sign certificates and CRLs.
    Executar(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), nome + QStringLiteral(".key"), QStringLiteral("-out"),
              nome + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"),
              QStringLiteral("/CN=") + nome, QStringLiteral("-addext"),
              QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
             pasta);
}

// A server certificate nome.pem/nome.key for the subject names `nomes`, signed by `ca`.
void CriarServidor(const QString& pasta, const QString& nome, const QString& ca, const QString& nomes)
{
    // The subject names go into an extensions file that the signing step reads with -extfile; a
    // plain end-entity certificate for server authentication.
    GravarTexto(pasta + QLatin1Char('/') + nome + QStringLiteral(".ext"),
                "subjectAltName=" + nomes.toLatin1() +
                    "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    Executar(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
              nome + QStringLiteral(".key"), QStringLiteral("-out"), nome + QStringLiteral(".csr"),
              QStringLiteral("-subj"), QStringLiteral("/CN=") + nome},
             pasta);
    // -CAcreateserial creates the CA's serial file when it is missing.
    Executar(QStringLiteral("openssl"),
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), nome + QStringLiteral(".csr"),
              QStringLiteral("-CA"), ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), nome + QStringLiteral(".pem"),
              QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-extfile"), nome + QStringLiteral(".ext")},
             pasta);
}

} // namespace

const TCertificadosTeste& TCertificadosTeste::Instancia()
{
    // Function-local statics are built once, on the first call. The folder, declared first, is
    // destroyed after the certificates and removes the files at program exit. If building throws,
    // a later call tries again.
    static const std::unique_ptr<QTemporaryDir> pasta = std::make_unique<QTemporaryDir>();
    static const TCertificadosTeste certificados = [] {
        if (!pasta->isValid())
            throw std::runtime_error("no temporary folder for the test certificates");
        const QString p = pasta->path();
        CriarCa(p, QStringLiteral("ca-teste"));
        CriarCa(p, QStringLiteral("ca-estranha"));
        // local and estranho carry the same names but come from different CAs, so a client
        // trusting only ca-teste accepts the first and rejects the second. outro is trusted but
        // named for another host.
        CriarServidor(p, QStringLiteral("local"), QStringLiteral("ca-teste"),
                      QStringLiteral("DNS:localhost,IP:127.0.0.1"));
        CriarServidor(p, QStringLiteral("outro"), QStringLiteral("ca-teste"), QStringLiteral("DNS:outro.example"));
        CriarServidor(p, QStringLiteral("estranho"), QStringLiteral("ca-estranha"),
                      QStringLiteral("DNS:localhost,IP:127.0.0.1"));
        auto arquivo = [&](const char* nome) { return p + QLatin1Char('/') + QLatin1String(nome); };
        TCertificadosTeste c;
        c.Ca = arquivo("ca-teste.pem");
        c.Local = arquivo("local.pem");
        c.ChaveLocal = arquivo("local.key");
        c.OutroNome = arquivo("outro.pem");
        c.ChaveOutroNome = arquivo("outro.key");
        c.NaoConfiavel = arquivo("estranho.pem");
        c.ChaveNaoConfiavel = arquivo("estranho.key");
        return c;
    }();
    return certificados;
}

// FPasta is declared before FProcesso, so its folder already exists when its path goes into the
// arguments.
TServidorTls::TServidorTls(const TRespostaTeste& resposta, QString cert, QString chave)
{
    const auto& certificados = TCertificadosTeste::Instancia();
    // An empty cert selects the trusted localhost pair and replaces chave as well, whatever was
    // passed.
    if (cert.isEmpty()) {
        cert = certificados.Local;
        chave = certificados.ChaveLocal;
    }
    // The body is passed as hex so any bytes, including NUL and newlines, survive the command
    // line. The script path is fixed at build time by QUORVAT_SOURCE_DIR.
    QStringList argumentos{QStringLiteral(QUORVAT_SOURCE_DIR "/tests/support/servidor_tls.py"),
                           QStringLiteral("--cert"),
                           cert,
                           QStringLiteral("--chave"),
                           chave,
                           QStringLiteral("--pasta"),
                           FPasta.path(),
                           QStringLiteral("--modo"),
                           resposta.Modo,
                           QStringLiteral("--status"),
                           QString::number(resposta.Status),
                           QStringLiteral("--corpo"),
                           QString::fromLatin1(resposta.Corpo.toHex()),
                           QStringLiteral("--atraso"),
                           QString::number(resposta.AtrasoMs)};
    if (resposta.Chunked)
        argumentos << QStringLiteral("--chunked");
    for (const QString& linha : resposta.Cabecalhos)
        argumentos << QStringLiteral("--cabecalho") << linha;

    // Only stdout is read here; the script's stderr goes straight to the test's own output.
    FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcesso.start(QStringLiteral("python3"), argumentos);
    if (!FProcesso.waitForStarted(10000))
        throw std::runtime_error("python3 did not start");
    QByteArray linha;
    // Reads until a whole line has arrived, allowing up to 10 s per wait. For a line "PORTA
    // 43210", mid(6) drops "PORTA " and leaves 43210.
    while (!linha.contains('\n')) {
        if (!FProcesso.waitForReadyRead(10000))
            throw std::runtime_error("the test server did not report its port");
        linha += FProcesso.readAll();
    }
    if (!linha.startsWith("PORTA "))
        throw std::runtime_error("unexpected test server output: " + linha.toStdString());
    FPorta = linha.mid(6).trimmed().toInt();
}

TServidorTls::~TServidorTls()
{
    // The process is killed outright, then given up to 5 s to be reaped.
    FProcesso.kill();
    FProcesso.waitForFinished(5000);
}

int TServidorTls::Conexoes() const
{
    // Counts only plain files whose names match conexao-* in the record folder.
    return static_cast<int>(QDir(FPasta.path()).entryList({QStringLiteral("conexao-*")}, QDir::Files).size());
}

QList<QByteArray> TServidorTls::Pedidos() const
{
    QList<QByteArray> pedidos;
    // Walks conexao-1, conexao-2 and so on, stopping at the first missing number. A connection
    // without a pedido file adds nothing, so the list can be shorter than Conexoes().
    for (int n = 1;; ++n) {
        if (!QFile::exists(FPasta.filePath(QStringLiteral("conexao-%1").arg(n))))
            break;
        QFile f(FPasta.filePath(QStringLiteral("pedido-%1.bin").arg(n)));
        if (f.open(QIODevice::ReadOnly))
            pedidos << f.readAll();
    }
    return pedidos;
}

} // namespace quorvat::teste
