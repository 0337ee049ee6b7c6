#include "platform/regional.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quorvat {
namespace {
QLocale& LocaleAtual()
{
    static QLocale locale = QLocale::system();
    return locale;
}
} // namespace

const QLocale& Regional() { return LocaleAtual(); }

void IniciarRegional()
{
    QLocale sistema = QLocale::system();
    // "C" is what the environment gives when it names no locale at all; this
    // program exists for Brazilian users, so their conventions stand in.
    if (sistema.language() == QLocale::C)
        sistema = QLocale(QLocale::Portuguese, QLocale::Brazil);
    LocaleAtual() = sistema;
    QLocale::setDefault(sistema);
}

void DefinirRegional(const QLocale& locale)
{
    LocaleAtual() = locale;
    QLocale::setDefault(locale);
}

QString FormatoDataCurta() { return Regional().dateFormat(QLocale::ShortFormat); }

QString FormatoHoraLonga()
{
    // The long format of some locales carries the time zone ("HH:mm:ss t");
    // a time of day written for the user here never does.
    QString formato = Regional().timeFormat(QLocale::LongFormat);
    formato.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return formato.trimmed();
}

QString DataHoraTexto(const QDateTime& momento)
{
    QString data = Regional().toString(momento.date(), FormatoDataCurta());
    if (momento.time() == QTime(0, 0))
        return data;
    return data + QLatin1Char(' ') + Regional().toString(momento.time(), FormatoHoraLonga());
}

QString NumeroAgrupado(double valor, int casas) { return Regional().toString(valor, 'f', casas); }

} // namespace quorvat
