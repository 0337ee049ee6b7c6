// The update run when the answer to its commit is lost with the connection
// (a proxy drops it): the engine asks the database again and ends as the
// commit did, without windows. Needs the Firebird test server.

#include "atualizacao/desfazer/desfazer.h"
#include "support/motorteste.h"
#include "support/proxytcp.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

struct CasoConfirmacaoPerdida {
    const char* Nome;
    bool Recusada;     // the server rolls the commit back (a trigger fails at its end)
    bool ServidorSome; // no new connection gets through afterwards
};

class MotorConfirmacaoPerdida : public testing::TestWithParam<CasoConfirmacaoPerdida> { };

} // namespace

TEST_P(MotorConfirmacaoPerdida, TerminaComoOServidorTerminou)
{
    const CasoConfirmacaoPerdida& caso = GetParam();
    TAmbienteMotor amb(true);
    amb.Banco().Executar(LojaMotor);
    // The commit takes a while, so that the answer the proxy drops is its
    // own. A trigger on SINCPROD (it does nothing) makes the run write the
    // undo file once the markers are in, right before the commit.
    amb.Banco().Executar(
        {QStringLiteral("CREATE EXCEPTION E_FIM 'confirmacao recusada'"),
         QStringLiteral("CREATE TRIGGER T_MARCA FOR SINCPROD AFTER INSERT AS BEGIN END"),
         QStringLiteral("CREATE TRIGGER T_LENTO ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
                        "IF (EXISTS(SELECT 1 FROM SUBGRUPOS WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION)) "
                        "THEN BEGIN WHILE (I < 3000000) DO I = I + 1; %1 END END")
             .arg(caso.Recusada ? QStringLiteral("EXCEPTION E_FIM;") : QString())});
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    const QStringList antes = amb.Conteudo();
    TProxyTcp proxy(PortaServidorDeTeste());
    amb.Conexao->DefinirBanco(QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Porta()).arg(amb.Banco().Arquivo()));

    // The undo file is written right before the commit.
    std::atomic<bool> fim{false};
    std::thread vigia([&] {
        while (!fim) {
            if (!amb.ArquivosDesfazer().isEmpty()) {
                proxy.PerderProximaResposta(caso.ServidorSome);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const TFimMotor resultado = amb.Atualizar();
    fim = true;
    vigia.join();
    ASSERT_TRUE(proxy.RespostaPerdida());
    EXPECT_TRUE(amb.Interlocutor.Eventos.contains("andamento: Verificando se a atualização foi confirmada..."))
        << amb.Interlocutor.Eventos.join('\n').toStdString();
    const QString ultimo = amb.Interlocutor.Avisos.isEmpty() ? QString() : amb.Interlocutor.Avisos.last();
    const QStringList arquivos = amb.ArquivosDesfazer();

    if (caso.Recusada) {
        EXPECT_TRUE(resultado.Abortada);
        EXPECT_TRUE(ultimo.contains("não foi confirmada pelo servidor e nada foi alterado")) << ultimo.toStdString();
        EXPECT_EQ(arquivos, QStringList());
        EXPECT_EQ(amb.Conteudo(), antes);
        EXPECT_EQ(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), "0");
        return;
    }
    // The commit went through either way, and its undo file stays.
    EXPECT_NE(amb.Conteudo(), antes);
    ASSERT_EQ(arquivos.size(), 1);
    const ArquivoDesfazer arquivo =
        LerDesfazer(LerBytesArquivo(amb.PastaDesfazer + arquivos[0]).value_or(QByteArray()));
    EXPECT_EQ(amb.Banco().Valor(
                  QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE RDB$RECORD_VERSION = %1").arg(arquivo.Transacao)),
              "3");
    if (caso.ServidorSome) {
        EXPECT_TRUE(resultado.Abortada);
        EXPECT_TRUE(ultimo.contains("não foi possível saber se o servidor a confirmou") &&
                    ultimo.contains(amb.PastaDesfazer + arquivos[0]) && ultimo.contains("quorvat-desfazer"))
            << ultimo.toStdString();
        EXPECT_EQ(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), "0");
        return;
    }
    // Committed: the run reports it as any other, and the audit row follows
    // through a new attachment.
    ASSERT_TRUE(resultado.Movidos) << resultado.Erro.toStdString();
    EXPECT_EQ(*resultado.Movidos, 3);
    EXPECT_EQ(amb.Interlocutor.Avisos, QStringList());
    EXPECT_EQ(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), "1");
}

INSTANTIATE_TEST_SUITE_P(Casos, MotorConfirmacaoPerdida,
                         testing::Values(CasoConfirmacaoPerdida{"Confirmada", false, false},
                                         CasoConfirmacaoPerdida{"Desfeita", true, false},
                                         CasoConfirmacaoPerdida{"ServidorInacessivel", false, true}),
                         [](const testing::TestParamInfo<CasoConfirmacaoPerdida>& info) {
                             return std::string(info.param.Nome);
                         });

// The connection lost in the middle of the run, before the commit: the user
// reads in Portuguese that nothing changed (the server ends a transaction
// whose attachment is gone), the failed rollback adds no second error, and
// the next run works on a new attachment.
TEST(MotorConexaoPerdida, AntesDaConfirmacaoNadaMuda)
{
    TAmbienteMotor amb(true);
    amb.Banco().Executar(LojaMotor);
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    const QStringList antes = amb.Conteudo();
    TProxyTcp proxy(PortaServidorDeTeste());
    amb.Conexao->DefinirBanco(QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Porta()).arg(amb.Banco().Arquivo()));
    amb.Interlocutor.AoAndamento = [&](const QString& texto) {
        if (texto == QStringLiteral("Atualizando o cadastro de produtos..."))
            proxy.PerderProximaResposta();
    };

    const TFimMotor resultado = amb.Atualizar();
    ASSERT_TRUE(proxy.RespostaPerdida());
    EXPECT_TRUE(resultado.Abortada) << resultado.Erro.toStdString();
    ASSERT_EQ(amb.Interlocutor.Avisos.size(), 1) << amb.Interlocutor.Avisos.join('\n').toStdString();
    const QString aviso = amb.Interlocutor.Avisos.last();
    EXPECT_TRUE(aviso.startsWith("A conexão com o banco de dados caiu durante a atualização, antes de ela ser "
                                 "confirmada.") &&
                aviso.contains("nada foi alterado"))
        << aviso.toStdString();
    EXPECT_EQ(amb.Conteudo(), antes);
    EXPECT_EQ(amb.ArquivosDesfazer(), QStringList());

    amb.Interlocutor.AoAndamento = {};
    amb.Interlocutor.Respostas = {true};
    const TFimMotor seguinte = amb.Atualizar();
    ASSERT_TRUE(seguinte.Movidos) << seguinte.Erro.toStdString() << amb.Interlocutor.Eventos.join('\n').toStdString();
    EXPECT_EQ(*seguinte.Movidos, 3);
    EXPECT_EQ(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), "1");
}
