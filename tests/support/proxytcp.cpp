/*
 * Runs a loopback TCP relay on its own thread. The constructor binds a listening socket on a
 * kernel-chosen port and starts Laco, which polls a stop pipe, the listener and both sockets of
 * every relayed pair, copying bytes each way. PerderProximaResposta sets atomic flags that Laco
 * consumes on the next server data, closing that pair and optionally refusing later connections.
 * FPares is used only by that thread until the destructor has joined it.
 */
#include "support/proxytcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorvat::teste {

namespace {

sockaddr_in Loopback(int porta)
{
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<uint16_t>(porta));
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return endereco;
}

// Loops until all n bytes are out, retrying after EINTR. MSG_NOSIGNAL makes a vanished peer give
// an error return instead of SIGPIPE. Returns false on an error or a zero-byte send.
bool EnviarTudo(int fd, const char* dados, ssize_t n)
{
    while (n > 0) {
        const ssize_t enviados = ::send(fd, dados, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (enviados < 0 && errno == EINTR)
            continue;
        if (enviados <= 0)
            return false;
        dados += enviados;
        n -= enviados;
    }
    return true;
}

} // namespace

TProxyTcp::TProxyTcp(int portaDestino) : FPortaDestino(portaDestino)
{
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; getsockname below reads the chosen port back into endereco.
    sockaddr_in endereco = Loopback(0);
    socklen_t tamanho = sizeof endereco;
    if (FEscuta < 0 || ::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(FEscuta, 16) != 0 || ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0 ||
        ::pipe2(FParar, O_CLOEXEC) != 0)
        throw std::runtime_error("the proxy could not listen on loopback");
    FPorta = ntohs(endereco.sin_port);
    // The thread starts only once FEscuta and the pipe exist, since Laco polls both from its first
    // pass.
    FLaco = std::thread([this] { Laco(); });
}

TProxyTcp::~TProxyTcp()
{
    // One byte on the pipe makes poll return with fds[0] set, ending Laco so that join can finish.
    // Only after that are the pairs closed, as the thread no longer touches them.
    const char c = 0;
    (void)!::write(FParar[1], &c, 1);
    FLaco.join();
    for (Par& par : FPares)
        Fechar(par);
    for (int fd : {FEscuta, FParar[0], FParar[1]})
        if (fd >= 0)
            ::close(fd);
}

void TProxyTcp::PerderProximaResposta(bool recusarNovas)
{
    // FPerdida is cleared and FRecusar stored before FArmado. So once the loop consumes the arm it
    // also reads the new refusal choice, and RespostaPerdida reports only a loss from this arming.
    FPerdida = false;
    FRecusar = recusarNovas;
    FArmado = true;
}

void TProxyTcp::Fechar(Par& par)
{
    // shutdown before close wakes the other end at once, and -1 marks the pair for removal at the
    // end of Laco's pass.
    for (int* fd : {&par.Cliente, &par.Servidor})
        if (*fd >= 0) {
            ::shutdown(*fd, SHUT_RDWR);
            ::close(*fd);
            *fd = -1;
        }
}

void TProxyTcp::Laco()
{
    char buffer[65536];
    for (;;) {
        // The poll set is rebuilt every pass. Entry 0 is the stop pipe and 1 the listener; pair
        // i's client and server follow at 2+2i and 3+2i, so with two pairs, pair 1's server is
        // entry 5.
        std::vector<pollfd> fds = {{FParar[0], POLLIN, 0}, {FEscuta, POLLIN, 0}};
        for (const Par& par : FPares) {
            fds.push_back({par.Cliente, POLLIN, 0});
            fds.push_back({par.Servidor, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        // The pairs polled, before any accepted below.
        const std::size_t pares = FPares.size();
        for (std::size_t i = 0; i < pares; ++i) {
            Par& par = FPares[i];
            const short doCliente = fds[2 + 2 * i].revents;
            const short doServidor = fds[3 + 2 * i].revents;
            if (par.Cliente >= 0 && doCliente != 0) {
                const ssize_t n = ::recv(par.Cliente, buffer, sizeof buffer, 0);
                if (n <= 0 || !EnviarTudo(par.Servidor, buffer, n))
                    Fechar(par);
            }
            if (par.Servidor >= 0 && doServidor != 0) {
                const ssize_t n = ::recv(par.Servidor, buffer, sizeof buffer, 0);
                // exchange(false) lets exactly one server read, on whichever pair, consume the
                // arm.
                if (n > 0 && FArmado.exchange(false)) {
                    // The server answered: the request was carried out, and
                    // its answer goes nowhere.
                    Fechar(par);
                    FRecusando = FRecusar.load();
                    FPerdida = true;
                } else if (n <= 0 || !EnviarTudo(par.Cliente, buffer, n)) {
                    Fechar(par);
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            const int cliente = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
            if (cliente >= 0) {
                // Once refusing, each new client is closed right after accept, with no server
                // connection made.
                if (FRecusando) {
                    ::close(cliente);
                } else {
                    // Each accepted client gets its own new connection to FPortaDestino; if that
                    // fails, the client is closed and nothing is relayed.
                    const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_in destino = Loopback(FPortaDestino);
                    if (servidor < 0 ||
                        ::connect(servidor, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0) {
                        ::close(cliente);
                        if (servidor >= 0)
                            ::close(servidor);
                    } else {
                        const int um = 1;
                        ::setsockopt(cliente, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                        ::setsockopt(servidor, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                        FPares.push_back({cliente, servidor});
                    }
                }
            }
        }
        // Closed pairs are dropped only after the loop over fds, so the indices 2+2i and 3+2i stay
        // valid during it.
        std::erase_if(FPares, [](const Par& par) { return par.Cliente < 0; });
    }
}

} // namespace quorvat::teste
