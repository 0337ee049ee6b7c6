#pragma once
// The main window: the chosen company's line and the one action, the rate
// update. Creating it runs the company selection first; the process ends
// there (code 1) when no company is confirmed, its database is unknown or
// its company can no longer be read.

#include "atualizacao/interlocutor.h"
#include "common/instalacoes.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "report/relatorioprodutos.h"

#include <QWidget>
#include <chrono>

class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;

namespace quorvat {
class TMotorAtualizacao;
}

// The window answers the update run: its status band shows what the run
// does, the real dialogs ask and tell the user.
class TFrmPrincipal : public QWidget, private quorvat::TInterlocutor {
    Q_OBJECT
public:
    explicit TFrmPrincipal(QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    QPushButton* Btn_Atualizar;
    QLabel* Label1;
    QFrame* Bevel1;
    QLabel* Label2;
    QLabel* LblEmpresa;
    quorvat::db::TConexao SQLConnection1;
    quorvat::db::TConsulta Query;
    // The product list shown before the update, over Query.
    quorvat::TRelatorioProdutos frxReport1{Query, this};
    QStatusBar* StatusBar1;

    const quorvat::TEmpresa& EmpresaAtual() const { return Empresa; }

    // How long, in all, a run waits for rows other users hold before it
    // gives up and changes nothing.
    std::chrono::milliseconds EsperaBloqueio{30000};
    // Products in reach per batch of the update's statements once a row
    // held by another user has been met (0: never in batches, each statement
    // over the whole table is tried again). Small batches make a retry cheap.
    int LoteProdutos = 500;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void FormCreate();
    void Btn_AtualizarClick();
    bool CarregarEmpresa();

    // The rate update run (atualizacao/motor.h), then the notice to the
    // vendor, the audit row and the word of success.
    void AtualizarAliquotas();
    // Draws the progress of the replication markers on the status band.
    void GerarSincronizacao(const QString& texto);
    void GravarAuditoria(quorvat::TMotorAtualizacao& motor, int movidos);

    // The run's progress on the status band, its preview, question and
    // messages in the real dialogs.
    void Andamento(const QString& texto) override;
    void Sincronizacao(const QString& texto, int feitos, int total) override;
    void Previa() override;
    bool Pergunta(const QString& texto) override;
    void Aviso(const QString& texto) override;

    quorvat::TEmpresa Empresa;
    bool FCentrado = false;
};
