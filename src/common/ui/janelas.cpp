/*
 * Shared window setup: a fixed dialog frame, a white background, pixel-sized fonts, centring and a
 * credit status bar. Callers prepare a window with PrepararJanelaFixa, centre it with
 * CentrarNaTela and attach the bar with CriarBarraStatus.
 */
#include "common/ui/janelas.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

namespace quorvat {

QString LinhaCredito() { return QStringLiteral("Quorvat Sistemas - suporte e atualizações do TEV"); }

QFont FonteAltura(const QString& familia, int altura)
{
    QFont fonte(familia);
    // Pixel size, not point size, so the height does not follow the screen's dpi.
    fonte.setPixelSize(altura);
    return fonte;
}

void PrepararJanelaFixa(QWidget& janela, int largura, int altura)
{
    // CustomizeWindowHint with only the title and close hints leaves out the minimise and maximise
    // boxes.
    janela.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    janela.setFixedSize(largura, altura);
    QPalette paleta = janela.palette();
    paleta.setColor(QPalette::Window, Qt::white);
    janela.setPalette(paleta);
    // Without auto-fill the white palette colour would not be painted behind the children.
    janela.setAutoFillBackground(true);
    janela.setFont(FonteAltura(QStringLiteral("Tahoma"), 11));
}

void CentrarNaTela(QWidget& janela)
{
    // Falls back to the primary screen; with no screen at all the window stays where it is.
    QScreen* tela = janela.screen() ? janela.screen() : QGuiApplication::primaryScreen();
    if (!tela)
        return;
    const QRect area = tela->availableGeometry();
    // The frame geometry is centred, so the title bar counts in the centring.
    QRect externo = janela.frameGeometry();
    externo.moveCenter(area.center());
    janela.move(externo.topLeft());
}

QStatusBar* CriarBarraStatus(QWidget& janela, int topo, int largura, bool direitaParaEsquerda)
{
    auto* barra = new QStatusBar(&janela);
    barra->setObjectName(QStringLiteral("StatusBar1"));
    barra->setSizeGripEnabled(false);
    barra->setGeometry(0, topo, largura, 19);
    QPalette paleta = barra->palette();
    // The bar takes the window's button-face colour rather than its white background.
    paleta.setColor(QPalette::Window, janela.palette().color(QPalette::Button));
    barra->setPalette(paleta);
    barra->setAutoFillBackground(true);
    auto* painel = new QLabel(LinhaCredito(), barra);
    painel->setMinimumWidth(50);
    painel->setContentsMargins(3, 0, 3, 0);
    painel->setAlignment((direitaParaEsquerda ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Stretch 1 gives the label the bar's whole width, so its alignment decides the side the text
    // sits on.
    barra->addWidget(painel, 1);
    return barra;
}

} // namespace quorvat
