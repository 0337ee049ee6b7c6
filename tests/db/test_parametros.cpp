/*
 * Checks that TraduzirParametros replaces each :name with ? outside quoted text, quoted
 * identifiers, comments and q'{...}' literals, and returns the names upper-cased in order of
 * appearance. It also checks that an unclosed literal or comment throws EBancoDados.
 */
#include "db/erros.h"
#include "db/parametros.h"

#include <gtest/gtest.h>

using namespace quorvat::db;

TEST(ParametrosNomeados, TrocaNomesPorMarcadoresForaDeTextosEComentarios)
{
    // Each case gives the input SQL, the positional text expected and the names expected; ':a'
    // yields "A", while ':B_2' keeps its underscore and digit, ':1' is left as it is and a
    // repeated ':p' is listed twice.
    struct Caso {
        const char* sql;
        const char* esperado;
        QStringList nomes;
    };
    const Caso casos[] = {
        {"select * from T where A = :a and B = :B_2", "select * from T where A = ? and B = ?", {"A", "B_2"}},
        {"insert into X(K, V) values (:KEY, :VALUE)", "insert into X(K, V) values (?, ?)", {"KEY", "VALUE"}},
        {"values (:_IDAUDITORIA, :_DATA)", "values (?, ?)", {"_IDAUDITORIA", "_DATA"}},
        {"select ':naoe' from T where A = :x", "select ':naoe' from T where A = ?", {"X"}},
        {"select \"a:b\" from T", "select \"a:b\" from T", {}},
        {"select 'it''s :x' || :y from T", "select 'it''s :x' || ? from T", {"Y"}},
        {"select 1 -- :comentario\n, :z from T", "select 1 -- :comentario\n, ? from T", {"Z"}},
        {"select /* :c */ :d from T", "select /* :c */ ? from T", {"D"}},
        {"select q'{:nao}' , :sim from T", "select q'{:nao}' , ? from T", {"SIM"}},
        {"select a : b, :1 from T", "select a : b, :1 from T", {}},
        {"where A = :p or B = :p", "where A = ? or B = ?", {"P", "P"}},
        {"matching (ID, TERMINAL, ACAO) ", "matching (ID, TERMINAL, ACAO) ", {}},
    };
    for (const auto& caso : casos) {
        const TSqlPosicional r = TraduzirParametros(QString::fromUtf8(caso.sql));
        // Streaming the SQL names the failing case in the test output.
        EXPECT_EQ(r.Texto, QString::fromUtf8(caso.esperado)) << caso.sql;
        EXPECT_EQ(r.Nomes, caso.nomes) << caso.sql;
    }
}

TEST(ParametrosNomeados, TextoOuComentarioSemFimEErro)
{
    // One unclosed opening of each kind: a single-quoted literal, a double-quoted identifier, a
    // block comment, and a q'{ literal whose }' never comes.
    for (const char* sql : {"select 'abc from T", "select \"abc from T", "select /* x from T", "select q'{x' from T"})
        EXPECT_THROW(TraduzirParametros(QString::fromUtf8(sql)), EBancoDados) << sql;
}
