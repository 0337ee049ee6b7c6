#pragma once
// The one clock of the program. Tests replace it to pin "today" and "now".

#include <QDateTime>
#include <functional>

namespace quorvat {

// Current local date and time (to the millisecond).
QDateTime Agora();

// Replaces the clock; an empty function restores the system clock.
void DefinirRelogio(std::function<QDateTime()> relogio);

} // namespace quorvat
