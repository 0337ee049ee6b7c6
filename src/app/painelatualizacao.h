#pragma once
// The status band of the rate update run: where and how it is drawn.

#include "common/ui/painelstatus.h"

#include <QString>

namespace quorvat {

inline const QString FonteStatus = QStringLiteral("Arial Black");
inline constexpr int LarguraStatus = 764;
inline constexpr int AlturaStatus = 65;
// The colour the band takes when it is taken away at the end of a run.
inline constexpr TCor CorFimExecucao = 0x00E7A972; // RGB(114, 169, 231)

} // namespace quorvat
