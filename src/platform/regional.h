#pragma once
// The process-wide regional settings: decimal and group separators, short
// date, long time, day and month names. Everything that formats or parses a
// number, date or time for the user goes through Regional().

#include <QLocale>

namespace quorvat {

// The locale in force. Before IniciarRegional() it is the environment's.
const QLocale& Regional();

// Takes the user's locale from the environment; when the environment names
// none (C/POSIX), Brazilian Portuguese stands in.
void IniciarRegional();

// Tests pin a locale with this.
void DefinirRegional(const QLocale& locale);

// Short date format of the locale ("dd/MM/yyyy" in pt_BR).
QString FormatoDataCurta();
// Long time format of the locale ("HH:mm:ss" in pt_BR; time-zone parts removed).
QString FormatoHoraLonga();

// Short date, a blank and the long time; the date alone at exact midnight.
QString DataHoraTexto(const QDateTime& momento);

// A number with grouping and a fixed number of decimals, as the display
// formats ",0", ",0.00" and ",0.000" give it.
QString NumeroAgrupado(double valor, int casas);

} // namespace quorvat
