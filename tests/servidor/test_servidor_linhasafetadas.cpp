// Needs the Firebird test server on 127.0.0.1 (scripts/fb-server).
#include "../db/casoslinhasafetadas.h"

using namespace quorvat::teste;

TEST(Servidor, LinhasAfetadasCertasQuandoPedidas)
{
    VerificarLinhasAfetadas([](const TPastaTemp& pasta) {
        return std::make_unique<TBancoTeste>(pasta, QStringLiteral("h.fdb"), QStringLiteral("WIN1252"), true);
    });
}
