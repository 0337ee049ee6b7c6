#include "config/FrmConfiguracao.h"

#include "common/funcoes.h"
#include "common/instalacoes.h"
#include "common/ui/aplicacao.h"
#include "common/ui/janelas.h"
#include "common/ui/painelstatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

using namespace quorvat;

namespace {

const QString TituloAtencao = QStringLiteral("Atenção!");

// Column limits of LvCaminhos: width, minimum, maximum (0 = none).
struct LimiteColuna {
    int Largura, Minimo, Maximo;
};
constexpr LimiteColuna Limites[] = {{22, 22, 22}, {120, 50, 150}, {385, 100, 0}, {0, 0, 0}};

QString CartaBoasVindas()
{
    return QStringList{
        QStringLiteral("Prezado Cliente,"),
        QString(),
        QStringLiteral(
            "Com base no artigo 8\u00BA da Lei 14.629 de 08 de novembro de 2023, que altera o artigo 15\u00BA da "),
        QStringLiteral("Lei do ICMS 7.014/96, todos os contribuintes deverão alterar a parametrização dos produtos, "),
        QStringLiteral("cuja alíquota do ICMS prevista seja de 19% para 20,5%, na data da eficácia da referida Lei, "),
        QStringLiteral("dia 07/02/2024, para produzir os efeitos que alteração propõe."),
        QString(),
        QStringLiteral("Diante disso, a Quorvat Sistemas desenvolveu este aplicativo para facilitar o seu trabalho."),
        QString(),
        QStringLiteral("Obrigado pela confiança!"),
    }
        .join(QLatin1Char('\n'));
}

// falhas: one "folder\nreason" per installation.
QString TextoSemEmpresas(const QStringList& falhas)
{
    const QString inicio =
        falhas.size() == 1
            ? QStringLiteral("Foi encontrada uma instalação do TEV, mas sua empresa não pôde ser lida:")
            : QStringLiteral("Foram encontradas %1 instalações do TEV, mas nenhuma empresa pôde ser lida:")
                  .arg(falhas.size());
    return inicio + QStringLiteral("\n\n") + falhas.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\nCorrija o que foi apontado e abra o programa novamente.");
}

QFrame* CriarPagina(QWidget* dono, const QString& nome)
{
    auto* pagina = new QFrame(dono);
    pagina->setObjectName(nome);
    pagina->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pagina->setLineWidth(1);
    pagina->setGeometry(0, 0, 570, 231);
    pagina->hide();
    return pagina;
}

} // namespace

TFrmConfiguracao::TFrmConfiguracao(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfiguracao"));
    PrepararJanelaFixa(*this, 570, 250);
    setWindowTitle(QStringLiteral("Configuração"));

    CriarPaginaLista();
    CriarPaginaBoasVindas();
    StatusBar1 = CriarBarraStatus(*this, 231, 570, false);

    // The pages come first in the tab order, the list page before the
    // welcome page; inside each, the button before the list.
    setTabOrder(BtnConfirmar, LvCaminhos);
    setTabOrder(LvCaminhos, BtnContinuar);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* nova) {
        if (nova && nova == windowHandle())
            FOrigemAtivacao = FUltimaJanelaFoco;
        FUltimaJanelaFoco = nova;
    });
}

TFrmConfiguracao::~TFrmConfiguracao() = default;

void TFrmConfiguracao::CriarPaginaLista()
{
    PnlConfiguracao = CriarPagina(this, QStringLiteral("PnlConfiguracao"));
    QPalette paleta = PnlConfiguracao->palette();
    paleta.setColor(QPalette::Window, Qt::white);
    PnlConfiguracao->setPalette(paleta);
    PnlConfiguracao->setAutoFillBackground(true);

    BtnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), PnlConfiguracao);
    BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
    BtnConfirmar->setGeometry(487, 198, 75, 25);

    Label1 = new QLabel(QStringLiteral("Marque a empresa que deseja configurar o aplicativo"), PnlConfiguracao);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 10, 305, 16);
    Label1->setFont(FonteAltura(QStringLiteral("Tahoma"), 13));
    // Sized to its text (305 x 16 in Tahoma), so a wider stand-in face does
    // not clip it.
    Label1->adjustSize();

    LvCaminhos = new QTableWidget(0, 4, PnlConfiguracao);
    LvCaminhos->setObjectName(QStringLiteral("LvCaminhos"));
    LvCaminhos->setGeometry(8, 32, 554, 158);
    LvCaminhos->setHorizontalHeaderLabels({QStringLiteral(" X"), QStringLiteral("Cpf / Cnpj"),
                                           QStringLiteral("Razão social"), QStringLiteral("Caminho da pasta")});
    LvCaminhos->verticalHeader()->hide();
    LvCaminhos->verticalHeader()->setDefaultSectionSize(LvCaminhos->fontMetrics().height() + 6);
    LvCaminhos->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LvCaminhos->horizontalHeader()->setHighlightSections(false);
    LvCaminhos->horizontalHeader()->setMinimumSectionSize(0);
    LvCaminhos->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvCaminhos->setSelectionMode(QAbstractItemView::SingleSelection);
    LvCaminhos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvCaminhos->setShowGrid(true);
    LvCaminhos->setWordWrap(false);
    for (int c = 0; c < 4; ++c)
        LvCaminhos->setColumnWidth(c, Limites[c].Largura);
    LvCaminhos->horizontalHeader()->setSectionResizeMode(ColMarca, QHeaderView::Fixed);
    connect(LvCaminhos->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int coluna, int, int nova) { LimitarColunas(coluna, nova); });
    connect(LvCaminhos, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { Protegido([&] { LvCaminhosItemChecked(item); }); });
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { BtnConfirmarClick(); }); });
}

void TFrmConfiguracao::CriarPaginaBoasVindas()
{
    // Lets the window's white background show through.
    PnlBoasVindas = CriarPagina(this, QStringLiteral("PnlBoasVindas"));

    Memo2 = new QPlainTextEdit(PnlBoasVindas);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(16, 17, 550, 173);
    Memo2->setFrameStyle(QFrame::NoFrame);
    Memo2->setReadOnly(true);
    Memo2->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo2->setFont(FonteAltura(QStringLiteral("Tahoma"), 13));
    Memo2->setPlainText(CartaBoasVindas());
    Memo2->document()->setDocumentMargin(0);

    // "&Confirmar" shares the letter, but the two pages are never shown
    // together: Alt+C presses the button of the page in view.
    BtnContinuar = new QPushButton(QStringLiteral("&Continuar"), PnlBoasVindas);
    BtnContinuar->setObjectName(QStringLiteral("BtnContinuar"));
    BtnContinuar->setGeometry(487, 198, 75, 25);
    connect(BtnContinuar, &QPushButton::clicked, this, [this] { Protegido([this] { BtnContinuarClick(); }); });
}

void TFrmConfiguracao::LimitarColunas(int coluna, int largura)
{
    if (coluna < 0 || coluna >= 4)
        return;
    const LimiteColuna& limite = Limites[coluna];
    int ajustada = std::max(largura, limite.Minimo);
    if (limite.Maximo > 0)
        ajustada = std::min(ajustada, limite.Maximo);
    if (ajustada != largura)
        LvCaminhos->setColumnWidth(coluna, ajustada);
}

bool TFrmConfiguracao::AtivadoPorOutraJanela() const
{
    // Focus that comes back from outside the program (no window of ours had
    // it) or from one of this dialog's own message boxes is not a new
    // activation of the dialog.
    if (!FOrigemAtivacao || FOrigemAtivacao == windowHandle())
        return false;
    for (QWidget* janela : QApplication::topLevelWidgets())
        if (janela->windowHandle() == FOrigemAtivacao)
            return !qobject_cast<QMessageBox*>(janela);
    return false;
}

bool TFrmConfiguracao::event(QEvent* evento)
{
    const bool resultado = QDialog::event(evento);
    if (evento->type() == QEvent::WindowActivate && FJaAtivado) {
        // Decided once the focus change has been fully announced, so that
        // the window it came from is known.
        QTimer::singleShot(0, this, [this] {
            if (isActiveWindow() && AtivadoPorOutraJanela())
                Protegido([this] { FormActivate(); });
        });
    }
    return resultado;
}

void TFrmConfiguracao::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    if (!FCentrado) {
        FCentrado = true;
        CentrarNaTela(*this);
    }
    activateWindow();
    if (!FJaAtivado) {
        // Showing the dialog is its first activation, even where the desktop
        // keeps a newly shown window from taking the focus at once.
        FJaAtivado = true;
        QTimer::singleShot(0, this, [this] { Protegido([this] { FormActivate(); }); });
    }
}

void TFrmConfiguracao::closeEvent(QCloseEvent* evento)
{
    FormClose();
    QDialog::closeEvent(evento);
}

void TFrmConfiguracao::keyPressEvent(QKeyEvent* evento)
{
    // The dialog has no cancel button: Esc must not close it behind the
    // user's back (only the close box does).
    if (evento->key() == Qt::Key_Escape) {
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

void TFrmConfiguracao::FormActivate() { BuscarEmpresas(); }

void TFrmConfiguracao::FormClose()
{
    // The window that created the dialog destroys it after its modal loop
    // returns; nothing is released here, so it is destroyed exactly once.
}

void TFrmConfiguracao::LvCaminhosItemChecked(QTableWidgetItem* item)
{
    if (FMarcando || !item || item->column() != ColMarca || item->checkState() != Qt::Checked)
        return;
    FMarcando = true;
    for (int linha = 0; linha < LvCaminhos->rowCount(); ++linha) {
        QTableWidgetItem* outro = LvCaminhos->item(linha, ColMarca);
        if (outro && outro != item && outro->checkState() == Qt::Checked)
            outro->setCheckState(Qt::Unchecked);
    }
    FMarcando = false;
}

void TFrmConfiguracao::BtnConfirmarClick() { ConfirmarEmpresa(); }

void TFrmConfiguracao::BtnContinuarClick() { FecharDialogo(); }

void TFrmConfiguracao::BuscarEmpresas()
{
    QStringList falhas;
    {
        ExibirPainelStatus(QStringLiteral("Buscando configuração do sistema ..."), *this, 0, 764, 65, clBtnFace,
                           QStringLiteral("Arial Black"), 12);
        struct RemoverPainel {
            TFrmConfiguracao& Dialogo;
            ~RemoverPainel()
            {
                try {
                    ExibirPainelStatus(QString(), Dialogo, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 16);
                } catch (...) {
                    // Removing the band cannot fail short of running out of
                    // memory; an error already on its way must not be replaced.
                }
            }
        } remover{*this};

        const QStringList pastas = BuscarInstalacoes();
        if (pastas.isEmpty()) {
            Mensagem(QStringLiteral("Não foi encontrada nehuma pasta com o TEV."), TituloAtencao);
            EncerrarProcesso(1);
            return;
        }

        LvCaminhos->setRowCount(0);
        for (const QString& pasta : pastas) {
            const TLeituraEmpresa leitura = LerEmpresaComMotivo(pasta, SQLConnection1);
            if (leitura.Empresa.CpfCnpj.isEmpty()) {
                falhas.append(pasta + QLatin1Char('\n') + leitura.Motivo);
                continue;
            }
            const TEmpresa& empresa = leitura.Empresa;
            const int linha = LvCaminhos->rowCount();
            LvCaminhos->insertRow(linha);
            auto* marca = new QTableWidgetItem();
            marca->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            marca->setCheckState(Qt::Unchecked);
            LvCaminhos->setItem(linha, ColMarca, marca);
            LvCaminhos->setItem(linha, ColCpfCnpj, new QTableWidgetItem(FormatarCpfCnpj(empresa.CpfCnpj)));
            LvCaminhos->setItem(linha, ColRazao, new QTableWidgetItem(empresa.Razao));
            LvCaminhos->setItem(linha, ColCaminho, new QTableWidgetItem(pasta));
        }

        if (LvCaminhos->rowCount() == 1) {
            LvCaminhos->item(0, ColMarca)->setCheckState(Qt::Checked);
            ConfirmarEmpresa();
            return;
        }
        PnlConfiguracao->show();
        // The keyboard starts on the list, where space checks a row; Return
        // confirms.
        BtnContinuar->setDefault(false);
        BtnConfirmar->setDefault(true);
        LvCaminhos->setFocus(Qt::OtherFocusReason);
        if (LvCaminhos->rowCount() > 0 && !LvCaminhos->currentItem())
            LvCaminhos->setCurrentCell(0, ColMarca);
    }

    // An empty list alone would leave the user guessing: say, for each
    // installation, why its company could not be read. The page is already
    // behind the box and the search band gone.
    if (LvCaminhos->rowCount() == 0)
        Mensagem(TextoSemEmpresas(falhas), TituloAtencao);
}

void TFrmConfiguracao::ConfirmarEmpresa()
{
    QString numero;
    for (int linha = 0; linha < LvCaminhos->rowCount(); ++linha) {
        QTableWidgetItem* marca = LvCaminhos->item(linha, ColMarca);
        if (marca && marca->checkState() == Qt::Checked) {
            DefinirCaminho(LvCaminhos->item(linha, ColCaminho)->text());
            numero = LimparTexto(LvCaminhos->item(linha, ColCpfCnpj)->text(), 2);
            break;
        }
    }
    if (numero.isEmpty()) {
        Mensagem(QStringLiteral("Marque uma empresa para continuar."), TituloAtencao);
        return;
    }
    Confirmado = true;
    PnlConfiguracao->hide();
    PnlBoasVindas->show();
    setWindowTitle(QStringLiteral("Boas Vindas - v.2"));
    // The keyboard follows the page in view: the focus left on the hidden
    // list would take every key, and Return continues.
    BtnConfirmar->setDefault(false);
    BtnContinuar->setDefault(true);
    BtnContinuar->setFocus(Qt::OtherFocusReason);
}

void TFrmConfiguracao::FecharDialogo() { done(mrClose); }
