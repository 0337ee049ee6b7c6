// A loopback TCP proxy that stands for a network between the program and its
// Firebird server: every chunk read from one side is written to the other
// after a fixed delay (half the round-trip time), and the traffic is counted.
//
//   proxyatraso PORTA DESTINO_PORTA ATRASO_US CONTROLE [LIMITE_S=7200]
//
// Listens on 127.0.0.1:PORTA and forwards each connection to
// 127.0.0.1:DESTINO_PORTA. Counts, over all connections: round trips (a chunk
// from the client that follows a chunk from the server, or opens the
// connection), bytes each way and connections. Whoever connects to the Unix
// socket CONTROLE gets one line with the counts so far:
//   idas=N enviados=B recebidos=B conexoes=C
// (enviados: client to server; recebidos: server to client). It ends by
// itself when its parent ends, after LIMITE_S seconds, or on SIGTERM/SIGINT.
// With QUORVAT_PROXY_TRACE naming a file, every round trip is also written
// there as a line: milliseconds since the start, the connection's number,
// the bytes of the request and its first operation (the wire protocol's
// first four bytes, big-endian), to tell which call a round trip belongs to.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t Parar = 0;
void AoSinal(int) { Parar = 1; }

std::int64_t AgoraUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

[[noreturn]] void Falhar(const char* oque)
{
    std::fprintf(stderr, "proxyatraso: %s: %s\n", oque, std::strerror(errno));
    std::exit(1);
}

void NaoBloqueante(int fd)
{
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        Falhar("fcntl");
}

struct Pedaco {
    std::int64_t Hora; // when it may be written
    std::string Dados;
    std::size_t Escrito = 0;
};

// One direction of a connection: what was read from `de`, waiting to be
// written to `para`.
struct Sentido {
    int De = -1;
    int Para = -1;
    std::deque<Pedaco> Fila;
    bool FimLido = false;    // `de` closed its side
    bool FimPassado = false; // and `para` was told so
};

struct Conexao {
    Sentido Ida;   // client to server
    Sentido Volta; // server to client
    bool EsperandoPedido = true;
    std::uint64_t Numero = 0;
    bool Encerrada() const { return Ida.FimPassado && Volta.FimPassado; }
};

struct Contagem {
    std::uint64_t Idas = 0, Enviados = 0, Recebidos = 0, Conexoes = 0;
} Total;

std::FILE* Rastro = nullptr;
std::int64_t Inicio = 0;

void Rastrear(const Conexao& c, const char* buf, ssize_t n)
{
    if (!Rastro)
        return;
    std::uint32_t op = 0;
    for (ssize_t i = 0; i < 4 && i < n; ++i)
        op = (op << 8) | static_cast<unsigned char>(buf[i]);
    std::fprintf(Rastro, "%.1f c%llu op=%u bytes=%zd\n", double(AgoraUs() - Inicio) / 1000.0,
                 static_cast<unsigned long long>(c.Numero), op, n);
    std::fflush(Rastro);
}

int Escutar(int porta)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        Falhar("socket");
    const int sim = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0)
        Falhar("listen");
    NaoBloqueante(fd);
    return fd;
}

int EscutarControle(const std::string& caminho)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        Falhar("socket");
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (caminho.size() >= sizeof a.sun_path) {
        std::fprintf(stderr, "proxyatraso: control socket path too long\n");
        std::exit(2);
    }
    std::memcpy(a.sun_path, caminho.c_str(), caminho.size() + 1);
    unlink(caminho.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0)
        Falhar("control socket");
    NaoBloqueante(fd);
    return fd;
}

int Conectar(int porta)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SemAtrasoDeNagle(int fd)
{
    // The delay is the proxy's own; the kernel must not add one.
    const int sim = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
}

// Reads what `s.De` has and queues it; an end or an error ends the direction.
void Ler(Sentido& s, Conexao& c, bool ida, std::int64_t atraso)
{
    char buf[65536];
    const ssize_t n = read(s.De, buf, sizeof buf);
    if (n > 0) {
        s.Fila.push_back({AgoraUs() + atraso, std::string(buf, static_cast<std::size_t>(n))});
        if (ida) {
            Total.Enviados += static_cast<std::uint64_t>(n);
            if (c.EsperandoPedido) {
                ++Total.Idas;
                Rastrear(c, buf, n);
            }
            c.EsperandoPedido = false;
        } else {
            Total.Recebidos += static_cast<std::uint64_t>(n);
            c.EsperandoPedido = true;
        }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        s.FimLido = true;
    }
}

// Writes what is due; a broken peer ends the direction.
void Escrever(Sentido& s, std::int64_t agora)
{
    while (!s.Fila.empty() && s.Fila.front().Hora <= agora) {
        Pedaco& p = s.Fila.front();
        const ssize_t n = write(s.Para, p.Dados.data() + p.Escrito, p.Dados.size() - p.Escrito);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return;
            s.Fila.clear();
            s.FimLido = true;
            break;
        }
        p.Escrito += static_cast<std::size_t>(n);
        if (p.Escrito < p.Dados.size())
            return;
        s.Fila.pop_front();
    }
    if (s.Fila.empty() && s.FimLido && !s.FimPassado) {
        shutdown(s.Para, SHUT_WR);
        s.FimPassado = true;
    }
}

void Responder(int controle)
{
    const int fd = accept(controle, nullptr, nullptr);
    if (fd < 0)
        return;
    char linha[200];
    const int n = std::snprintf(
        linha, sizeof linha, "idas=%llu enviados=%llu recebidos=%llu conexoes=%llu\n",
        static_cast<unsigned long long>(Total.Idas), static_cast<unsigned long long>(Total.Enviados),
        static_cast<unsigned long long>(Total.Recebidos), static_cast<unsigned long long>(Total.Conexoes));
    if (Rastro) {
        std::fprintf(Rastro, "%.1f contagem %s", double(AgoraUs() - Inicio) / 1000.0, linha);
        std::fflush(Rastro);
    }
    if (write(fd, linha, static_cast<std::size_t>(n)) != n)
        std::fprintf(stderr, "proxyatraso: could not answer a control request\n");
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: proxyatraso PORTA DESTINO_PORTA ATRASO_US CONTROLE [LIMITE_S]\n");
        return 2;
    }
    const int porta = std::atoi(argv[1]);
    const int destino = std::atoi(argv[2]);
    const std::int64_t atraso = std::atoll(argv[3]);
    const std::string controle = argv[4];
    const std::int64_t limite = (argc > 5 ? std::atoll(argv[5]) : 7200) * 1000000;
    if (porta <= 0 || porta > 65535 || destino <= 0 || destino > 65535 || atraso < 0 || limite <= 0) {
        std::fprintf(stderr, "proxyatraso: bad arguments\n");
        return 2;
    }
    const pid_t pai = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != pai)
        return 0;
    std::signal(SIGTERM, AoSinal);
    std::signal(SIGINT, AoSinal);
    std::signal(SIGPIPE, SIG_IGN);

    Inicio = AgoraUs();
    if (const char* rastro = std::getenv("QUORVAT_PROXY_TRACE"); rastro && *rastro) {
        Rastro = std::fopen(rastro, "w");
        if (!Rastro)
            Falhar("trace file");
    }
    const int escuta = Escutar(porta);
    const int ctl = EscutarControle(controle);
    const std::int64_t fim = AgoraUs() + limite;
    std::vector<std::unique_ptr<Conexao>> conexoes;
    while (!Parar && AgoraUs() < fim) {
        std::vector<pollfd> fds{{escuta, POLLIN, 0}, {ctl, POLLIN, 0}};
        std::int64_t proxima = fim;
        for (const auto& c : conexoes)
            for (const Sentido* s : {&c->Ida, &c->Volta}) {
                short ev = s->FimLido ? 0 : POLLIN;
                fds.push_back({s->De, ev, 0});
                short evPara = 0;
                if (!s->Fila.empty()) {
                    if (s->Fila.front().Hora <= AgoraUs())
                        evPara = POLLOUT;
                    else if (s->Fila.front().Hora < proxima)
                        proxima = s->Fila.front().Hora;
                }
                fds.push_back({s->Para, evPara, 0});
            }
        const std::int64_t espera = std::max<std::int64_t>(0, proxima - AgoraUs());
        const timespec t{static_cast<time_t>(espera / 1000000), static_cast<long>(espera % 1000000) * 1000};
        if (ppoll(fds.data(), fds.size(), &t, nullptr) < 0 && errno != EINTR)
            Falhar("poll");
        if (fds[0].revents & POLLIN) {
            const int cliente = accept(escuta, nullptr, nullptr);
            if (cliente >= 0) {
                const int servidor = Conectar(destino);
                if (servidor < 0) {
                    close(cliente);
                } else {
                    for (int fd : {cliente, servidor}) {
                        NaoBloqueante(fd);
                        SemAtrasoDeNagle(fd);
                    }
                    auto c = std::make_unique<Conexao>();
                    c->Ida.De = c->Volta.Para = cliente;
                    c->Ida.Para = c->Volta.De = servidor;
                    c->Numero = ++Total.Conexoes;
                    conexoes.push_back(std::move(c));
                }
            }
        }
        if (fds[1].revents & POLLIN)
            Responder(ctl);
        std::size_t i = 2;
        const std::size_t vistas = (fds.size() - 2) / 4;
        for (std::size_t k = 0; k < vistas; ++k, i += 4) {
            Conexao& c = *conexoes[k];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                Ler(c.Ida, c, true, atraso);
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                Ler(c.Volta, c, false, atraso);
        }
        const std::int64_t agora = AgoraUs();
        for (auto& c : conexoes) {
            Escrever(c->Ida, agora);
            Escrever(c->Volta, agora);
        }
        for (auto it = conexoes.begin(); it != conexoes.end();) {
            if ((*it)->Encerrada()) {
                close((*it)->Ida.De);
                close((*it)->Ida.Para);
                it = conexoes.erase(it);
            } else {
                ++it;
            }
        }
    }
    unlink(controle.c_str());
    return 0;
}
