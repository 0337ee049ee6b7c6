#pragma once
// The main window: the chosen company's line and the one action, the rate
// update. Creating it runs the company selection first; the process ends
// there (code 1) when no company is confirmed, its database is unknown or
// its company can no longer be read.

#include "atualizacao/esperabloqueio.h"
#include "common/instalacoes.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "atualizacao/desfazer/capturadesfazer.h"
#include "report/relatorioprodutos.h"

#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;

class TFrmPrincipal : public QWidget {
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

    // The rate update run, its replication markers and its audit row.
    void AtualizarAliquotas();
    // Product statements of the update, in the open transaction, waiting
    // out rows other users hold.
    void AtualizarProdutos(const QStringList& comandos, quorvat::TEsperaBloqueio& espera);
    QStringList IdsMovidos();
    void GerarSincronizacao(const QStringList& ids);
    void GravarAuditoria(const QString& texto);
    // Writes the undo file of the run (see atualizacao/desfazer/desfazer.h) under a name
    // no other file has; returns its path.
    QString GravarDesfazer(std::vector<quorvat::TabelaDesfazer> tabelas, int produtos, qint64 transacao);
    // The commit's answer was lost with the connection: asks the database
    // whether it committed. True: it did. Otherwise the user has been told
    // what is known, and the undo file is kept or removed accordingly.
    bool ConfirmacaoResolvida(qint64 transacao, const QString& arquivoDesfazer, const QString& erro);

    quorvat::TEmpresa Empresa;
    bool FCentrado = false;
};
