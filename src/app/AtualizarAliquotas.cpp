#include "app/FrmPrincipal.h"

#include "app/comandosatualizacao.h"

#include "common/erro.h"
#include "common/ui/dialogos.h"
#include "common/ui/painelstatus.h"
#include "config/FrmConfiguracao.h"
#include "platform/regional.h"
#include "platform/relogio.h"

#include <QStringList>
#include <exception>

using namespace quorvat;

namespace {

const QString Atencao = QStringLiteral("Atenção!");
const QString FonteStatus = QStringLiteral("Arial Black");
constexpr int LarguraStatus = 764;
constexpr int AlturaStatus = 65;
// The colour the band takes when it is taken away at the end of a run.
constexpr TCor CorFimExecucao = 0x00E7A972; // RGB(114, 169, 231)

const QString PerguntaContinuar = QStringLiteral("Deseja continuar com a atualização?");

// Before the new rate is in force the user is warned that taxes may be due
// at the new rate from now on.
QString PerguntaConfirmacao(const QDate& hoje)
{
    const QDate corte = Regional().toDate(QStringLiteral("06/02/2024"), FormatoDataCurta());
    if (!corte.isValid())
        throw Erro(QStringLiteral("'06/02/2024' não é uma data válida no formato %1.").arg(FormatoDataCurta()));
    if (hoje >= corte)
        return PerguntaContinuar;
    return QStringLiteral("\u201C") // left double quotation mark
           + QStringLiteral("A exigência da nova alíquota entrará em vigor a partir do dia 07/02/2024, caso "
                            "realize essa alteração agora, você poderá começar a pagar impostos com base na "
                            "nova alíquota.")
           + QStringLiteral("\"\r\r") + PerguntaContinuar;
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

QString MensagemDoErro(std::exception_ptr erro)
{
    try {
        std::rethrow_exception(erro);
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
    QStringList produtos;
    // Whatever way the run ends, the status band goes away.
    struct RemoverPainel {
        TFrmPrincipal* Janela;
        ~RemoverPainel()
        {
            try {
                ExibirPainelStatus(QString(), *Janela, 0, LarguraStatus, AlturaStatus, CorFimExecucao,
                                   FonteStatus, 16);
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

    for (Query.Primeiro(); !Query.Fim(); Query.Proximo())
        produtos.append(Query.CampoTexto(QStringLiteral("IDPRODUTO")));

    frxReport1.ShowReport(true);

    if (!Confirmado(PerguntaConfirmacao(Agora().date())))
        return;

    IniciarTransacao(SQLConnection1);
    db::TConsulta atualizacao(SQLConnection1);
    try {
        ExibirPainelStatus(QStringLiteral("Atualizando o cadastro de produtos..."), *this, 0, LarguraStatus,
                           AlturaStatus, clBtnFace, FonteStatus, 12);
        for (const QString& comando : ComandosAtualizacao) {
            atualizacao.DefinirSQL(comando);
            atualizacao.Executar();
        }
        SQLConnection1.Confirmar();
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

    const int total = produtos.size();
    for (int n = 1; n <= total; ++n) {
        ExibirPainelStatus(QStringLiteral("Gerando sincronização de produtos... [%1/%2]").arg(n).arg(total), *this, 0,
                           LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 10);
        GerarSincronizacao(produtos[n - 1]);
    }

    // The vendor is told; whether it acknowledged changes nothing here (a
    // failure is written to the run log).
    TFrmConfiguracao::EnviarConfirmacao(Empresa.CpfCnpj);

    GravarAuditoria(QStringLiteral("Atualizado a alíquota de %1 produtos utilizando o programa Quorvat")
                        .arg(NumeroAgrupado(total, 0)));

    Mensagem(QStringLiteral("Concluído com sucesso."), Atencao);
}
