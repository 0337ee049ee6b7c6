/*
 * Tests the confirmation notice: the JSON body built from a tax-ID string, the decoding of an
 * answer body into text, and EnviarConfirmacao against a local TLS server that answers in a chosen
 * way. The Confirmacao fixture moves the log folder into a temporary directory and fixes the
 * locale and the clock, so every log entry starts with the known Carimbo stamp. It also trusts the
 * test CA and sets the proxy variables. The parameterised cases compare the exact request bytes,
 * the connection count, the result and the log. Further tests time the retries and pauses, the 1
 * MiB body limit, a log that can't be written, and the waiting form.
 */
#include "support/dadosteste.h"
#include "platform/erro.h"
#include "notice/confirmacao.h"
#include "notice/runlog.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "support/servidortls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace quorvat;
using namespace quorvat::teste;
using namespace std::chrono_literals;

using quorvat::teste::LerBytes;

namespace {

using Relogio = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The request body and the reading of an answer.

struct CasoCorpo {
    const char16_t* Valor;
    const char* Corpo;
};

TEST(CorpoConfirmacao, EscapesToPureAscii)
{
    const CasoCorpo casos[] = {
        {u"12345678000195", R"({"cpfcnpj":"12345678000195"})"},
        {u"12.345.678/0001-95", R"({"cpfcnpj":"12.345.678\/0001-95"})"},
        {u"", "{}"},
        {u"a\"b\\c", R"({"cpfcnpj":"a\"b\\c"})"},
        {u"\b\t\n\f\r", R"({"cpfcnpj":"\b\t\n\f\r"})"},
        {u"\x01\x1F \x7F", "{\"cpfcnpj\":\"\\u0001\\u001F \x7F\"}"},
        {u"\u00C9\u00e7\u20AC", R"({"cpfcnpj":"\u00C9\u00E7\u20AC"})"},
        {u"\U0001F600", R"({"cpfcnpj":"\uD83D\uDE00"})"},
    };
    // On failure, the input value is printed next to the mismatch.
    for (const auto& c : casos)
        EXPECT_EQ(CorpoConfirmacao(QString::fromUtf16(c.Valor)), QByteArray(c.Corpo))
            << QString::fromUtf16(c.Valor).toStdString();
}

// An empty body gives empty text, and any other body ends with CRLF, with every bare CR or LF
// turned into CRLF. A body with no mark is read as ANSI; a UTF-8 or UTF-16 (either order) mark
// picks the decoding and is dropped. A body that is only "\r\n" stays a single CRLF.
TEST(TextoResposta, DecodesByMarkOrAnsiAndEndsEveryLineWithCrLf)
{
    const struct {
        QByteArray Corpo;
        const char16_t* Texto;
    } casos[] = {
        {QByteArray(), u""},
        {QByteArray("ok"), u"ok\r\n"},
        {QByteArray("a\r\nb\rc\nd\n"), u"a\r\nb\r\nc\r\nd\r\n"},
        {QByteArray("\r\n"), u"\r\n"},
        {QByteArray("Servi\xE7o"), u"Servi\u00E7o\r\n"},
        {QByteArray("\xEF\xBB\xBF"
                    "a\xC3\xA7\xC3\xA3o"),
         u"a\u00E7\u00E3o\r\n"},
        {QByteArray("\xFF\xFE"
                    "o\0k\0",
                    6),
         u"ok\r\n"},
        {QByteArray("\xFE\xFF\0o\0k", 6), u"ok\r\n"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TextoResposta(c.Corpo), QString::fromUtf16(c.Texto)) << c.Corpo.toHex().toStdString();
}

// ---------------------------------------------------------------------------
// The notice against a real TLS server.

QByteArray PedidoEsperado(int porta, const QByteArray& corpo, int tamanho)
{
    return "POST /produto/icms/exec-app/update-2024 HTTP/1.0\r\n"
           "Host: localhost:" +
           QByteArray::number(porta) +
           "\r\n"
           "Keep-Alive: 300\r\n"
           "Connection: keep-alive\r\n"
           "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
           "Content-Type: text/html\r\n"
           "Content-Length: " +
           QByteArray::number(tamanho) +
           "\r\n"
           "\r\n" +
           corpo;
}

// What the fixed clock and Brazilian locale set in SetUp put before each log entry.
constexpr char Carimbo[] = "22/01/2024 14:48:08: ";

class Confirmacao : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        // Each test writes its log to its own temporary folder.
        DefinirPastaLog(Temp.path() + QStringLiteral("/LogsQuorvat"));
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // A fixed clock makes the log stamp predictable.
        DefinirRelogio([] { return QDateTime(QDate(2024, 1, 22), QTime(14, 48, 8)); });
        // Points the notice at the test CA, so the server's Local certificate is trusted and the
        // other two are not.
        setenv("QUORVAT_CA_FILE", TCertificadosTeste::Instancia().Ca.toLocal8Bit().constData(), 1);
        // A proxy that would swallow every request if it were used.
        for (const char* nome : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            setenv(nome, "http://127.0.0.1:9", 1);
    }
    // Clears everything SetUp and UsarHost set, including QUORVAT_NOTICE_HOST, so the next test
    // starts with none of them.
    void TearDown() override
    {
        DefinirPastaLog({});
        DefinirRelogio({});
        for (const char* nome :
             {"QUORVAT_CA_FILE", "QUORVAT_NOTICE_HOST", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(nome);
    }
    // Sends the notice to the given host, which is taken as an environment setting.
    void UsarHost(const QString& host) { setenv("QUORVAT_NOTICE_HOST", host.toLocal8Bit().constData(), 1); }
    QByteArray Log() const { return LerBytes(Temp.path() + QStringLiteral("/LogsQuorvat/Log.txt")); }

    QTemporaryDir Temp;
};

// Chooses which certificate and key the test server presents; Confiavel uses certs.Local.
enum class Certificado { Confiavel, OutroNome, NaoConfiavel };

struct CasoServidor {
    const char* Nome;
    const char16_t* Valor;
    TRespostaTeste Resposta;
    Certificado Cert;
    // The value EnviarConfirmacao must return.
    bool Sucesso;
    // Connections the server accepts: 1 once any HTTP answer arrives, 3 when every attempt fails
    // without one.
    int Conexoes;
    QByteArray Log;   // after the time stamp; empty: no log file at all
    QByteArray Corpo; // of every recorded request; empty: no request got through
    int Tamanho;      // its Content-Length
    // The default is long enough not to matter; the slow and silent cases lower it to 700 ms.
    std::chrono::milliseconds LimiteOcioso = 90000ms;
};

// Lets gtest name a failing case by Nome instead of dumping its bytes.
void PrintTo(const CasoServidor& caso, std::ostream* os) { *os << caso.Nome; }

class ConfirmacaoServidor : public Confirmacao, public ::testing::WithParamInterface<CasoServidor> { };

TEST_P(ConfirmacaoServidor, SendsExactRequestAndJudgesTheAnswer)
{
    const CasoServidor& caso = GetParam();
    const auto& certs = TCertificadosTeste::Instancia();
    // Certificate and key are chosen by the same test, so they always form a pair.
    const QString cert = caso.Cert == Certificado::OutroNome      ? certs.OutroNome
                         : caso.Cert == Certificado::NaoConfiavel ? certs.NaoConfiavel
                                                                  : certs.Local;
    const QString chave = caso.Cert == Certificado::OutroNome      ? certs.ChaveOutroNome
                          : caso.Cert == Certificado::NaoConfiavel ? certs.ChaveNaoConfiavel
                                                                   : certs.ChaveLocal;
    TServidorTls servidor(caso.Resposta, cert, chave);
    UsarHost(servidor.Host());

    // A long pause: only an exception may bring it, never a transport failure.
    TOpcoesConfirmacao opcoes;
    opcoes.LimiteOcioso = caso.LimiteOcioso;
    opcoes.Pausa = 20s;
    const auto inicio = Relogio::now();
    EXPECT_EQ(EnviarConfirmacao(QString::fromUtf16(caso.Valor), opcoes), caso.Sucesso);
    // Under 15 s with a 20-second pause means no pause was taken, not even once, across the three
    // attempts.
    EXPECT_LT(Relogio::now() - inicio, 15s);

    EXPECT_EQ(servidor.Conexoes(), caso.Conexoes);
    const QList<QByteArray> pedidos = servidor.Pedidos();
    // An empty Corpo means the TLS handshake never finished, so no request was recorded.
    if (caso.Corpo.isEmpty()) {
        EXPECT_TRUE(pedidos.isEmpty());
    } else {
        // One request per connection, each identical, so a retry resends the same bytes.
        EXPECT_EQ(pedidos.size(), caso.Conexoes);
        for (const QByteArray& pedido : pedidos)
            EXPECT_EQ(pedido, PedidoEsperado(servidor.Porta(), caso.Corpo, caso.Tamanho));
    }
    EXPECT_EQ(Log(), caso.Log.isEmpty() ? QByteArray() : Carimbo + caso.Log);
}

// Modo tells the test server how to behave; "responder" sends a normal answer.
TRespostaTeste Resposta(int status, QByteArray corpo, QString modo = QStringLiteral("responder"))
{
    TRespostaTeste r;
    r.Status = status;
    r.Corpo = std::move(corpo);
    r.Modo = std::move(modo);
    return r;
}

TRespostaTeste Chunked(int status, QByteArray corpo)
{
    TRespostaTeste r = Resposta(status, std::move(corpo));
    r.Chunked = true;
    return r;
}

// A live answer slower in total than the idle limit, never silent for long.
TRespostaTeste Gotejando(QByteArray corpo, int intervaloMs)
{
    // AtrasoMs is the gap between pieces; with 200 ms against a 700 ms idle limit the connection
    // is never idle long enough to be cut.
    TRespostaTeste r = Resposta(200, std::move(corpo), QStringLiteral("gotejar"));
    r.AtrasoMs = intervaloMs;
    return r;
}

TRespostaTeste Redireciona()
{
    // With a 301 and a Location header, the case expects one connection and a logged failure, so
    // the redirect is not followed.
    TRespostaTeste r = Resposta(301, "Movido\n");
    r.Cabecalhos << QStringLiteral("Location: https://localhost/outro");
    return r;
}

// 28 bytes, the tamanho in every case that sends it.
const char CNPJ[] = R"({"cpfcnpj":"12345678000195"})";

// A 2xx with a body succeeds and logs nothing; a 200 with an empty body fails. A logged body is
// its text plus one more CRLF, so "Nao encontrado" ends "\r\n\r\n". A failure with no HTTP answer
// retries three times and logs code 500, while a body cut mid-way keeps its 200.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfirmacaoServidor,
    ::testing::Values(
        CasoServidor{
            "Cnpj14Digitos", u"12345678000195", Resposta(200, "OK"), Certificado::Confiavel, true, 1, {}, CNPJ, 28},
        CasoServidor{"Cpf11Digitos",
                     u"12345678909",
                     Resposta(200, "recebido\r\n"),
                     Certificado::Confiavel,
                     true,
                     1,
                     {},
                     R"({"cpfcnpj":"12345678909"})",
                     25},
        CasoServidor{"CnpjComMascara",
                     u"12.345.678/0001-95",
                     Resposta(200, "ok"),
                     Certificado::Confiavel,
                     true,
                     1,
                     {},
                     R"({"cpfcnpj":"12.345.678\/0001-95"})",
                     33},
        CasoServidor{"ValorVazio", u"", Resposta(200, "ok"), Certificado::Confiavel, true, 1, {}, "{}", 2},
        CasoServidor{"Ok200SemCorpo", u"12345678000195", Resposta(200, ""), Certificado::Confiavel, false, 1,
                     "Response-Code: 200 | Response-Content: \r\n", CNPJ, 28},
        CasoServidor{"NaoEncontrado404", u"12345678000195", Resposta(404, "Nao encontrado"), Certificado::Confiavel,
                     false, 1, "Response-Code: 404 | Response-Content: Nao encontrado\r\n\r\n", CNPJ, 28},
        CasoServidor{"Redirecionamento301NaoSeguido", u"12345678000195", Redireciona(), Certificado::Confiavel, false,
                     1, "Response-Code: 301 | Response-Content: Movido\r\n\r\n", CNPJ, 28},
        CasoServidor{"Chunked200",
                     u"12345678000195",
                     Chunked(200, "recebido com sucesso"),
                     Certificado::Confiavel,
                     true,
                     1,
                     {},
                     CNPJ,
                     28},
        CasoServidor{"ChunkedAnsi503", u"12345678000195", Chunked(503, "Servi\xE7o fora\nTente depois"),
                     Certificado::Confiavel, false, 1,
                     "Response-Code: 503 | Response-Content: Servi\xE7o fora\r\nTente depois\r\n\r\n", CNPJ, 28},
        CasoServidor{"CorpoUtf8ComMarca500", u"12345678000195",
                     Resposta(500, "\xEF\xBB\xBF"
                                   "Falha na a\xC3\xA7\xC3\xA3o\r"),
                     Certificado::Confiavel, false, 1,
                     "Response-Code: 500 | Response-Content: Falha na a\xE7\xE3o\r\n\r\n", CNPJ, 28},
        CasoServidor{"CorpoAteFechar",
                     u"12345678000195",
                     Resposta(200, "ok", QStringLiteral("ate-fechar")),
                     Certificado::Confiavel,
                     true,
                     1,
                     {},
                     CNPJ,
                     28},
        CasoServidor{"CorpoLentoMasVivo",
                     u"12345678000195",
                     Gotejando("recebido", 200),
                     Certificado::Confiavel,
                     true,
                     1,
                     {},
                     CNPJ,
                     28,
                     700ms},
        CasoServidor{"FechaSemResponder", u"12345678000195", Resposta(200, "", QStringLiteral("fechar")),
                     Certificado::Confiavel, false, 3, "Response-Code: 500 | Response-Content: \r\n", CNPJ, 28},
        CasoServidor{"CorpoCortadoMantemCodigo", u"12345678000195", Resposta(200, "meio", QStringLiteral("cortar")),
                     Certificado::Confiavel, false, 3, "Response-Code: 200 | Response-Content: \r\n", CNPJ, 28},
        CasoServidor{"ServidorMudo", u"12345678000195", Resposta(200, "", QStringLiteral("mudo")),
                     Certificado::Confiavel, false, 3, "Response-Code: 500 | Response-Content: \r\n", CNPJ, 28, 700ms},
        CasoServidor{"HandshakeMudo",
                     u"12345678000195",
                     Resposta(200, "", QStringLiteral("mudo-tls")),
                     Certificado::Confiavel,
                     false,
                     3,
                     "Response-Code: 500 | Response-Content: \r\n",
                     {},
                     0,
                     700ms},
        CasoServidor{"CertificadoNaoConfiavel",
                     u"12345678000195",
                     Resposta(200, "ok"),
                     Certificado::NaoConfiavel,
                     false,
                     3,
                     "Response-Code: 500 | Response-Content: \r\n",
                     {},
                     0},
        CasoServidor{"CertificadoDeOutroNome",
                     u"12345678000195",
                     Resposta(200, "ok"),
                     Certificado::OutroNome,
                     false,
                     3,
                     "Response-Code: 500 | Response-Content: \r\n",
                     {},
                     0}),
    [](const auto& info) { return std::string(info.param.Nome); });

// Each of the three attempts waits the full 600 ms of silence, so the total is at least 1.8 s; the
// upper bound leaves 8 s for everything else.
TEST_F(Confirmacao, SilentServerIsCutAfterTheIdleLimitOnEveryAttempt)
{
    TServidorTls servidor(Resposta(200, "", QStringLiteral("mudo")));
    UsarHost(servidor.Host());
    TOpcoesConfirmacao opcoes;
    opcoes.LimiteOcioso = 600ms;
    const auto inicio = Relogio::now();
    EXPECT_FALSE(EnviarConfirmacao(QStringLiteral("12345678000195"), opcoes));
    const auto decorrido = Relogio::now() - inicio;
    EXPECT_GE(decorrido, 3 * 600ms);
    EXPECT_LT(decorrido, 3 * 600ms + 8s);
    EXPECT_EQ(servidor.Conexoes(), 3);
}

// A name that can't be resolved counts like any transport failure: no 20-second pause, and code
// 500 in the log.
TEST_F(Confirmacao, UnresolvableHostIsATransportFailure)
{
    UsarHost(QStringLiteral("servico-inexistente.invalid"));
    TOpcoesConfirmacao opcoes;
    opcoes.Pausa = 20s;
    const auto inicio = Relogio::now();
    EXPECT_FALSE(EnviarConfirmacao(QStringLiteral("12345678000195"), opcoes));
    EXPECT_LT(Relogio::now() - inicio, 15s);
    EXPECT_EQ(Log(), Carimbo + QByteArray("Response-Code: 500 | Response-Content: \r\n"));
}

TEST_F(Confirmacao, ExceptionInEveryAttemptIsLoggedAndPaused)
{
    // A host setting the notice refuses raises before any request is begun,
    // so the status code is still 0 at the end.
    const QString invalidos[] = {QStringLiteral("https://localhost"), QStringLiteral("localhost/x"),
                                 QStringLiteral("usuario@localhost"), QStringLiteral("localhost:70000"),
                                 QStringLiteral("")};
    // The log is deleted on each round, so each host is judged by its own lines.
    for (const QString& host : invalidos) {
        QFile::remove(Temp.path() + QStringLiteral("/LogsQuorvat/Log.txt"));
        UsarHost(host);
        TOpcoesConfirmacao opcoes;
        opcoes.Pausa = 150ms;
        const auto inicio = Relogio::now();
        EXPECT_FALSE(EnviarConfirmacao(QStringLiteral("12345678000195"), opcoes));
        // At least 450 ms means the 150 ms pause was taken three times, once per attempt.
        EXPECT_GE(Relogio::now() - inicio, 3 * 150ms);

        const QList<QByteArray> linhas = Log().split('\n');
        // The code-0 summary line comes first, then one Exception line per attempt naming the
        // variable.
        ASSERT_EQ(linhas.size(), 5) << host.toStdString(); // four lines and the end after the last
        EXPECT_EQ(linhas[0], Carimbo + QByteArray("Response-Code: 0 | Response-Content: \r"));
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(linhas[i].startsWith(Carimbo + QByteArray("Exception: "))) << linhas[i].toStdString();
            EXPECT_TRUE(linhas[i].contains("QUORVAT_NOTICE_HOST")) << linhas[i].toStdString();
        }
    }
}

// A file named LogsQuorvat blocks the folder. The 404 ends the attempts after one connection, and
// only then does the log's EArquivo reach the caller.
TEST_F(Confirmacao, UnwritableLogIsPassedOnAfterAskingOnce)
{
    TServidorTls servidor(Resposta(404, "Nao encontrado"));
    UsarHost(servidor.Host());
    QFile bloqueio(Temp.path() + QStringLiteral("/LogsQuorvat"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    EXPECT_THROW(EnviarConfirmacao(QStringLiteral("12345678000195")), EArquivo);
    EXPECT_EQ(servidor.Conexoes(), 1);
}

// Every attempt is made even when the log refuses the entries; the log's
// failure comes out at the end.
TEST_F(Confirmacao, UnwritableLogDoesNotCutTheAttemptsShort)
{
    // With a server that closes every time, all three connections are made before the log's
    // failure is thrown.
    TServidorTls servidor(Resposta(200, "", QStringLiteral("fechar")));
    UsarHost(servidor.Host());
    QFile bloqueio(Temp.path() + QStringLiteral("/LogsQuorvat"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    EXPECT_THROW(EnviarConfirmacao(QStringLiteral("12345678000195")), EArquivo);
    EXPECT_EQ(servidor.Conexoes(), 3);

    // An invalid host raises in every attempt; the three pauses still come before EArquivo.
    UsarHost(QStringLiteral("localhost/x"));
    TOpcoesConfirmacao opcoes;
    opcoes.Pausa = 150ms;
    const auto inicio = Relogio::now();
    EXPECT_THROW(EnviarConfirmacao(QStringLiteral("12345678000195"), opcoes), EArquivo);
    EXPECT_GE(Relogio::now() - inicio, 3 * 150ms);
}

// A body without end is read up to 1 MiB; the transfer then ends and the
// answer is judged on what was kept.
TEST_F(Confirmacao, AnswerBodyIsReadUpToOneMebibyte)
{
    // 32 characters, so LimiteCorpoResposta / 32 copies fill the limit exactly; for example,
    // 1048576 / 32 = 32768.
    const char alfabeto[] = "abcdefghijklmnopqrstuvwxyz012345";
    {
        // "sem-fim" keeps sending the body forever, so only the limit can end the read.
        TServidorTls servidor(Resposta(404, alfabeto, QStringLiteral("sem-fim")));
        UsarHost(servidor.Host());
        const auto inicio = Relogio::now();
        EXPECT_FALSE(EnviarConfirmacao(QStringLiteral("12345678000195")));
        // Reading stops at the limit and does not wait for an idle timeout.
        EXPECT_LT(Relogio::now() - inicio, 20s);
        EXPECT_EQ(servidor.Conexoes(), 1);
        const QByteArray log = Log();
        const QByteArray inicioEsperado = Carimbo + QByteArray("Response-Code: 404 | Response-Content: ");
        ASSERT_TRUE(log.startsWith(inicioEsperado));
        const QByteArray conteudo = log.mid(inicioEsperado.size());
        // The kept megabyte of the body, then the note that it was cut.
        EXPECT_TRUE(conteudo.startsWith(QByteArray(alfabeto).repeated(LimiteCorpoResposta / 32)));
        // (a new log is written in Windows-1252)
        EXPECT_EQ(conteudo.mid(LimiteCorpoResposta),
                  QByteArray("\r\n [resposta cortada: s\xF3 os primeiros 1048576 bytes foram lidos]\r\n"));
    }
    {
        // A 200 whose body was cut at the limit still counts as success.
        TServidorTls servidor(Resposta(200, alfabeto, QStringLiteral("sem-fim")));
        UsarHost(servidor.Host());
        // Removing the earlier log means an empty result proves this run wrote nothing.
        QFile::remove(Temp.path() + QStringLiteral("/LogsQuorvat/Log.txt"));
        EXPECT_TRUE(EnviarConfirmacao(QStringLiteral("12345678000195")));
        EXPECT_EQ(servidor.Conexoes(), 1);
        EXPECT_TRUE(Log().isEmpty());
    }
}

// ---------------------------------------------------------------------------
// The waiting form keeps the caller's event loop running.

class ConfirmacaoAguardando : public Confirmacao {
protected:
    // Creates a QCoreApplication only when none exists; Argc and Argv are members because
    // QCoreApplication keeps referring to them for as long as it lives.
    void SetUp() override
    {
        Confirmacao::SetUp();
        if (!QCoreApplication::instance())
            App = std::make_unique<QCoreApplication>(Argc, Argv);
    }
    void TearDown() override
    {
        // The application goes before the base TearDown clears the log folder and the clock.
        App.reset();
        Confirmacao::TearDown();
    }
    int Argc = 1;
    // A writable buffer, since argv entries are char*, not const.
    char Nome[8] = "teste";
    char* Argv[2] = {Nome, nullptr};
    std::unique_ptr<QCoreApplication> App;
};

// The server waits 800 ms before answering while a 50 ms timer runs; three or more firings prove
// the caller's event loop kept turning during the request.
TEST_F(ConfirmacaoAguardando, ProcessesEventsWhileTheRequestRuns)
{
    TRespostaTeste lenta = Resposta(200, "OK");
    lenta.AtrasoMs = 800;
    TServidorTls servidor(lenta);
    UsarHost(servidor.Host());

    int disparos = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++disparos; });
    timer.start(50);
    EXPECT_TRUE(EnviarConfirmacaoAguardando(QStringLiteral("12345678000195")));
    EXPECT_GE(disparos, 3);
    // Exactly one request, byte for byte, and no log for a success.
    EXPECT_EQ(servidor.Pedidos(), QList<QByteArray>{PedidoEsperado(servidor.Porta(), CNPJ, 28)});
    EXPECT_EQ(Log(), QByteArray());
}

// The waiting form returns the same false and writes the same log as the plain call, and lets the
// log's EArquivo through.
TEST_F(ConfirmacaoAguardando, FailuresReachTheCallerUnchanged)
{
    TServidorTls servidor(Resposta(404, "Nao encontrado"));
    UsarHost(servidor.Host());
    EXPECT_FALSE(EnviarConfirmacaoAguardando(QStringLiteral("12345678000195")));
    EXPECT_EQ(Log(), Carimbo + QByteArray("Response-Code: 404 | Response-Content: Nao encontrado\r\n\r\n"));

    QFile::remove(Temp.path() + QStringLiteral("/LogsQuorvat/Log.txt"));
    // The folder must go before a file can take its name.
    QDir(Temp.path()).rmdir(QStringLiteral("LogsQuorvat"));
    QFile bloqueio(Temp.path() + QStringLiteral("/LogsQuorvat"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    EXPECT_THROW(EnviarConfirmacaoAguardando(QStringLiteral("12345678000195")), EArquivo);
}

} // namespace
