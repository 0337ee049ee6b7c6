#include "app/FrmPrincipal.h"

#include "app/painelatualizacao.h"
#include "atualizacao/motor.h"
#include "common/instalacoes.h"
#include "common/ui/dialogos.h"
#include "common/ui/painelstatus.h"
#include "config/FrmConfiguracao.h"
#include "notice/runlog.h"
#include "platform/erro.h"

#include <optional>

using namespace quorvat;

namespace {

const QString Atencao = QStringLiteral("Atenção!");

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

    TMotorAtualizacao motor(SQLConnection1, Query, *this);
    motor.Empresa = Empresa;
    motor.Instalacao = Caminho();
    motor.PastaDesfazer = PastaLog();
    motor.EsperaBloqueio = EsperaBloqueio;
    motor.LoteProdutos = LoteProdutos;
    const std::optional<int> movidos = motor.AtualizarAliquotas();
    if (!movidos)
        return;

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

    GravarAuditoria(motor, *movidos);

    Mensagem(QStringLiteral("Concluído com sucesso."), Atencao);
}

void TFrmPrincipal::Andamento(const QString& texto)
{
    ExibirPainelStatus(texto, *this, 0, LarguraStatus, AlturaStatus, clBtnFace, FonteStatus, 12);
}

void TFrmPrincipal::Sincronizacao(const QString& texto, int /*feitos*/, int /*total*/) { GerarSincronizacao(texto); }

void TFrmPrincipal::Previa() { frxReport1.ShowReport(true); }

bool TFrmPrincipal::Pergunta(const QString& texto)
{
    PedidoCaixa pedido;
    pedido.Texto = texto;
    pedido.Titulo = QStringLiteral("Atenção");
    pedido.Icone = QMessageBox::Question;
    pedido.Botoes = QMessageBox::Yes | QMessageBox::No;
    pedido.Padrao = QMessageBox::No;
    pedido.NoTopo = true;
    return Dialogos().Caixa(pedido) == QMessageBox::Yes;
}

void TFrmPrincipal::Aviso(const QString& texto) { Mensagem(texto, Atencao); }
