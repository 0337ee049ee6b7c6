/*
 * Keeps one replaceable clock function in a function-local static; Agora calls it when it is set
 * and otherwise reads the system's local time.
 */
#include "platform/relogio.h"

namespace quorvat {
namespace {
std::function<QDateTime()>& RelogioAtual()
{
    static std::function<QDateTime()> relogio;
    return relogio;
}
} // namespace

QDateTime Agora()
{
    const auto& relogio = RelogioAtual();
    return relogio ? relogio() : QDateTime::currentDateTime();
}

void DefinirRelogio(std::function<QDateTime()> relogio) { RelogioAtual() = std::move(relogio); }

} // namespace quorvat
