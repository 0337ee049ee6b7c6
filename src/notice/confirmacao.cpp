#include "notice/confirmacao.h"

#include "platform/erro.h"
#include "notice/runlog.h"
#include "platform/configprograma.h"
#include "platform/textfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvat {
namespace {

using Relogio = std::chrono::steady_clock;

constexpr int MaximoTentativas = 3;
constexpr char Caminho[] = "/produto/icms/exec-app/update-2024";

// Status the client reports when a request was begun but no status line came.
constexpr long CodigoSemResposta = 500;

// ---------------------------------------------------------------------------
// Idle limit. curl's low-speed limit ignores a silent TLS handshake and cuts
// a slow but live trickle, so the transfer is watched here instead: once a
// socket of the transfer is connected, it may stay silent (nothing sent and
// nothing received) for at most the limit.

struct TVigiaOcioso {
    std::chrono::milliseconds Limite;
    struct TSoquete {
        curl_socket_t Fd;
        std::optional<Relogio::time_point> VistoConectado;
    };
    std::vector<TSoquete> Soquetes;
    curl_off_t UltimoRecebido = 0;
    curl_off_t UltimoEnviado = 0;
    Relogio::time_point UltimoProgresso = Relogio::now();

    // Time since the socket last moved data, or nothing while it is not connected.
    std::optional<std::chrono::milliseconds> Ocioso(TSoquete& s, Relogio::time_point agora)
    {
        sockaddr_storage par{};
        socklen_t tamanho = sizeof par;
        if (getpeername(s.Fd, reinterpret_cast<sockaddr*>(&par), &tamanho) != 0)
            return std::nullopt;
        if (!s.VistoConectado)
            s.VistoConectado = agora;

        // Our own view: since we saw it connected or saw body bytes move.
        auto ocioso =
            std::chrono::duration_cast<std::chrono::milliseconds>(agora - std::max(*s.VistoConectado, UltimoProgresso));

        // The kernel's view also counts the TLS handshake and the header bytes.
        tcp_info info{};
        socklen_t tamanhoInfo = sizeof info;
        if (getsockopt(s.Fd, IPPROTO_TCP, TCP_INFO, &info, &tamanhoInfo) == 0) {
            const auto kernel = std::chrono::milliseconds(std::min(info.tcpi_last_data_recv, info.tcpi_last_data_sent));
            ocioso = std::min(ocioso, kernel);
        }
        return ocioso;
    }

    bool Estourou(curl_off_t recebido, curl_off_t enviado)
    {
        const auto agora = Relogio::now();
        if (recebido != UltimoRecebido || enviado != UltimoEnviado) {
            UltimoRecebido = recebido;
            UltimoEnviado = enviado;
            UltimoProgresso = agora;
        }
        for (auto& s : Soquetes) {
            const auto ocioso = Ocioso(s, agora);
            if (ocioso && *ocioso > Limite)
                return true;
        }
        return false;
    }
};

int AoCriarSoquete(void* dados, curl_socket_t fd, curlsocktype)
{
    static_cast<TVigiaOcioso*>(dados)->Soquetes.push_back({fd, std::nullopt});
    return CURL_SOCKOPT_OK;
}

int AoFecharSoquete(void* dados, curl_socket_t fd)
{
    auto& lista = static_cast<TVigiaOcioso*>(dados)->Soquetes;
    std::erase_if(lista, [fd](const auto& s) { return s.Fd == fd; });
    return close(fd);
}

int AoProgredir(void* dados, curl_off_t, curl_off_t recebido, curl_off_t, curl_off_t enviado)
{
    return static_cast<TVigiaOcioso*>(dados)->Estourou(recebido, enviado) ? 1 : 0;
}

// The answer's body as far as it is kept: an answer larger than the limit
// is cut there and the transfer ends, so neither memory nor time grows with
// what a server sends.
struct TCorpoRecebido {
    QByteArray Bytes;
    bool Cortado = false;
};

size_t AoReceber(char* bytes, size_t tamanho, size_t quantos, void* dados)
{
    auto& corpo = *static_cast<TCorpoRecebido*>(dados);
    const size_t total = tamanho * quantos;
    const auto cabe = static_cast<size_t>(LimiteCorpoResposta - corpo.Bytes.size());
    if (total > cabe) {
        corpo.Bytes.append(bytes, static_cast<qsizetype>(cabe));
        corpo.Cortado = true;
        return 0; // ends the transfer
    }
    corpo.Bytes.append(bytes, static_cast<qsizetype>(total));
    return total;
}

// ---------------------------------------------------------------------------

struct TLiberaCurl {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct TLiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

template <typename T> void Definir(CURL* h, CURLoption opcao, T valor)
{
    const CURLcode r = curl_easy_setopt(h, opcao, valor);
    if (r != CURLE_OK)
        throw Erro(QStringLiteral("O libcurl recusou a opção %1: %2")
                       .arg(static_cast<int>(opcao))
                       .arg(QString::fromUtf8(curl_easy_strerror(r))));
}

// "https://<host>[:port]/path" from the setting; anything but a host name,
// an IP address or a bracketed IPv6 address with an optional port is refused.
QByteArray UrlServico()
{
    const QString chave = QStringLiteral("QUORVAT_NOTICE_HOST");
    const QString host = ValorConfig(chave).trimmed();
    static const QRegularExpression formato(
        QStringLiteral("^(?:[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.?|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?$"));
    const auto achado = formato.match(host);
    bool portaValida = true;
    if (achado.hasMatch() && achado.hasCaptured(1)) {
        const int porta = achado.captured(1).toInt();
        portaValida = porta >= 1 && porta <= 65535;
    }
    if (!achado.hasMatch() || !portaValida)
        throw EConfiguracao(
            QStringLiteral("A configuração %1 não é um nome de host nem host:porta: \"%2\"").arg(chave, host));
    return "https://" + host.toLatin1() + Caminho;
}

// One attempt. True when the whole answer arrived, whatever its status.
// `codigo` follows the client's rule: 500 once the request is begun, then
// the status of any status line received.
bool Tentar(const QByteArray& corpo, const TOpcoesConfirmacao& opcoes, long& codigo, TCorpoRecebido& resposta)
{
    const QByteArray url = UrlServico();
    const QByteArray arquivoCa =
        ValorConfigOpcional(QStringLiteral("QUORVAT_CA_FILE")).value_or(QString()).trimmed().toLocal8Bit();

    codigo = CodigoSemResposta;
    resposta = {};

    std::unique_ptr<CURL, TLiberaCurl> curl(curl_easy_init());
    if (!curl)
        throw Erro(QStringLiteral("O libcurl não pôde criar a transferência"));
    CURL* h = curl.get();

    // Header lines in this order; libcurl puts Host first and its own
    // Content-Length last. The empty "Accept:" removes libcurl's default one.
    std::unique_ptr<curl_slist, TLiberaLista> cabecalhos;
    for (const char* linha : {"Keep-Alive: 300", "Connection: keep-alive",
                              "User-Agent: Mozilla/4.0 (compatible; Synapse)", "Content-Type: text/html", "Accept:"}) {
        curl_slist* nova = curl_slist_append(cabecalhos.get(), linha);
        if (!nova)
            throw Erro(QStringLiteral("O libcurl não pôde montar os cabeçalhos"));
        (void)cabecalhos.release();
        cabecalhos.reset(nova);
    }

    TVigiaOcioso vigia{opcoes.LimiteOcioso, {}, 0, 0, Relogio::now()};

    Definir(h, CURLOPT_URL, url.constData());
    Definir(h, CURLOPT_PROTOCOLS_STR, "https");
    Definir(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Definir(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    Definir(h, CURLOPT_POSTFIELDS, corpo.constData());
    Definir(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    Definir(h, CURLOPT_HTTPHEADER, cabecalhos.get());
    // No proxy, whatever the environment's http(s)_proxy variables say.
    Definir(h, CURLOPT_PROXY, "");
    // A 3xx is an answer like any other.
    Definir(h, CURLOPT_FOLLOWLOCATION, 0L);
    Definir(h, CURLOPT_FORBID_REUSE, 1L);
    Definir(h, CURLOPT_NOSIGNAL, 1L);
    Definir(h, CURLOPT_SSL_VERIFYPEER, 1L);
    Definir(h, CURLOPT_SSL_VERIFYHOST, 2L);
    Definir(h, CURLOPT_SSL_CIPHER_LIST, "DEFAULT");
    // With HTTP/1.0 libcurl would offer ALPN "http/1.0", which servers that
    // insist on ALPN refuse.
    Definir(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
    if (!arquivoCa.isEmpty())
        Definir(h, CURLOPT_CAINFO, arquivoCa.constData());
    Definir(h, CURLOPT_WRITEFUNCTION, &AoReceber);
    Definir(h, CURLOPT_WRITEDATA, &resposta);
    Definir(h, CURLOPT_SOCKOPTFUNCTION, &AoCriarSoquete);
    Definir(h, CURLOPT_SOCKOPTDATA, &vigia);
    Definir(h, CURLOPT_CLOSESOCKETFUNCTION, &AoFecharSoquete);
    Definir(h, CURLOPT_CLOSESOCKETDATA, &vigia);
    Definir(h, CURLOPT_XFERINFOFUNCTION, &AoProgredir);
    Definir(h, CURLOPT_XFERINFODATA, &vigia);
    Definir(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode r = curl_easy_perform(h);
    long recebido = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &recebido) == CURLE_OK && recebido != 0)
        codigo = recebido;
    // A body cut at the limit ends the transfer on purpose: the status line
    // and the first part of the body are the answer.
    if (r == CURLE_WRITE_ERROR && resposta.Cortado)
        return true;
    if (r != CURLE_OK) {
        // Resolution, connection, handshake, sending or a wait that ran out:
        // not an answer, whatever arrived before.
        resposta = {};
        return false;
    }
    return true;
}

QString MensagemDe(const std::exception& e)
{
    if (const auto* erro = dynamic_cast<const Erro*>(&e))
        return erro->Mensagem();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void IniciarCurl()
{
    static std::once_flag feito;
    std::call_once(feito, [] {
        const CURLcode r = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (r != CURLE_OK)
            throw Erro(
                QStringLiteral("O libcurl não pôde ser iniciado: %1").arg(QString::fromUtf8(curl_easy_strerror(r))));
    });
}

QByteArray CorpoConfirmacao(const QString& CPF_CNPJ)
{
    if (CPF_CNPJ.isEmpty())
        return QByteArrayLiteral("{}");
    QByteArray corpo = QByteArrayLiteral("{\"cpfcnpj\":\"");
    for (const QChar c : CPF_CNPJ) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': corpo += "\\\""; break;
        case u'\\': corpo += "\\\\"; break;
        case u'/': corpo += "\\/"; break;
        case u'\b': corpo += "\\b"; break;
        case u'\t': corpo += "\\t"; break;
        case u'\n': corpo += "\\n"; break;
        case u'\f': corpo += "\\f"; break;
        case u'\r': corpo += "\\r"; break;
        default:
            if (u < 32 || u > 127)
                corpo += "\\u" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
            else
                corpo += static_cast<char>(u);
        }
    }
    corpo += "\"}";
    return corpo;
}

QString TextoResposta(const QByteArray& corpo)
{
    QString texto;
    for (const QString& linha : DividirLinhas(DecodificarTexto(corpo)))
        texto += linha + QStringLiteral("\r\n");
    return texto;
}

bool EnviarConfirmacao(const QString& CPF_CNPJ, const TOpcoesConfirmacao& opcoes)
{
    IniciarCurl();

    // A log entry that cannot be written does not stop the attempts: the
    // service is still told, and the first such failure is raised at the end.
    std::exception_ptr falhaDoLog;
    auto registrar = [&](const QString& texto) {
        try {
            GravarLog(texto);
        } catch (const EArquivo&) {
            if (!falhaDoLog)
                falhaDoLog = std::current_exception();
        }
    };

    long codigo = 0; // as it stands until a request is begun
    TCorpoRecebido resposta;
    bool respondido = false;
    int tentativas = 0;
    do {
        try {
            const QByteArray corpo = CorpoConfirmacao(CPF_CNPJ);
            respondido = Tentar(corpo, opcoes, codigo, resposta);
        } catch (const std::exception& e) {
            respondido = false;
            registrar(QStringLiteral("Exception: ") + MensagemDe(e));
            std::this_thread::sleep_for(opcoes.Pausa);
        }
        ++tentativas;
    } while (!respondido && tentativas < MaximoTentativas);

    const QString texto = respondido ? TextoResposta(resposta.Bytes) : QString();
    const bool sucesso = respondido && !texto.isEmpty() && codigo == 200;
    if (!sucesso) {
        QString entrada = QStringLiteral("Response-Code: ") + QString::number(codigo) +
                          QStringLiteral(" | Response-Content: ") + texto;
        if (resposta.Cortado)
            entrada +=
                QStringLiteral(" [resposta cortada: só os primeiros %1 bytes foram lidos]").arg(LimiteCorpoResposta);
        registrar(entrada);
    }
    if (falhaDoLog)
        std::rethrow_exception(falhaDoLog);
    return sucesso;
}

bool EnviarConfirmacaoAguardando(const QString& CPF_CNPJ, const TOpcoesConfirmacao& opcoes)
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return EnviarConfirmacao(CPF_CNPJ, opcoes);

    IniciarCurl();
    QEventLoop laco;
    bool resultado = false;
    std::exception_ptr erro;
    std::thread trabalho([&] {
        try {
            resultado = EnviarConfirmacao(CPF_CNPJ, opcoes);
        } catch (...) {
            erro = std::current_exception(); // raised again on the waiting thread
        }
        QMetaObject::invokeMethod(&laco, "quit", Qt::QueuedConnection);
    });
    laco.exec(QEventLoop::ExcludeUserInputEvents);
    trabalho.join();
    if (erro)
        std::rethrow_exception(erro);
    return resultado;
}

} // namespace quorvat
