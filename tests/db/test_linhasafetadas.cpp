/*
 * Runs the shared affected-rows cases on the embedded test database.
 */
#include "casoslinhasafetadas.h"

using namespace quorvat::teste;

TEST(LinhasAfetadas, ContagemCertaQuandoPedida)
{
    VerificarLinhasAfetadas([](const TPastaTemp& pasta) { return std::make_unique<TBancoTeste>(pasta); });
}
