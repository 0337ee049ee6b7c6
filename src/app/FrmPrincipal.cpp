#include "app/FrmPrincipal.h"

#include "common/funcoes.h"
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "common/ui/janelas.h"
#include "common/ui/painelstatus.h"
#include "config/FrmConfiguracao.h"
#include "settings/inis.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <memory>

using namespace quorvat;

namespace {

const QString Sufixo = QStringLiteral(" - v.2");

QLabel* CriarRotulo(QWidget* dono, const QString& nome, const QString& texto, QRect lugar, int alturaFonte)
{
    auto* rotulo = new QLabel(texto, dono);
    rotulo->setObjectName(nome);
    rotulo->setGeometry(lugar);
    rotulo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    rotulo->setFont(FonteAltura(QStringLiteral("Tahoma"), alturaFonte));
    return rotulo;
}

} // namespace

TFrmPrincipal::TFrmPrincipal(QWidget* parent) : QWidget(parent), Query(SQLConnection1)
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    PrepararJanelaFixa(*this, 594, 260);
    // A top-level window of its own with a taskbar button, not a dialog.
    setWindowFlags((windowFlags() & ~Qt::Dialog) | Qt::Window);
    setWindowTitle(QStringLiteral("Quorvat"));

    Btn_Atualizar = new QPushButton(QStringLiteral("&Atualizar"), this);
    Btn_Atualizar->setObjectName(QStringLiteral("Btn_Atualizar"));
    Btn_Atualizar->setGeometry(250, 207, 100, 25);

    Label1 = CriarRotulo(this, QStringLiteral("Label1"),
                         QStringLiteral("\"Esse aplicativo alterará todos os produtos cuja alíquota do ICMS já esteja "
                                        "parametrizada em 19% para 20,5%, o objetivo é atender a exigência da Lei "
                                        "14629/23, que alterou o inciso I do art 15\u00BA da Lei do ICMS 7.014/96.\""),
                         QRect(7, 54, 580, 76), 16);
    Label1->setWordWrap(true);
    QPalette azul = Label1->palette();
    azul.setColor(QPalette::WindowText, QColor(0, 0, 0x80)); // navy
    Label1->setPalette(azul);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(100, 159, 400, 1);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    QPalette linha = Bevel1->palette();
    linha.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    Bevel1->setPalette(linha);

    Label2 =
        CriarRotulo(this, QStringLiteral("Label2"),
                    QStringLiteral("Clique em atualizar para alterar o cadastro de produtos conforme texto acima."),
                    QRect(7, 173, 580, 16), 13);

    LblEmpresa =
        CriarRotulo(this, QStringLiteral("LblEmpresa"),
                    QStringLiteral("CNPJ: 00.000.000/0000-00 - Razão social da empresa"), QRect(7, 16, 580, 16), 13);
    // The company's name comes from its database: shown as it is, never as markup.
    LblEmpresa->setTextFormat(Qt::PlainText);

    StatusBar1 = CriarBarraStatus(*this, 241, 594, true);

    Btn_Atualizar->setFocus();

    connect(Btn_Atualizar, &QPushButton::clicked, this, [this] { Protegido([this] { Btn_AtualizarClick(); }); });

    // Closing by keyboard where no desktop does it for the window (Alt+F4),
    // and with the platform's close keys.
    for (const QKeySequence& fechar :
         QKeySequence::keyBindings(QKeySequence::Close) + QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_F4)}) {
        auto* atalho = new QShortcut(fechar, this);
        connect(atalho, &QShortcut::activated, this, &QWidget::close);
    }

    Protegido([this] { FormCreate(); });
}

TFrmPrincipal::~TFrmPrincipal() = default;

void TFrmPrincipal::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    if (!FCentrado) {
        FCentrado = true;
        CentrarNaTela(*this);
    }
}

void TFrmPrincipal::FormCreate()
{
    setWindowTitle(windowTitle() + Sufixo);

    auto dialogo = std::make_unique<TFrmConfiguracao>();
    dialogo->setWindowTitle(dialogo->windowTitle() + Sufixo);
    Dialogos().Modal(*dialogo);
    if (!dialogo->Confirmado) {
        EncerrarProcesso(1);
        return;
    }
    dialogo.reset();

    if (!CarregarEmpresa()) {
        EncerrarProcesso(1);
        return;
    }
}

bool TFrmPrincipal::CarregarEmpresa()
{
    kor::inis::TIni ini(ArquivoIniInstalacao(Caminho()), true);
    SQLConnection1.DefinirBanco(ini.ReadString(QStringLiteral("BANCOTORMELA"), QString()));
    if (Aparar(SQLConnection1.Banco()).isEmpty()) {
        Mensagem(QStringLiteral("Nenhuma empresa selecionada."), QStringLiteral("Atenção!"));
        return false;
    }
    const TLeituraEmpresa leitura = LerEmpresaComMotivo(Caminho(), SQLConnection1);
    if (leitura.Empresa.CpfCnpj.isEmpty()) {
        // The database was read moments ago in the dialog; if it fails now
        // the window could neither show whose data it would change nor
        // change it, and the notice would go without a tax number.
        Mensagem(
            QStringLiteral("Não foi possível ler a empresa da instalação \"%1\".\n\n%2").arg(Caminho(), leitura.Motivo),
            QStringLiteral("Atenção!"));
        return false;
    }
    Empresa = leitura.Empresa;
    LblEmpresa->setText(QStringLiteral("CNPJ: ") + FormatarCpfCnpj(Empresa.CpfCnpj) + QStringLiteral(" - ") +
                        Empresa.Razao);
    return true;
}

void TFrmPrincipal::Btn_AtualizarClick()
{
    Btn_Atualizar->setEnabled(false);
    struct Reabilitar {
        QPushButton* Botao;
        ~Reabilitar()
        {
            Botao->setEnabled(true);
            // Disabling the button took the keyboard focus from it, and the
            // last box of the run may have left no window active: the
            // keyboard comes back to this window and its button.
            if (!QApplication::activeWindow())
                Botao->window()->activateWindow();
            Botao->setFocus(Qt::OtherFocusReason);
        }
    } reabilitar{Btn_Atualizar};
    AtualizarAliquotas();
}
