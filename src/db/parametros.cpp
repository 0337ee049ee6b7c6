/*
 * Scans a statement once, copying it to the output while replacing each :NAME with ? and recording
 * the name upper-cased. String literals, Q literals, quoted identifiers and both comment forms are
 * copied whole, so colons inside them stay as they are. An unterminated one raises EBancoDados
 * through Inacabado.
 */
#include "db/parametros.h"

#include "db/erros.h"

namespace quorvat::db {
namespace {

// Only ASCII letters count. Digits and $ may follow but cannot start a name.
bool InicioNome(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

bool ParteNome(QChar c) { return InicioNome(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

[[noreturn]] void Inacabado(const char* oque)
{
    throw EBancoDados(QStringLiteral("Comando SQL inválido: %1 sem fim.").arg(QString::fromLatin1(oque)));
}

QChar FechamentoQ(QChar abre)
{
    switch (abre.unicode()) {
    case u'{': return QChar(u'}');
    case u'(': return QChar(u')');
    case u'[': return QChar(u']');
    case u'<': return QChar(u'>');
    default: return abre;
    }
}

} // namespace

TSqlPosicional TraduzirParametros(const QString& sql)
{
    TSqlPosicional r;
    r.Texto.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Q'{...}' literal of Firebird 3: any delimiter, closed by its pair and a quote.
        if ((c == u'q' || c == u'Q') && i + 2 < n && sql.at(i + 1) == u'\'' && (i == 0 || !ParteNome(sql.at(i - 1)))) {
            const QChar fecha = FechamentoQ(sql.at(i + 2));
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql.at(j) == fecha && sql.at(j + 1) == u'\''))
                ++j;
            if (j + 1 >= n)
                Inacabado("texto Q'...'");
            r.Texto += sql.mid(i, j + 2 - i);
            i = j + 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype fim = sql.indexOf(c, i + 1);
            if (fim < 0)
                Inacabado(c == u'\'' ? "texto entre apóstrofos" : "identificador entre aspas");
            r.Texto += sql.mid(i, fim + 1 - i); // a doubled quote scans as two adjacent literals
            i = fim + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // A -- comment with no newline runs to the end of the text.
            qsizetype fim = sql.indexOf(QLatin1Char('\n'), i);
            if (fim < 0)
                fim = n - 1;
            r.Texto += sql.mid(i, fim + 1 - i);
            i = fim + 1;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype fim = sql.indexOf(QLatin1String("*/"), i + 2);
            if (fim < 0)
                Inacabado("comentário");
            r.Texto += sql.mid(i, fim + 2 - i);
            i = fim + 2;
            continue;
        }
        // "A = :id OR B = :Id" becomes "A = ? OR B = ?" with Nomes ID, ID. "::" and ":1" are
        // copied as they stand.
        if (c == u':' && i + 1 < n && InicioNome(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && ParteNome(sql.at(j)))
                ++j;
            r.Nomes.append(sql.mid(i + 1, j - i - 1).toUpper());
            r.Texto += QLatin1Char('?');
            i = j;
            continue;
        }
        r.Texto += c;
        ++i;
    }
    return r;
}

} // namespace quorvat::db
