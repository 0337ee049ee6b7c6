/*
 * Shows a raised band with a message over the middle of a window, and a plain information box.
 * Each window gets one label, named "P_" plus its object name, which later calls find again and
 * reuse. TCor values carry either a system colour index or an RGB triple. The band is painted at
 * once through processEvents; after a delay, or when its text is blank, it is deleted, otherwise
 * it is handed back to the caller.
 */
#include "common/ui/painelstatus.h"

#include "common/funcoes.h"
#include "common/ui/dialogos.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <cmath>

namespace quorvat {

namespace {

// System colour indexes that the programs use, mapped onto palette roles.
QColor CorDeSistema(std::uint32_t indice, const QWidget& janela)
{
    const QPalette& p = janela.palette();
    switch (indice) {
    // Indexes with no case of their own fall back to the Window role.
    case 5: return p.color(QPalette::Base);       // window background
    case 8: return p.color(QPalette::WindowText); // window text
    case 13: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button); // button face
    case 18: return p.color(QPalette::ButtonText);
    case 24: return p.color(QPalette::ToolTipBase);
    default: return p.color(QPalette::Window);
    }
}

// lround rounds halves away from zero: 5 gives 3 and -5 gives -3.
int MetadeArredondada(int valor) { return static_cast<int>(std::lround(valor / 2.0)); }

} // namespace

QColor CorDaPlataforma(TCor cor, const QWidget& janela)
{
    // A top byte of 0xFF marks a system index in the low 24 bits, e.g. 0xFF00000F is 15, the
    // button face; otherwise the bytes from the lowest up are red, green and blue, so 0x0000FF is
    // pure red.
    if ((cor & 0xFF000000u) == 0xFF000000u)
        return CorDeSistema(cor & 0x00FFFFFFu, janela);
    return QColor(int(cor & 0xFF), int((cor >> 8) & 0xFF), int((cor >> 16) & 0xFF));
}

// Subtracting twice the band's height puts it above centre: a window 400 high and a band 50 high
// give 150.
int TopoPainel(int alturaJanela, int alturaPainel) { return MetadeArredondada(alturaJanela - 2 * alturaPainel); }

int EsquerdaPainel(int larguraJanela, int larguraPainel) { return MetadeArredondada(larguraJanela - larguraPainel); }

QLabel* ExibirPainelStatus(const QString& texto, QWidget& janela, int atraso, int largura, int altura, TCor cor,
                           const QString& fonte, int tamanhoFonte)
{
    const QString nome = QStringLiteral("P_") + janela.objectName();
    // Only direct children are searched, so repeated calls on one window reuse its band and
    // replace the text.
    auto* painel = janela.findChild<QLabel*>(nome, Qt::FindDirectChildrenOnly);
    if (!painel) {
        painel = new QLabel(&janela);
        painel->setObjectName(nome);
        painel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        painel->setLineWidth(1);
        painel->setAlignment(Qt::AlignCenter);
        // The band paints its own background, never the window's.
        painel->setAutoFillBackground(true);
    }
    painel->setText(texto);

    QPalette paleta = painel->palette();
    paleta.setColor(QPalette::Window, CorDaPlataforma(cor, janela));
    paleta.setColor(QPalette::WindowText, janela.palette().color(QPalette::WindowText));
    painel->setPalette(paleta);

    // Both the position and the size are worked out from the window's outer size, frame included.
    const QRect externo = janela.frameGeometry();
    painel->setGeometry(EsquerdaPainel(externo.width(), largura), TopoPainel(externo.height(), altura), largura,
                        altura);

    QFont letra(fonte);
    // Point size here, unlike the pixel sizes of the window fonts.
    letra.setPointSize(tamanhoFonte);
    if (fonte.endsWith(QStringLiteral(" Black"), Qt::CaseInsensitive))
        letra.setWeight(QFont::Black); // stands in where the heavy face is not installed
    painel->setFont(letra);
    painel->raise();
    painel->show();

    // Lets the band paint before the sleep blocks the thread.
    QCoreApplication::processEvents();
    if (atraso > 0)
        QThread::msleep(static_cast<unsigned long>(atraso));
    else
        QThread::yieldCurrentThread();

    // A delayed or blank band is gone on return; otherwise it stays until the caller removes it or
    // a later call reuses it.
    if (atraso > 0 || Aparar(texto).isEmpty()) {
        delete painel;
        return nullptr;
    }
    return painel;
}

void Mensagem(const QString& texto, const QString& titulo)
{
    const QString limpo = Aparar(texto);
    // Blank text shows no box.
    if (limpo.isEmpty())
        return;
    PedidoCaixa pedido;
    pedido.Texto = limpo;
    pedido.Titulo = titulo;
    pedido.Icone = QMessageBox::Information;
    pedido.Botoes = QMessageBox::Ok;
    pedido.NoTopo = true;
    Dialogos().Caixa(pedido);
}

} // namespace quorvat
