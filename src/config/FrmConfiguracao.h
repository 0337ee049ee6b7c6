#pragma once
// The modal dialog in which the user chooses the company whose database the
// program will change. Each time it becomes the active window of the program
// it scans the machine for installations and reads their companies; exactly
// one company is taken at once, otherwise the user checks one in the list.

#include "db/conexao.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QWindow;

class TFrmConfiguracao : public QDialog {
    Q_OBJECT
public:
    // The modal result when "Continuar" closes the dialog.
    static constexpr int mrClose = 8;

    explicit TFrmConfiguracao(QWidget* parent = nullptr);
    ~TFrmConfiguracao() override;

    // Columns of LvCaminhos.
    enum Coluna { ColMarca = 0, ColCpfCnpj = 1, ColRazao = 2, ColCaminho = 3 };

    QFrame* PnlConfiguracao;
    QPushButton* BtnConfirmar;
    QLabel* Label1;
    QTableWidget* LvCaminhos;
    quorvat::db::TConexao SQLConnection1;
    QFrame* PnlBoasVindas;
    QPlainTextEdit* Memo2;
    QPushButton* BtnContinuar;
    QStatusBar* StatusBar1;
    bool Confirmado = false;

    // Tells the vendor's service that the company's update was done. Returns
    // whether the service acknowledged it; failures of the service are
    // logged, and only a run log that cannot be written raises.
    static bool EnviarConfirmacao(const QString& CPF_CNPJ);

protected:
    bool event(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void FormActivate();
    void FormClose();
    void LvCaminhosItemChecked(QTableWidgetItem* item);
    void BtnConfirmarClick();
    void BtnContinuarClick();
    void BuscarEmpresas();
    void ConfirmarEmpresa();
    void FecharDialogo();

    void CriarPaginaLista();
    void CriarPaginaBoasVindas();
    void LimitarColunas(int coluna, int largura);
    bool AtivadoPorOutraJanela() const;

    bool FJaAtivado = false;
    bool FCentrado = false;
    bool FMarcando = false;
    // The window that had the focus before the latest change, to tell where
    // an activation came from.
    QPointer<QWindow> FUltimaJanelaFoco;
    QPointer<QWindow> FOrigemAtivacao;
};
