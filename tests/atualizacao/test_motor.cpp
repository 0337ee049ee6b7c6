// The rate update run driven without windows: what it changes, what it
// tells its interlocutor and in which order, and what it leaves when it
// stops early or fails.

#include "atualizacao/desfazer/desfazer.h"
#include "support/motorteste.h"

#include <gtest/gtest.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QString Continuar = QStringLiteral("Deseja continuar com a atualização?");

QString Contar(const TAmbienteMotor& amb, const char* sql) { return amb.Banco().Valor(QString::fromUtf8(sql)); }

} // namespace

// A full successful run against the LojaMotor data. It checks the data it changes, the order of
// what the user is told, the audit row and the undo file written from the committed transaction.
TEST(Motor, AtualizaMarcaGravaODesfazerEAAuditoria)
{
    TAmbienteMotor amb;
    amb.Banco().Executar(LojaMotor);
    // The two PATHDSX entries give two terminals. This is why the three products leave six rows in
    // SINCPRODTERM below.
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV\\T1"), QStringLiteral("PATHDSX2=C:\\TEV\\T2")});
    QStringList naPrevia;
    // The preview callback walks the selection while the preview is shown. It records which
    // products the run is about to touch, expected as P1, P2 and P3 in that order.
    amb.Interlocutor.AoPrevia = [&] {
        for (amb.Selecao->Primeiro(); !amb.Selecao->Fim(); amb.Selecao->Proximo())
            naPrevia.append(amb.Selecao->CampoTexto(QStringLiteral("IDPRODUTO")));
    };

    // No answers are queued here, and the run still goes ahead to the end.
    const TFimMotor fim = amb.Atualizar();

    ASSERT_TRUE(fim.Movidos) << fim.Erro.toStdString();
    EXPECT_EQ(*fim.Movidos, 3);
    EXPECT_EQ(naPrevia, (QStringList{"P1", "P2", "P3"}));
    // The order is part of the contract: preview, then the question, then the progress text, then
    // the synchronisation text carrying the count 3/3.
    EXPECT_EQ(amb.Interlocutor.Eventos,
              (QStringList{"previa", "pergunta: " + Continuar, "andamento: Atualizando o cadastro de produtos...",
                           "sincronizacao: Gerando sincronização de produtos... [3/3]"}));
    // The last progress pair reported is done 3 of total 3.
    EXPECT_EQ(amb.Interlocutor.UltimaContagem, std::make_pair(3, 3));
    // Depth 0 means the run's transaction was closed and left nothing open.
    EXPECT_EQ(amb.Conexao->ProfundidadeTransacao(), 0);

    // No product keeps 18 or 19 in either the rate or the burden column.
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO IN (18, 19) OR CARGATRIBPRO IN (18, 19)"),
              "0");
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM SUBGRUPOS WHERE ALIQUOTASUBGRU = 20.5 AND CARGATRIBSUBGRU = 20.5"),
              "1");
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM SINCPROD"), "3");
    // Six marker rows come from 3 products times the 2 terminals written to the ini above.
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM SINCPRODTERM"), "6");
    // Through the environment's Atualizar the audit row is written. CaminhoDoDesfazerDaExecucao
    // shows that the engine's own run does not write it.
    EXPECT_EQ(Contar(amb, "SELECT HISTORICO FROM AUDITORIA"),
              "Atualizado a alíquota de 3 produtos utilizando o programa Quorvat");

    // The way back: named after the company, written by the committed
    // transaction, holding the three products as they were.
    const QStringList arquivos = amb.ArquivosDesfazer();
    ASSERT_EQ(arquivos.size(), 1);
    const std::unique_ptr<TMotorAtualizacao> motor = amb.Motor();
    // A file that cannot be read reaches LerDesfazer as empty bytes, so the checks below fail
    // instead of crashing.
    const ArquivoDesfazer arquivo =
        LerDesfazer(LerBytesArquivo(amb.PastaDesfazer + arquivos[0]).value_or(QByteArray()));
    EXPECT_EQ(arquivo.Documento, CnpjMotor);
    EXPECT_EQ(arquivo.Empresa, "Loja de Teste Ltda");
    EXPECT_EQ(arquivo.Instalacao, amb.Instalacao);
    EXPECT_EQ(arquivo.Banco, amb.StringBanco());
    EXPECT_EQ(arquivo.Produtos, 3);
    // All three product rows carry the record version of the transaction named in the file. This
    // ties the file to the writes it describes.
    EXPECT_EQ(Contar(amb, qPrintable(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE RDB$RECORD_VERSION = %1")
                                         .arg(arquivo.Transacao))),
              "3");
    // The PRODUTOS table is found by name, so the test does not depend on where it sits in the
    // file.
    const auto produtos = std::find_if(arquivo.Tabelas.begin(), arquivo.Tabelas.end(),
                                       [](const TabelaDesfazer& t) { return t.Nome == QStringLiteral("PRODUTOS"); });
    ASSERT_NE(produtos, arquivo.Tabelas.end());
    ASSERT_EQ(produtos->Linhas.size(), size_t(3));
    // Rows are in file order P1, P2, P3, so index 1 is P2.
    EXPECT_EQ(produtos->Linhas[1].Chave, QStringList{"P2"});
    // P2's first "before" value, its rate, was 19 before the run.
    EXPECT_EQ(produtos->Linhas[1].Antes.value(0).toDouble(), 19.0);
}

// The run reports where it left its undo file.
TEST(Motor, CaminhoDoDesfazerDaExecucao)
{
    TAmbienteMotor amb;
    amb.Banco().Executar(LojaMotor);
    const std::unique_ptr<TMotorAtualizacao> motor = amb.Motor();
    // Driving the engine directly returns the moved count, 3.
    EXPECT_EQ(motor->AtualizarAliquotas(), std::optional<int>(3));
    ASSERT_EQ(amb.ArquivosDesfazer().size(), 1);
    EXPECT_EQ(motor->CaminhoDesfazer(), amb.PastaDesfazer + amb.ArquivosDesfazer()[0]);
    // The audit row is the caller's next step, not part of the run.
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM AUDITORIA"), "0");
}

// Runs that end before the transaction: nothing changes, no file is left,
// and the user heard exactly this.
struct CasoSemAlteracao {
    // The name is used as the gtest suffix by the instantiation's name generator.
    const char* Nome;
    // SQL run against the empty test database before the run.
    QStringList Dados;
    // Answers handed to the interlocutor's questions, in order.
    std::deque<bool> Respostas;
    // The date the run sees as today. It picks the wording of the question.
    QDate Hoje;
    // The exact sequence of events the user must hear.
    QStringList Eventos;
};

class MotorSemAlteracao : public testing::TestWithParam<CasoSemAlteracao> { };

TEST_P(MotorSemAlteracao, NadaMudaENenhumArquivoFica)
{
    const CasoSemAlteracao& caso = GetParam();
    TAmbienteMotor amb;
    amb.Banco().Executar(caso.Dados);
    // Only the date changes between cases. The time is fixed so that only the date can vary the
    // outcome.
    amb.DefinirHoje(QDateTime(caso.Hoje, QTime(9, 5, 3)));
    amb.Interlocutor.Respostas = caso.Respostas;
    // A snapshot of the whole database content, compared after the run to prove nothing changed.
    const QStringList antes = amb.Conteudo();

    const TFimMotor fim = amb.Atualizar();

    // An early stop is neither a move, an abort nor an error: all three stay empty.
    EXPECT_FALSE(fim.Movidos);
    EXPECT_FALSE(fim.Abortada);
    EXPECT_EQ(fim.Erro, QString());
    EXPECT_EQ(amb.Interlocutor.Eventos, caso.Eventos);
    EXPECT_EQ(amb.Conteudo(), antes);
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM AUDITORIA"), "0");
    EXPECT_EQ(amb.ArquivosDesfazer(), QStringList());
    EXPECT_EQ(amb.Conexao->ProfundidadeTransacao(), 0);
}

// The question asked before the law's date. PerguntaMudaNoDia6 pins the dates it applies to.
const QString Aviso0602 = QStringLiteral(
    "\u201CA exigência da nova alíquota entrará em vigor a partir do dia 07/02/2024, caso realize essa alteração "
    "agora, você poderá começar a pagar impostos com base na nova alíquota.\"\r\rDeseja continuar com a "
    "atualização?");

// SemProduto holds only P9 with rate 12, which the run does not select. The user hears only the
// warning: no preview and no question, so the queued yes is never used.
INSTANTIATE_TEST_SUITE_P(
    Casos, MotorSemAlteracao,
    testing::Values(
        CasoSemAlteracao{"SemProduto",
                         {QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                         "CARGATRIBPRO) VALUES ('P9', 'Z', 12, 0, 12)")},
                         {true},
                         QDate(2024, 2, 7),
                         {QStringLiteral("aviso: Não existe produto para atualização!")}},
        CasoSemAlteracao{"UsuarioDizNao", LojaMotor, {false}, QDate(2024, 2, 7), {"previa", "pergunta: " + Continuar}},
        // Before the law's date the question warns of the taxes due.
        CasoSemAlteracao{"UsuarioDizNaoAntesDaVigencia",
                         LojaMotor,
                         {false},
                         QDate(2024, 2, 5),
                         {"previa", "pergunta: " + Aviso0602}}),
    [](const testing::TestParamInfo<CasoSemAlteracao>& info) { return std::string(info.param.Nome); });

// The day the warning stops.
TEST(Motor, PerguntaMudaNoDia6)
{
    EXPECT_EQ(PerguntaConfirmacao(QDate(2024, 2, 5)), Aviso0602);
    // The switch happens on 2024-02-06, and every later date, such as 2025-01-01, keeps the plain
    // question.
    EXPECT_EQ(PerguntaConfirmacao(QDate(2024, 2, 6)), Continuar);
    EXPECT_EQ(PerguntaConfirmacao(QDate(2025, 1, 1)), Continuar);
}

// A table without a primary key cannot be named in the undo file: the user
// hears it before the question.
TEST(Motor, TabelaSemChaveAvisadaAntesDaPergunta)
{
    TAmbienteMotor amb;
    // TRIBUTACAOESPECIAL is rebuilt without a primary key before the shop data is loaded into it.
    amb.Banco().Executar({QStringLiteral("DROP TABLE TRIBUTACAOESPECIAL"),
                          QStringLiteral("CREATE TABLE TRIBUTACAOESPECIAL (IDTRIBUTACAO INTEGER, DESCRICAO "
                                         "VARCHAR(40), ALIQUOTA NUMERIC(15,4))")});
    amb.Banco().Executar(LojaMotor);
    // Answering no stops right after the question, so exactly three events are expected.
    amb.Interlocutor.Respostas = {false};

    amb.Atualizar();

    ASSERT_EQ(amb.Interlocutor.Eventos.size(), 3);
    EXPECT_EQ(amb.Interlocutor.Eventos[0], "previa");
    EXPECT_EQ(amb.Interlocutor.Eventos[1],
              "aviso: A tabela TRIBUTACAOESPECIAL não tem chave primária: as alterações feitas nela não poderão ser "
              "desfeitas pelo arquivo de desfazer que esta atualização grava.");
    EXPECT_TRUE(amb.Interlocutor.Eventos[2].startsWith("pergunta: "));
}

// A failure inside the transaction: everything is rolled back before the
// user reads why, no undo file stays, and the run ends silently.
struct CasoFalha {
    const char* Nome;
    QStringList Preparo;
    // When set, the test replaces PastaDesfazer with a path under a plain file.
    bool PastaBloqueada; // the undo file's folder cannot be created
    QString Trecho;      // part of the message
};

class MotorFalha : public testing::TestWithParam<CasoFalha> { };

TEST_P(MotorFalha, DesfazTudoAntesDeAvisar)
{
    const CasoFalha& caso = GetParam();
    TAmbienteMotor amb;
    amb.Banco().Executar(LojaMotor);
    // The case's preparation runs after the shop data, so triggers and drops act on real rows.
    amb.Banco().Executar(caso.Preparo);
    // One terminal only.
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    if (caso.PastaBloqueada) {
        // A file stands where the folder would be made.
        GravarLinhasArquivo(amb.Pasta().Arquivo(QStringLiteral("ocupado")), {QStringLiteral("x")});
        amb.PastaDesfazer = amb.Pasta().Arquivo(QStringLiteral("ocupado")) + QStringLiteral("/sub/");
    }
    // SINCPROD is compared too, so markers written before the failure must also be gone.
    const QStringList tabelas = TAmbienteMotor::TabelasAlteradas() << QStringLiteral("SINCPROD");
    const QStringList antes = amb.Conteudo(tabelas);
    QList<int> transacaoAoAvisar;
    // Each warning records the transaction depth at that moment. The expected {0} means the
    // rollback happened before the single warning was shown.
    amb.Interlocutor.AoAviso = [&](const QString&) { transacaoAoAvisar << amb.Conexao->ProfundidadeTransacao(); };

    const TFimMotor fim = amb.Atualizar();

    // Abortada separates a failure inside the transaction from the early endings of
    // MotorSemAlteracao.
    EXPECT_TRUE(fim.Abortada) << fim.Erro.toStdString();
    EXPECT_FALSE(fim.Movidos);
    ASSERT_EQ(amb.Interlocutor.Avisos.size(), 1);
    EXPECT_TRUE(amb.Interlocutor.Avisos[0].contains(caso.Trecho)) << amb.Interlocutor.Avisos[0].toStdString();
    EXPECT_EQ(transacaoAoAvisar, QList<int>{0});
    // The warning is the last event: nothing is reported after the rollback.
    EXPECT_EQ(amb.Interlocutor.Eventos.last(), "aviso: " + amb.Interlocutor.Avisos[0]);
    EXPECT_EQ(amb.Conteudo(tabelas), antes);
    EXPECT_EQ(amb.ArquivosDesfazer(), QStringList());
    // After the rollback the connection is back in autocommit.
    EXPECT_TRUE(amb.Conexao->AutoCommit());
}

// Comando5Recusado blocks only the subgroup rate, after its burden already moved.
// MarcadoresSemTabela makes the marker inserts fail. ConfirmacaoRecusada fails at commit itself.
// DesfazerSemPasta fails on the undo file's folder.
INSTANTIATE_TEST_SUITE_P(
    Casos, MotorFalha,
    testing::Values(
        // Statement 4 moves the subgroup's burden; statement 5, its rate, is refused.
        CasoFalha{"Comando5Recusado",
                  {QStringLiteral("CREATE EXCEPTION E_BLOQUEIO 'aliquota do subgrupo bloqueada'"),
                   QStringLiteral("CREATE TRIGGER T_BLOQUEIO FOR SUBGRUPOS BEFORE UPDATE AS BEGIN IF "
                                  "(NEW.ALIQUOTASUBGRU IS DISTINCT FROM OLD.ALIQUOTASUBGRU) THEN EXCEPTION "
                                  "E_BLOQUEIO; END")},
                  false,
                  QStringLiteral("aliquota do subgrupo bloqueada")},
        CasoFalha{"MarcadoresSemTabela", {QStringLiteral("DROP TABLE SINCPRODTERM")}, false, "SINCPRODTERM"},
        CasoFalha{"ConfirmacaoRecusada",
                  {QStringLiteral("CREATE EXCEPTION E_FIM 'confirmacao recusada'"),
                   QStringLiteral("CREATE TRIGGER T_FIM ON TRANSACTION COMMIT AS BEGIN IF (EXISTS(SELECT 1 FROM "
                                  "SUBGRUPOS WHERE ALIQUOTASUBGRU = 20.5)) THEN EXCEPTION E_FIM; END")},
                  false,
                  QStringLiteral("confirmacao recusada")},
        CasoFalha{"DesfazerSemPasta",
                  {},
                  true,
                  QStringLiteral("O arquivo para desfazer a atualização não pôde ser gravado, por isso nada foi "
                                 "alterado.")}),
    [](const testing::TestParamInfo<CasoFalha>& info) { return std::string(info.param.Nome); });

// An error before the transaction (the selection itself) goes to the
// caller as it is, and changes nothing.
TEST(Motor, ErroNaSelecaoVaiAoChamador)
{
    TAmbienteMotor amb;
    amb.Banco().Executar(LojaMotor);
    // Without REDUCAOPRO the selection query fails before any transaction starts.
    amb.Banco().Executar(QStringLiteral("ALTER TABLE PRODUTOS DROP REDUCAOPRO"));

    const TFimMotor fim = amb.Atualizar();

    // Not aborted. The error names the column and no event is heard, so the failure came before
    // the preview.
    EXPECT_FALSE(fim.Abortada);
    EXPECT_TRUE(fim.Erro.contains("REDUCAOPRO")) << fim.Erro.toStdString();
    EXPECT_EQ(amb.Interlocutor.Eventos, QStringList());
    EXPECT_EQ(amb.ArquivosDesfazer(), QStringList());
}

// After a failed run the same engine's connection does the whole job once
// the cause is gone.
TEST(Motor, NovaTentativaDepoisDaFalha)
{
    TAmbienteMotor amb;
    amb.Banco().Executar(LojaMotor);
    amb.Banco().Executar(QStringLiteral("DROP TABLE SINCPRODTERM"));
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    // The first attempt aborts because the marker table is missing.
    ASSERT_TRUE(amb.Atualizar().Abortada);

    // SINCPRODTERM comes back with its key over ID, TERMINAL and ACAO.
    amb.Banco().Executar(QStringLiteral("CREATE TABLE SINCPRODTERM (ID VARCHAR(25) NOT NULL, TERMINAL INTEGER NOT "
                                        "NULL, ACAO INTEGER NOT NULL, DATAHORA TIMESTAMP, PRIMARY KEY (ID, TERMINAL, "
                                        "ACAO))"));
    amb.Interlocutor.Respostas = {true};
    const TFimMotor fim = amb.Atualizar();
    ASSERT_TRUE(fim.Movidos) << fim.Erro.toStdString();
    EXPECT_EQ(*fim.Movidos, 3);
    // Three rows: 3 products times the single terminal in the ini.
    EXPECT_EQ(Contar(amb, "SELECT COUNT(*) FROM SINCPRODTERM"), "3");
    // Only one undo file exists, because the aborted attempt left none.
    EXPECT_EQ(amb.ArquivosDesfazer().size(), 1);
}
