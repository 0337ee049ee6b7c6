#pragma once
// The completion notice: one HTTPS POST telling the vendor's service that the
// rate update was carried out for a company, tried up to three times. What
// went wrong is written to the run log; the caller may ignore the result.

#include <QByteArray>
#include <QString>
#include <chrono>

namespace quorvat {

// Timings of the notice. The program uses the defaults; tests shorten them.
struct TOpcoesConfirmacao {
    // Longest silence allowed on a connected socket, from the TLS handshake
    // to the last byte of the answer (restarted by every byte either way).
    std::chrono::milliseconds LimiteOcioso{90000};
    // Pause after an attempt that ended in an exception.
    std::chrono::milliseconds Pausa{2000};
};

// The most of an answer's body that is read (1 MiB); the rest is dropped.
inline constexpr qsizetype LimiteCorpoResposta = qsizetype{1024} * 1024;

// Tells the service (setting QUORVAT_NOTICE_HOST, "host" or "host:port")
// that the update was done for the company. True only when the service
// answered 200 with a non-empty body. The server's certificate is verified
// against the system's CA store plus the optional file of setting
// QUORVAT_CA_FILE. Failures are written to the run log; when the log cannot
// be written, every attempt is still made and the first EArquivo of the run
// log is raised at the end. Blocks the calling thread.
bool EnviarConfirmacao(const QString& CPF_CNPJ, const TOpcoesConfirmacao& opcoes = {});

// The same notice sent on a worker thread while the calling thread waits in
// an event loop that keeps processing events except user input, so windows
// repaint but take no clicks or keys. Returns the same result and raises the
// same errors as EnviarConfirmacao. Without a QCoreApplication, or off its
// thread, it simply calls EnviarConfirmacao.
bool EnviarConfirmacaoAguardando(const QString& CPF_CNPJ, const TOpcoesConfirmacao& opcoes = {});

// The request body: {"cpfcnpj":"..."} as pure ASCII, or {} for an empty value.
QByteArray CorpoConfirmacao(const QString& CPF_CNPJ);

// An answer's body as text: decoded by its byte-order mark (Windows-1252
// without one), each line followed by CR LF; empty for an empty body.
QString TextoResposta(const QByteArray& corpo);

// Prepares libcurl for the whole process; safe to call more than once.
// Called before any thread sends a notice.
void IniciarCurl();

} // namespace quorvat
