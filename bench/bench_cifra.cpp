// Deciphering a 200-line settings file many times over, as the replication
// markers do once per product of a large catalogue:
//   1. Decifrar per line: key derived afresh for every line (SHA-1 + RC4 key schedule);
//   2. TCifraLinhas: the keyed state kept, every line restarted from a copy;
//   3. CarregarLinhas on the file: reading, deciphering, upper-casing.
// Usage: bench_cifra [REPETITIONS]   (default 100000)
// Rates are per second of the process's CPU time (one thread), so that other
// work on the machine does not skew them; the wall time is shown beside it.

#include "common/funcoes.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "support/pastatemp.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace kor::inis;

namespace {

QStringList LinhasDeConfiguracao()
{
    QStringList linhas;
    linhas << QStringLiteral("BANCOTORMELA=C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB");
    for (int i = 1; linhas.size() < 200; ++i) {
        linhas << QStringLiteral("PATHDSX%1=\\\\CAIXA%2\\SISTEMASKOR\\TEV\\").arg(i).arg(i, 2, 10, QLatin1Char('0'));
        linhas << QStringLiteral("IMPRESSORA%1=\\\\SERVIDOR\\EPSON-TM-T20-%1").arg(i);
        linhas << QStringLiteral("OPCAO%1=%2").arg(i).arg(i % 2);
    }
    linhas.resize(200);
    return linhas;
}

// CPU time of the process and wall time, from the last Reiniciar.
class Cronometro {
public:
    Cronometro() { Reiniciar(); }
    void Reiniciar()
    {
        FInicioCpu = Cpu();
        FParede.start();
    }
    double SegundosCpu() const { return Cpu() - FInicioCpu; }
    double SegundosParede() const { return double(FParede.nsecsElapsed()) / 1e9; }

private:
    static double Cpu()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    double FInicioCpu = 0;
    QElapsedTimer FParede;
};

void Mostrar(const char* nome, const Cronometro& c, double linhas)
{
    std::printf("  %-36s %8.2f s CPU (%7.2f s wall)  %10.0f lines/s\n", nome, c.SegundosCpu(), c.SegundosParede(),
                linhas / c.SegundosCpu());
}

} // namespace

int main(int argc, char** argv)
{
    const long repeticoes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    if (repeticoes <= 0) {
        std::fprintf(stderr, "usage: bench_cifra [REPETITIONS]\n");
        return 2;
    }
    const QString frase = FraseCifra();
    QStringList cifradas;
    for (const QString& linha : LinhasDeConfiguracao())
        cifradas << Cifrar(linha, frase);
    const double linhas = double(repeticoes) * double(cifradas.size());

    // Both ways must give the same text.
    const TCifraLinhas cifra(frase);
    for (const QString& linha : std::as_const(cifradas))
        if (cifra.Decifrar(linha) != Decifrar(linha, frase)) {
            std::fprintf(stderr, "the cached keyed state gives another text\n");
            return 1;
        }

    std::printf("Deciphering a %lld-line settings file %ld times (%.0f lines)\n",
                static_cast<long long>(cifradas.size()), repeticoes, linhas);

    qsizetype total = 0; // keeps the work from being optimised away
    Cronometro relogio;
    for (long r = 0; r < repeticoes; ++r)
        for (const QString& linha : std::as_const(cifradas))
            total += Decifrar(linha, frase).size();
    Mostrar("key derived per line (Decifrar):", relogio, linhas);
    const double porLinha = relogio.SegundosCpu();

    relogio.Reiniciar();
    for (long r = 0; r < repeticoes; ++r) {
        const TCifraLinhas porArquivo(frase); // one key per file, as CarregarLinhas does
        for (const QString& linha : std::as_const(cifradas))
            total += porArquivo.Decifrar(linha).size();
    }
    Mostrar("keyed state kept (TCifraLinhas):", relogio, linhas);
    std::printf("  ratio (per line / kept, CPU time):   %8.2fx\n", porLinha / relogio.SegundosCpu());

    // The whole call the markers make per product, on a real file.
    quorvat::teste::TPastaTemp pasta;
    const QString arquivo = pasta.Arquivo(QStringLiteral("kor.ini"));
    quorvat::GravarLinhasArquivo(arquivo, cifradas);
    relogio.Reiniciar();
    for (long r = 0; r < repeticoes; ++r)
        total += quorvat::CarregarLinhas(arquivo, false, true).size();
    Mostrar("CarregarLinhas(file, false, true):", relogio, linhas);
    std::printf("  %-36s %8.1f us CPU per call\n", "", relogio.SegundosCpu() / double(repeticoes) * 1e6);
    return total > 0 ? 0 : 1;
}
