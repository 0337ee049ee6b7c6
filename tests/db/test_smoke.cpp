/*
 * Creates the default test database in a temporary folder, inserts one user and reads it back as a
 * single pipe-joined row, with the accented name intact.
 */
#include "db/consulta.h"
#include "support/bancoteste.h"
#include <gtest/gtest.h>
using namespace quorvat;
TEST(Smoke, CriaEConsulta)
{
    teste::TPastaTemp pasta;
    teste::TBancoTeste banco(pasta);
    banco.Executar(QStringLiteral("INSERT INTO USUARIOS VALUES (1, '12345678000199', 'Padaria Pão Quente')"));
    EXPECT_EQ(banco.Linhas(QStringLiteral("SELECT CNPJ, NOMEUSUARIO FROM USUARIOS")),
              QStringList{QStringLiteral("12345678000199|Padaria Pão Quente")});
}
