#pragma once
// A TCP proxy on loopback for faults between the program and a server: it
// forwards every connection to a port of 127.0.0.1, and on request throws
// away the next answer the server sends (the server has received and
// carried out the request; the client never hears of it) and cuts that
// connection on both sides, as a network that fails at the worst moment.

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvat::teste {

class TProxyTcp {
public:
    explicit TProxyTcp(int portaDestino);
    ~TProxyTcp();
    TProxyTcp(const TProxyTcp&) = delete;
    TProxyTcp& operator=(const TProxyTcp&) = delete;

    int Porta() const { return FPorta; }

    // From now on the next data the server sends, on any connection, is
    // dropped and that connection closed on both sides. With
    // `recusarNovas`, every connection made after that is closed at once
    // (the server seems gone).
    void PerderProximaResposta(bool recusarNovas = false);
    // An answer was dropped since the last request.
    bool RespostaPerdida() const { return FPerdida; }

private:
    struct Par {
        int Cliente = -1;
        int Servidor = -1;
    };
    void Laco();
    void Fechar(Par& par);

    int FPortaDestino;
    int FPorta = 0;
    int FEscuta = -1;
    int FParar[2] = {-1, -1};
    std::atomic<bool> FArmado{false};
    std::atomic<bool> FRecusar{false};
    std::atomic<bool> FRecusando{false};
    std::atomic<bool> FPerdida{false};
    std::vector<Par> FPares;
    std::thread FLaco;
};

} // namespace quorvat::teste
