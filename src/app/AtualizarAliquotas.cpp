#include "app/FrmPrincipal.h"

#include "atualizacao/comandosatualizacao.h"
#include "atualizacao/esperabloqueio.h"
#include "atualizacao/produtosmovidos.h"
#include "app/painelatualizacao.h"

#include "platform/erro.h"
#include "platform/gravacao.h"
#include "common/funcoes.h"
#include "common/instalacoes.h"
#include "atualizacao/sincronizacao.h"
#include "common/ui/dialogos.h"
#include "common/ui/painelstatus.h"
#include "config/FrmConfiguracao.h"
#include "db/erros.h"
#include "atualizacao/desfazer/capturadesfazer.h"
#include "atualizacao/desfechotransacao.h"
#include "notice/runlog.h"
#include "platform/regional.h"
#include "platform/relogio.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <exception>
#include <map>
#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace quorvat;

namespace {

const QString Atencao = QStringLiteral("Atenção!");

const QString PerguntaContinuar = QStringLiteral("Deseja continuar com a atualização?");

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

bool Confirmado(const QString& pergunta)
{
    PedidoCaixa pedido;
    pedido.Texto = pergunta;
    pedido.Titulo = QStringLiteral("Atenção");
    pedido.Icone = QMessageBox::Question;
    pedido.Botoes = QMessageBox::Yes | QMessageBox::No;
    pedido.Padrao = QMessageBox::No;
    pedido.NoTopo = true;
    return Dialogos().Caixa(pedido) == QMessageBox::Yes;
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

QString MensagemDoErro(const std::exception_ptr& erro)
{
    try {
        std::rethrow_exception(erro);
    } catch (const db::EBancoDados& e) {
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

void TFrmPrincipal::AtualizarAliquotas()
{
    // Whatever way the run ends, the status band goes away.
    struct RemoverPainel {
        TFrmPrincipal* Janela;
        ~RemoverPainel()
        {
            try {
                ExibirPainelStatus(QString(), *Janela, 0, LarguraStatus, AlturaStatus, CorFimExecucao, FonteStatus, 16);
            } catch (...) {
                // Removing a band cannot fail in a way worth reporting, and
                // nothing may leave a destructor.
            }
        }
    } removerPainel{this};

    Query.DefinirSQL(SelecaoProdutos);
    Query.Abrir();
    if (Query.TotalRegistros() < 1) {
        Mensagem(QStringLiteral("Não existe produto para atualização!"), Atencao);
        return;
    }

    frxReport1.ShowReport(true);

    // Every run leaves the way back in an undo file; rows of a table without
    // primary key cannot be named in it, and the user hears so before
    // deciding.
    TCapturaDesfazer captura(SQLConnection1);
    if (const QStringList semChave = captura.LerChaves(); !semChave.isEmpty())
        Mensagem(QStringLiteral("A tabela %1 não tem chave primária: as alterações feitas nela não poderão ser "
                                "desfeitas pelo arquivo de desfazer que esta atualização grava.")
                     .arg(semChave.join(QStringLiteral(", "))),
                 Atencao);
    // What the rows hold now is read while nothing is held, so that the
    // update reads again only what changes before it holds the rows.
    captura.LerAntesDaConfirmacao(AlcanceAtualizacao);

    if (!Confirmado(PerguntaConfirmacao(Agora().date())))
        return;

    IniciarTransacao(SQLConnection1);
    int movidos = 0;
    QString arquivoDesfazer;
    qint64 transacao = 0;
    std::optional<QString> erroConfirmacao;
    try {
        ExibirPainelStatus(QStringLiteral("Atualizando o cadastro de produtos..."), *this, 0, LarguraStatus,
                           AlturaStatus, clBtnFace, FonteStatus, 12);
        TEsperaBloqueio espera(EsperaBloqueio, [this](bool esperando) {
            ExibirPainelStatus(esperando ? QStringLiteral("Aguardando a liberação de produtos em uso nos terminais...")
                                         : QStringLiteral("Atualizando o cadastro de produtos..."),
                               *this, 0, LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 12);
        });
        const QStringList antesDosMovidos = ComandosProdutos.mid(0, ComandosProdutosAntesDosMovidos);
        if (!AtualizarDeUmaVez(SQLConnection1, antesDosMovidos, ComandosOutrasTabelas)) {
            AtualizarProdutos(antesDosMovidos, espera);
            for (const QString& comando : ComandosOutrasTabelas)
                espera.Executar([&] {
                    db::TConsulta outras(SQLConnection1);
                    outras.DefinirSQL(comando);
                    outras.Executar();
                });
        }
        // The markers go with the data: the terminals take up exactly the
        // products this transaction changed, and only if it commits.
        const QStringList ids = IdsMovidos();
        // The rows moved so far are held by this transaction: what they
        // were is read for the undo file while the markers are written. The
        // last statement may change products it does not hold yet.
        captura.LerAnteriores(AlcanceAtualizacao, {{QStringLiteral("PRODUTOS"), ids}});
        GerarSincronizacao(ids);
        AtualizarProdutos(ComandosProdutos.mid(ComandosProdutosAntesDosMovidos), espera);
        // Products whose reduction alone that statement changed reach the
        // terminals too, and are counted.
        const QStringList todos = IdsMovidos();
        const QSet<QString> marcados(ids.begin(), ids.end());
        QStringList novos;
        for (const QString& id : todos)
            if (!marcados.contains(id))
                novos.append(id);
        GravarMarcadores(SQLConnection1, novos, LerTerminais(Caminho()), [&](int feitos, int total) {
            ExibirPainelStatus(QStringLiteral("Gerando sincronização de produtos... [%1/%2]")
                                   .arg(ids.size() + feitos)
                                   .arg(ids.size() + total),
                               *this, 0, LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 10);
        });
        movidos = todos.size();
        // The way back is on disk before the change is committed, with the
        // number of the transaction that wrote it.
        transacao = TransacaoAtual(SQLConnection1);
        arquivoDesfazer = GravarDesfazer(captura.Resultado(), movidos, transacao);
        try {
            SQLConnection1.Confirmar();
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
        const QString mensagem = MensagemDoErro(std::current_exception());
        std::exception_ptr falhaAoDesfazer;
        try {
            Desfazer(SQLConnection1);
        } catch (...) {
            falhaAoDesfazer = std::current_exception();
        }
        Mensagem(mensagem, Atencao);
        if (falhaAoDesfazer)
            std::rethrow_exception(falhaAoDesfazer);
        throw EAbortoSilencioso();
    }

    if (erroConfirmacao && !ConfirmacaoResolvida(transacao, arquivoDesfazer, *erroConfirmacao))
        throw EAbortoSilencioso();

    // The update is done and committed: what follows reports it, and none of
    // its own failures may make the update look failed.
    try {
        // Whether the vendor acknowledged changes nothing here (a failure
        // is written to the run log).
        TFrmConfiguracao::EnviarConfirmacao(Empresa.CpfCnpj);
    } catch (const Erro& e) {
        Mensagem(QStringLiteral("A atualização foi concluída, mas a falha ao avisar o fornecedor não pôde ser "
                                "registrada no log: %1")
                     .arg(e.Mensagem()),
                 Atencao);
    }

    GravarAuditoria(QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat")
                        .arg(NumeroAgrupado(movidos, 0)));

    Mensagem(QStringLiteral("Concluído com sucesso."), Atencao);
}

bool TFrmPrincipal::ConfirmacaoResolvida(qint64 transacao, const QString& arquivoDesfazer, const QString& erro)
{
    // The dead attachment goes; the audit row, if the run committed, is
    // written through a new one.
    try {
        SQLConnection1.Desconectar();
    } catch (const Erro&) {
        // Dropped all the same.
    }
    ExibirPainelStatus(QStringLiteral("Verificando se a atualização foi confirmada..."), *this, 0, LarguraStatus,
                       AlturaStatus, clBtnFace, FonteStatus, 12);
    QStringList tabelas;
    for (const TabelaAlterada& t : TabelasAlteradas())
        tabelas.append(t.Nome);
    tabelas << QStringLiteral("SINCPROD") << QStringLiteral("SINCPRODTERM");
    const DesfechoTransacao desfecho =
        ConsultarDesfecho(SQLConnection1.Parametros(), transacao, tabelas, std::chrono::seconds(30));
    switch (desfecho.Resultado) {
    case Desfecho::Confirmada: return true;
    case Desfecho::Desfeita:
        QFile::remove(arquivoDesfazer);
        Mensagem(QStringLiteral("A conexão com o banco de dados caiu enquanto a atualização era confirmada (%1). O "
                                "banco foi consultado de novo: a atualização não foi confirmada pelo servidor e nada "
                                "foi alterado.")
                     .arg(Aparar(erro)),
                 Atencao);
        return false;
    case Desfecho::Desconhecido: break;
    }
    Mensagem(QStringLiteral("A conexão com o banco de dados caiu enquanto a atualização era confirmada (%1), e não foi "
                            "possível saber se o servidor a confirmou: %2.\r\rO arquivo para desfazê-la foi mantido "
                            "em \"%3\".\r\rQuando o banco voltar a responder, confira as alíquotas dos produtos: se "
                            "estiverem em 20,5%, a atualização foi feita (sem a linha de auditoria) e pode ser "
                            "desfeita com quorvat-desfazer e esse arquivo; se não estiverem, nada foi alterado e o "
                            "arquivo pode ser apagado.")
                 .arg(Aparar(erro), Aparar(desfecho.Motivo), arquivoDesfazer),
             Atencao);
    return false;
}

QString TFrmPrincipal::GravarDesfazer(std::vector<TabelaDesfazer> tabelas, int produtos, qint64 transacao)
{
    ArquivoDesfazer arquivo;
    arquivo.Banco = SQLConnection1.Banco();
    arquivo.Instalacao = Caminho();
    arquivo.Documento = Empresa.CpfCnpj;
    arquivo.Empresa = Empresa.Razao;
    arquivo.DataHora = Agora();
    arquivo.Transacao = transacao;
    arquivo.Produtos = produtos;
    arquivo.Tabelas = std::move(tabelas);
    QString caminho;
    try {
        caminho = ReservarNome(PastaLog(), NomeArquivoDesfazer(Empresa.CpfCnpj, arquivo.DataHora));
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

void TFrmPrincipal::AtualizarProdutos(const QStringList& comandos, TEsperaBloqueio& espera)
{
    // One prepared statement per statement and shape of range.
    std::map<QString, std::unique_ptr<db::TConsulta>> preparadas;
    auto preparada = [&](const QString& sql) -> db::TConsulta& {
        std::unique_ptr<db::TConsulta>& q = preparadas[sql];
        if (!q) {
            q = std::make_unique<db::TConsulta>(SQLConnection1);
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
        db::TConsulta chaves(SQLConnection1);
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

QStringList TFrmPrincipal::IdsMovidos() { return LerProdutosMovidos(SQLConnection1); }
