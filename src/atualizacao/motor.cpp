#include "atualizacao/motor.h"

#include "atualizacao/comandosatualizacao.h"
#include "atualizacao/desfazer/capturadesfazer.h"
#include "atualizacao/desfechotransacao.h"
#include "atualizacao/sincronizacao.h"
#include "common/funcoes.h"
#include "db/erros.h"
#include "platform/erro.h"
#include "platform/gravacao.h"
#include "platform/regional.h"
#include "platform/relogio.h"

#include <QFile>
#include <exception>
#include <future>
#include <map>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvat {

namespace {

const QString PerguntaContinuar = QStringLiteral("Deseja continuar com a atualização?");

QString TextoSincronizacao(qsizetype feitos, qsizetype total)
{
    return QStringLiteral("Gerando sincronização de produtos... [%1/%2]").arg(feitos).arg(total);
}

void IniciarTransacao(db::TConexao& conexao)
{
    // The transaction needs the attachment; the selection made it, but the
    // connection may have been closed since.
    if (!conexao.Conectado())
        conexao.Conectar();
    conexao.IniciarTransacao();
}

void Desfazer(db::TConexao& conexao)
{
    // A refused commit has already ended the explicit transaction (and
    // dropped its work); reopening it lets the rollback that follows every
    // failure find a transaction instead of failing on auto-commit.
    if (conexao.ProfundidadeTransacao() == 0)
        conexao.IniciarTransacao();
    conexao.Desfazer();
}

// The undo file being written for a run that failed before its commit:
// waited for, and removed once written (its own failure says nothing more).
void DescartarDesfazer(std::future<QString>& gravacao)
{
    if (!gravacao.valid())
        return;
    try {
        QFile::remove(gravacao.get());
    } catch (...) {
        // Nothing was left on disk.
    }
}

qint64 TransacaoAtual(db::TConexao& conexao)
{
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral("SELECT CURRENT_TRANSACTION AS T FROM RDB$DATABASE"));
    consulta.Abrir();
    return consulta.CampoInteiro(QStringLiteral("T"));
}

// A path in `pasta` that no file had, taken by creating it empty (and
// exclusively, so two runs in the same second never share it): the undo
// file is then written over this one of its own.
QString ReservarNome(const QString& pasta, const QString& nome)
{
    CriarPastaPrivada(pasta);
    const QString base = nome.chopped(4); // ".csv"
    for (int n = 1; n <= 1000; ++n) {
        QString caminho = pasta + (n == 1 ? nome : QStringLiteral("%1-%2.csv").arg(base).arg(n));
        const int fd =
            ::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return caminho;
        }
        if (errno != EEXIST)
            throw EArquivo(QStringLiteral("Não foi possível criar \"%1\": %2")
                               .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw EArquivo(QStringLiteral("Não há nome livre para o arquivo de desfazer em \"%1\".").arg(pasta));
}

bool ConexaoPerdida(const std::exception_ptr& erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const db::EBancoDados& e) {
        return e.ConexaoPerdida();
    } catch (...) {
        return false;
    }
}

QString MensagemDoErro(const std::exception_ptr& erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const db::EBancoDados& e) {
        if (e.ConexaoPerdida())
            // Before the commit nothing is lost: a transaction whose
            // attachment is gone can never commit, and the server undoes it.
            return QStringLiteral(
                       "A conexão com o banco de dados caiu durante a atualização, antes de ela ser "
                       "confirmada. O servidor desfaz o que não foi confirmado: nada foi alterado. Verifique "
                       "a rede e o servidor e tente novamente.\n\nMensagem do servidor: %1")
                .arg(e.Mensagem());
        if (!e.ConflitoDeBloqueio())
            return e.Mensagem();
        // The server's words mean nothing to a shop owner: the cause and
        // what to do come first, the server's text after them for support.
        return QStringLiteral("Outros usuários estavam alterando produtos (vendas nos terminais) e a atualização não "
                              "pôde terminar. Nada foi alterado. Tente novamente em um momento de menor movimento.\n\n"
                              "Mensagem do servidor: %1")
            .arg(e.Mensagem());
    } catch (const Erro& e) {
        return e.Mensagem();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

} // namespace

// Before the new rate is in force the user is warned that taxes may be due
// at the new rate from now on. The cutoff is a fixed day, whatever the
// regional date format.
QString PerguntaConfirmacao(const QDate& hoje)
{
    const QDate corte(2024, 2, 6);
    if (hoje >= corte)
        return PerguntaContinuar;
    return QStringLiteral("\u201C") // left double quotation mark
           + QStringLiteral("A exigência da nova alíquota entrará em vigor a partir do dia 07/02/2024, caso "
                            "realize essa alteração agora, você poderá começar a pagar impostos com base na "
                            "nova alíquota.") +
           QStringLiteral("\"\r\r") + PerguntaContinuar;
}

TMotorAtualizacao::TMotorAtualizacao(db::TConexao& conexao, db::TConsulta& selecao, TInterlocutor& interlocutor)
    : FConexao(conexao)
    , FSelecao(selecao)
    , FInterlocutor(interlocutor)
{
}

std::optional<int> TMotorAtualizacao::AtualizarAliquotas()
{
    FSelecao.DefinirSQL(SelecaoProdutos);
    FSelecao.Abrir();
    if (FSelecao.TotalRegistros() < 1) {
        FInterlocutor.Aviso(QStringLiteral("Não existe produto para atualização!"));
        return std::nullopt;
    }

    FInterlocutor.Previa();

    // Every run leaves the way back in an undo file; rows of a table without
    // primary key cannot be named in it, and the user hears so before
    // deciding.
    TCapturaDesfazer captura(FConexao);
    if (const QStringList semChave = captura.LerChaves(); !semChave.isEmpty())
        FInterlocutor.Aviso(QStringLiteral("A tabela %1 não tem chave primária: as alterações feitas nela não poderão "
                                           "ser desfeitas pelo arquivo de desfazer que esta atualização grava.")
                                .arg(semChave.join(QStringLiteral(", "))));
    // What the rows hold now is read while nothing is held, so that the
    // update reads again only what changes before it holds the rows.
    captura.LerAntesDaConfirmacao(AlcanceAtualizacao);
    const bool marcadoresComGatilhos = MarcadoresComGatilhos(FConexao);

    if (!FInterlocutor.Pergunta(PerguntaConfirmacao(Agora().date())))
        return std::nullopt;

    IniciarTransacao(FConexao);
    int movidos = 0;
    QString arquivoDesfazer;
    qint64 transacao = 0;
    std::optional<QString> erroConfirmacao;
    try {
        FInterlocutor.Andamento(QStringLiteral("Atualizando o cadastro de produtos..."));
        TEsperaBloqueio espera(EsperaBloqueio, [this](bool esperando) {
            FInterlocutor.Esperando(esperando);
            FInterlocutor.Andamento(esperando
                                        ? QStringLiteral("Aguardando a liberação de produtos em uso nos terminais...")
                                        : QStringLiteral("Atualizando o cadastro de produtos..."));
        });
        // The whole change in one round trip; statement by statement,
        // waiting out held rows, when a terminal holds one of them.
        if (!AtualizarDeUmaVez(FConexao, ComandosAtualizacao)) {
            AtualizarProdutos(ComandosProdutos.mid(0, ComandosProdutosAntesDasOutras), espera);
            for (const QString& comando : ComandosOutrasTabelas)
                espera.Executar([&] {
                    db::TConsulta outras(FConexao);
                    outras.DefinirSQL(comando);
                    outras.Executar();
                });
            AtualizarProdutos(ComandosProdutos.mid(ComandosProdutosAntesDasOutras), espera);
        }
        // What the transaction wrote, read once: the products it moved (in
        // key order, as the markers take them) and the undo file's new
        // values. What the rows were is read meanwhile by the capture's own
        // connection.
        captura.LerEscritas(AlcanceAtualizacao);
        const QStringList ids = captura.ChavesEscritas(QStringLiteral("PRODUTOS"));
        captura.LerAnteriores(AlcanceAtualizacao, {});
        movidos = static_cast<int>(ids.size());
        // The way back is on disk before the change is committed, with the
        // number of the transaction that wrote it. Unless a trigger may
        // write more as the markers go in, nothing the transaction writes
        // from here on goes in the file, which is then written while the
        // markers are.
        transacao = TransacaoAtual(FConexao);
        std::future<QString> gravacao;
        if (!marcadoresComGatilhos)
            gravacao =
                std::async(std::launch::async, [&] { return GravarDesfazer(captura.Resultado(), movidos, transacao); });
        try {
            // The markers go with the data: the terminals take up exactly
            // the products this transaction changed, and only if it commits.
            GerarSincronizacao(ids);
        } catch (...) {
            DescartarDesfazer(gravacao);
            throw;
        }
        if (gravacao.valid()) {
            arquivoDesfazer = gravacao.get();
        } else {
            captura.LerEscritas(AlcanceAtualizacao);
            arquivoDesfazer = GravarDesfazer(captura.Resultado(), movidos, transacao);
        }
        try {
            FConexao.Confirmar();
        } catch (const db::EBancoDados& e) {
            // A lost connection says nothing about the commit: the server
            // may have carried it out before the answer was lost.
            if (!e.ConexaoPerdida()) {
                QFile::remove(arquivoDesfazer);
                throw;
            }
            erroConfirmacao = e.Mensagem();
        } catch (...) {
            // Without the change its way back would mislead.
            QFile::remove(arquivoDesfazer);
            throw;
        }
    } catch (...) {
        // The rows stay locked against every other user until the rollback:
        // it is done before the message, which may stay up for long, and
        // its own failure is reported after the message.
        const std::exception_ptr erro = std::current_exception();
        const QString mensagem = MensagemDoErro(erro);
        std::exception_ptr falhaAoDesfazer;
        try {
            Desfazer(FConexao);
        } catch (...) {
            falhaAoDesfazer = std::current_exception();
        }
        if (falhaAoDesfazer && ConexaoPerdida(erro)) {
            // The rollback could not reach the server either; the server
            // ends the dead attachment's transaction on its own, and the
            // attachment is dropped so that the next run opens a new one.
            falhaAoDesfazer = nullptr;
            try {
                FConexao.Desconectar();
            } catch (const Erro&) {
                // Dropped all the same.
            }
        }
        FInterlocutor.Aviso(mensagem);
        if (falhaAoDesfazer)
            std::rethrow_exception(falhaAoDesfazer);
        throw EAbortoSilencioso();
    }

    if (erroConfirmacao && !ConfirmacaoResolvida(transacao, arquivoDesfazer, *erroConfirmacao))
        throw EAbortoSilencioso();

    FCaminhoDesfazer = arquivoDesfazer;
    return movidos;
}

void TMotorAtualizacao::GravarAuditoria(int movidos)
{
    quorvat::GravarAuditoria(FConexao,
                             QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat")
                                 .arg(NumeroAgrupado(movidos, 0)));
}

void TMotorAtualizacao::GerarSincronizacao(const QStringList& ids)
{
    GravarMarcadores(FConexao, ids, LerTerminais(Instalacao), [this](int feitos, int total) {
        FInterlocutor.Sincronizacao(TextoSincronizacao(feitos, total), feitos, total);
    });
}

bool TMotorAtualizacao::ConfirmacaoResolvida(qint64 transacao, const QString& arquivoDesfazer, const QString& erro)
{
    // The dead attachment goes; the audit row, if the run committed, is
    // written through a new one.
    try {
        FConexao.Desconectar();
    } catch (const Erro&) {
        // Dropped all the same.
    }
    FInterlocutor.Andamento(QStringLiteral("Verificando se a atualização foi confirmada..."));
    QStringList tabelas;
    for (const TabelaAlterada& t : TabelasAlteradas())
        tabelas.append(t.Nome);
    tabelas << QStringLiteral("SINCPROD") << QStringLiteral("SINCPRODTERM");
    const DesfechoTransacao desfecho =
        ConsultarDesfecho(FConexao.Parametros(), transacao, tabelas, std::chrono::seconds(30));
    switch (desfecho.Resultado) {
    case Desfecho::Confirmada: return true;
    case Desfecho::Desfeita:
        QFile::remove(arquivoDesfazer);
        FInterlocutor.Aviso(QStringLiteral("A conexão com o banco de dados caiu enquanto a atualização era confirmada "
                                           "(%1). O banco foi consultado de novo: a atualização não foi confirmada "
                                           "pelo servidor e nada foi alterado.")
                                .arg(Aparar(erro)));
        return false;
    case Desfecho::Desconhecido: break;
    }
    FInterlocutor.Aviso(
        QStringLiteral("A conexão com o banco de dados caiu enquanto a atualização era confirmada (%1), e "
                       "não foi possível saber se o servidor a confirmou: %2.\r\rO arquivo para "
                       "desfazê-la foi mantido em \"%3\".\r\rQuando o banco voltar a responder, "
                       "confira as alíquotas dos produtos: se estiverem em 20,5%, a atualização foi "
                       "feita (sem a linha de auditoria) e pode ser desfeita com quorvat-desfazer e "
                       "esse arquivo; se não estiverem, nada foi alterado e o arquivo pode ser apagado.")
            .arg(Aparar(erro), Aparar(desfecho.Motivo), arquivoDesfazer));
    return false;
}

QString TMotorAtualizacao::GravarDesfazer(std::vector<TabelaDesfazer> tabelas, int produtos, qint64 transacao)
{
    ArquivoDesfazer arquivo;
    arquivo.Banco = FConexao.Banco();
    arquivo.Instalacao = Instalacao;
    arquivo.Documento = Empresa.CpfCnpj;
    arquivo.Empresa = Empresa.Razao;
    arquivo.DataHora = Agora();
    arquivo.Transacao = transacao;
    arquivo.Produtos = produtos;
    arquivo.Tabelas = std::move(tabelas);
    QString caminho;
    try {
        caminho = ReservarNome(PastaDesfazer, NomeArquivoDesfazer(Empresa.CpfCnpj, arquivo.DataHora));
        try {
            GravarArquivoDuravel(caminho, SerializarDesfazer(arquivo));
        } catch (...) {
            QFile::remove(caminho);
            throw;
        }
    } catch (const Erro& e) {
        throw Erro(QStringLiteral("O arquivo para desfazer a atualização não pôde ser gravado, por isso nada foi "
                                  "alterado. %1")
                       .arg(e.Mensagem()));
    }
    return caminho;
}

void TMotorAtualizacao::AtualizarProdutos(const QStringList& comandos, TEsperaBloqueio& espera)
{
    // One prepared statement per statement and shape of range.
    std::map<QString, std::unique_ptr<db::TConsulta>> preparadas;
    auto preparada = [&](const QString& sql) -> db::TConsulta& {
        std::unique_ptr<db::TConsulta>& q = preparadas[sql];
        if (!q) {
            q = std::make_unique<db::TConsulta>(FConexao);
            q->DefinirSQL(sql);
        }
        return *q;
    };
    auto executar = [&](const QString& sql, const QString& de, const QString& ate) {
        db::TConsulta& q = preparada(sql);
        if (!de.isNull())
            q.ParamTexto(QStringLiteral("DE"), de);
        if (!ate.isNull())
            q.ParamTexto(QStringLiteral("ATE"), ate);
        espera.Executar([&] { q.Executar(); });
    };

    // On a quiet database each statement goes over the whole table at once,
    // the fastest way. Once one meets a product a terminal is selling (the
    // server undoes that statement's work), the products go in batches of
    // key ranges (LoteProdutos): a batch that meets a held row is tried
    // again alone after a pause, and the rows of the batches done stay held,
    // so a busy shop costs a few short pauses, not the whole run. Every
    // statement can run again over rows it already changed without changing
    // them further, so the batches start again from the first statement.
    bool porLotes = false;
    for (const QString& comando : comandos) {
        const QString sql = comando.arg(FaixaProdutos(false, false));
        if (LoteProdutos <= 0) {
            executar(sql, QString(), QString());
            continue;
        }
        try {
            preparada(sql).Executar();
        } catch (const db::EBancoDados& e) {
            if (!e.ConflitoDeBloqueio())
                throw;
            porLotes = true;
            break;
        }
    }
    if (!porLotes)
        return;

    QStringList limites;
    espera.Executar([&] {
        limites.clear();
        db::TConsulta chaves(FConexao);
        chaves.DefinirSQL(ChavesNoAlcance);
        int n = 0;
        for (chaves.Abrir(); !chaves.Fim(); chaves.Proximo())
            if (++n % LoteProdutos == 0)
                limites.append(chaves.CampoTexto(QStringLiteral("IDPRODUTO")));
    });
    for (qsizetype lote = 0; lote <= limites.size(); ++lote) {
        const QString de = lote > 0 ? limites[lote - 1] : QString();
        const QString ate = lote < limites.size() ? limites[lote] : QString();
        const QString faixa = FaixaProdutos(!de.isNull(), !ate.isNull());
        for (const QString& comando : comandos)
            executar(comando.arg(faixa), de, ate);
    }
}

} // namespace quorvat
