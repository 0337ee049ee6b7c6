#include "atualizacao/esperabloqueio.h"

#include "db/erros.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace quorvat {

namespace {

// A terminal holds a product for the length of a sale, a tenth of a second
// or so: the first pauses are of that order, later ones grow so that a
// longer hold is not hammered.
constexpr std::chrono::milliseconds PrimeiraPausa{25};
constexpr std::chrono::milliseconds MaiorPausa{1000};

} // namespace

TEsperaBloqueio::TEsperaBloqueio(std::chrono::milliseconds limite, std::function<void(bool)> aoEsperar)
    : FLimite(limite)
    , FAoEsperar(std::move(aoEsperar))
{
}

void TEsperaBloqueio::Executar(const std::function<void()>& trabalho)
{
    std::chrono::milliseconds pausa = PrimeiraPausa;
    bool esperando = false;
    QElapsedTimer relogio;
    for (;;) {
        try {
            trabalho();
            if (esperando) {
                FEsperado += std::chrono::milliseconds(relogio.elapsed());
                if (FAoEsperar)
                    FAoEsperar(false);
            }
            return;
        } catch (const db::EBancoDados& e) {
            if (!e.ConflitoDeBloqueio())
                throw;
            ++FConflitos;
            if (!esperando) {
                esperando = true;
                relogio.start();
                if (FAoEsperar)
                    FAoEsperar(true);
            }
            const std::chrono::milliseconds restante =
                FLimite - FEsperado - std::chrono::milliseconds(relogio.elapsed());
            if (restante <= std::chrono::milliseconds(0)) {
                FEsperado += std::chrono::milliseconds(relogio.elapsed());
                throw;
            }
            Pausar(std::min(pausa, restante));
            pausa = std::min(pausa * 2, MaiorPausa);
        }
    }
}

void Pausar(std::chrono::milliseconds ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace quorvat
