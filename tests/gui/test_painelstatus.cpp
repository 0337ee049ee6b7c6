// The status band, the information box, the error boundary and the
// Portuguese standard buttons.

#include "platform/erro.h"
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "common/ui/painelstatus.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace quorvat;

namespace {

// A window that has never been shown: its outer frame is its geometry.
class JanelaTeste : public QWidget {
public:
    // The band's object name is "P_" plus the window's (P_FrmOutra in painelPorJanela), so naming
    // this window FrmTeste is what lets Paineis find its band.
    JanelaTeste(int largura, int altura)
    {
        setObjectName(QStringLiteral("FrmTeste"));
        resize(largura, altura);
    }
};

// Direct children only, so the count reflects the single band placed on the window itself.
QList<QLabel*> Paineis(QWidget& janela)
{
    return janela.findChildren<QLabel*>(QStringLiteral("P_FrmTeste"), Qt::FindDirectChildrenOnly);
}

// An object whose event handler fails, to check what reaches notify().
class Falhador : public QObject {
public:
    std::function<void()> Acao;
    // Only QEvent::User runs Acao, which may throw out of event() and so out of sendEvent; other
    // events go straight to QObject.
    bool event(QEvent* evento) override
    {
        if (evento->type() == QEvent::User)
            Acao();
        return QObject::event(evento);
    }
};

} // namespace

class TestePainelStatus : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new script, and DefinirDialogos points at it so every box is recorded in
    // roteiro->Pedidos instead of shown; cleanup detaches it before the next init replaces the
    // object.
    void init()
    {
        roteiro = std::make_unique<TDialogosRoteiro>();
        DefinirDialogos(roteiro.get());
    }
    void cleanup() { DefinirDialogos(nullptr); }

    // Band 764 x 65: left = (width - 764) / 2 and top = (height - 130) / 2, halves rounded away
    // from zero.
    void posicao_data()
    {
        QTest::addColumn<int>("larguraJanela");
        QTest::addColumn<int>("alturaJanela");
        QTest::addColumn<int>("esquerda");
        QTest::addColumn<int>("topo");
        // 279 high: (279 - 130) / 2 = 74.5 -> 75; 576 wide: (576 - 764) / 2 = -94.
        QTest::newRow("exemplo") << 576 << 279 << -94 << 75;
        // -187 / 2 = -93.5 -> -94 (away from zero); 150 / 2 exact.
        QTest::newRow("meio_negativo") << 577 << 280 << -94 << 75;
        // 765 wide: 1 / 2 = 0.5 -> 1; 281 high: (281 - 130) / 2 = 75.5 -> 76.
        QTest::newRow("meio_positivo") << 765 << 281 << 1 << 76;
        // 864 wide: 100 / 2 = 50; 330 high: 200 / 2 = 100; no rounding involved.
        QTest::newRow("exato") << 864 << 330 << 50 << 100;
    }
    // Delay 0, so the band is returned and kept; TopoPainel and EsquerdaPainel must give the same
    // numbers as the placed geometry.
    void posicao()
    {
        QFETCH(int, larguraJanela);
        QFETCH(int, alturaJanela);
        QFETCH(int, esquerda);
        QFETCH(int, topo);
        JanelaTeste janela(larguraJanela, alturaJanela);
        QLabel* painel = ExibirPainelStatus(QStringLiteral("Buscando configuração do sistema ..."), janela, 0, 764, 65,
                                            clBtnFace, QStringLiteral("Arial Black"), 12);
        QVERIFY(painel);
        QCOMPARE(painel->geometry(), QRect(esquerda, topo, 764, 65));
        QCOMPARE(TopoPainel(alturaJanela, 65), topo);
        QCOMPARE(EsquerdaPainel(larguraJanela, 764), esquerda);
    }

    void posicaoPelaMolduraExterna()
    {
        // A shown window: the frame (title bar, borders) counts, the band
        // being placed in client coordinates.
        JanelaTeste janela(570, 250);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        // Read after exposure, when the frame size is known; it depends on the window manager, so
        // the expected position comes from the same functions rather than fixed numbers.
        const QRect externo = janela.frameGeometry();
        QLabel* painel =
            ExibirPainelStatus(QStringLiteral("x"), janela, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 12);
        QVERIFY(painel);
        QCOMPARE(painel->pos(), QPoint(EsquerdaPainel(externo.width(), 764), TopoPainel(externo.height(), 65)));
    }

    void aparencia_data()
    {
        QTest::addColumn<quint32>("cor");
        QTest::addColumn<QString>("fonte");
        QTest::addColumn<int>("tamanho");
        QTest::newRow("face_de_botao") << quint32(clBtnFace) << QStringLiteral("Arial Black") << 12;
        QTest::newRow("rgb_fim_de_execucao") << quint32(0x00E7A972) << QStringLiteral("Arial Black") << 16;
        QTest::newRow("outra_fonte") << quint32(0x000000FF) << QStringLiteral("DejaVu Sans") << 10;
    }
    // The window's text colour (1, 2, 3) must carry over to the band, while its background comes
    // only from CorDaPlataforma; autoFillBackground is what makes a QLabel paint that Window
    // colour.
    void aparencia()
    {
        QFETCH(quint32, cor);
        QFETCH(QString, fonte);
        QFETCH(int, tamanho);
        JanelaTeste janela(576, 279);
        QPalette paleta = janela.palette();
        paleta.setColor(QPalette::WindowText, QColor(1, 2, 3));
        paleta.setColor(QPalette::Window, Qt::white);
        janela.setPalette(paleta);
        QLabel* painel = ExibirPainelStatus(QStringLiteral("texto"), janela, 0, 764, 65, cor, fonte, tamanho);
        QVERIFY(painel);
        QCOMPARE(painel->text(), QStringLiteral("texto"));
        QCOMPARE(painel->palette().color(QPalette::Window), CorDaPlataforma(cor, janela));
        QVERIFY(painel->autoFillBackground());
        QCOMPARE(painel->palette().color(QPalette::WindowText), QColor(1, 2, 3));
        QCOMPARE(painel->font().family(), fonte);
        QCOMPARE(painel->font().pointSize(), tamanho);
        QCOMPARE(painel->alignment(), Qt::AlignCenter);
        QCOMPARE(painel->frameShape(), QFrame::Panel);
        QCOMPARE(painel->frameShadow(), QFrame::Raised);
    }

    // High byte 0: the value reads as 0x00BBGGRR, so 0x00E7A972 gives red 0x72 = 114, green 0xA9 =
    // 169, blue 0xE7 = 231. High byte FF: the rows expect a colour of the application palette,
    // 0x0F the Button colour and 0x08 WindowText.
    void cores_data()
    {
        QTest::addColumn<quint32>("valor");
        QTest::addColumn<QColor>("esperada");
        QTest::newRow("rgb_azul_claro") << quint32(0x00E7A972) << QColor(114, 169, 231);
        QTest::newRow("vermelho") << quint32(0x000000FF) << QColor(255, 0, 0);
        QTest::newRow("azul") << quint32(0x00FF0000) << QColor(0, 0, 255);
        QTest::newRow("face_de_botao") << quint32(0xFF00000F) << QApplication::palette().color(QPalette::Button);
        QTest::newRow("texto_de_janela") << quint32(0xFF000008) << QApplication::palette().color(QPalette::WindowText);
    }
    void cores()
    {
        QFETCH(quint32, valor);
        QFETCH(QColor, esperada);
        QWidget janela;
        QCOMPARE(CorDaPlataforma(valor, janela), esperada);
    }

    // A second call on the same window reuses the first label, with new text, instead of adding
    // one; blank text removes it and returns nullptr.
    void reusoERemocao()
    {
        JanelaTeste janela(576, 279);
        QLabel* primeiro =
            ExibirPainelStatus(QStringLiteral("um"), janela, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 12);
        QLabel* segundo = ExibirPainelStatus(QStringLiteral("dois"), janela, 0, 764, 65, clBtnFace,
                                             QStringLiteral("Arial Black"), 10);
        QCOMPARE(segundo, primeiro);
        QCOMPARE(Paineis(janela).size(), 1);
        QCOMPARE(segundo->text(), QStringLiteral("dois"));

        // Blanks and control characters only count as blank.
        QCOMPARE(ExibirPainelStatus(QStringLiteral(" \t\r\n "), janela, 0, 764, 65, clBtnFace,
                                    QStringLiteral("Arial Black"), 16),
                 nullptr);
        QVERIFY(Paineis(janela).isEmpty());
    }

    void textoVazioSemPainel()
    {
        JanelaTeste janela(576, 279);
        QCOMPARE(ExibirPainelStatus(QString(), janela, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 16),
                 nullptr);
        QVERIFY(Paineis(janela).isEmpty());
    }

    // A positive delay (120 ms) makes the call block at least that long, then return nullptr with
    // no band left: a passing notice, not a lasting one.
    void atrasoPositivoEAvisoTemporario()
    {
        JanelaTeste janela(576, 279);
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(ExibirPainelStatus(QStringLiteral("aviso"), janela, 120, 764, 65, clBtnFace,
                                    QStringLiteral("Arial Black"), 12),
                 nullptr);
        QVERIFY(relogio.elapsed() >= 120);
        QVERIFY(Paineis(janela).isEmpty());
    }

    // Bands are kept per window: showing one on b leaves a's band and its text untouched.
    void painelPorJanela()
    {
        JanelaTeste a(576, 279);
        QWidget b;
        b.setObjectName(QStringLiteral("FrmOutra"));
        ExibirPainelStatus(QStringLiteral("a"), a, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 12);
        QLabel* pb =
            ExibirPainelStatus(QStringLiteral("b"), b, 0, 764, 65, clBtnFace, QStringLiteral("Arial Black"), 12);
        QCOMPARE(pb->objectName(), QStringLiteral("P_FrmOutra"));
        QCOMPARE(Paineis(a).size(), 1);
        QCOMPARE(Paineis(a).first()->text(), QStringLiteral("a"));
    }

    void mensagem_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mostrado"); // empty: no box at all
        QTest::newRow("simples") << QStringLiteral("Concluído com sucesso.")
                                 << QStringLiteral("Concluído com sucesso.");
        QTest::newRow("com_brancos") << QStringLiteral("  \tMarque uma empresa para continuar. \r\n")
                                     << QStringLiteral("Marque uma empresa para continuar.");
        QTest::newRow("espacos_internos_mantidos") << QStringLiteral(" a  b ") << QStringLiteral("a  b");
        QTest::newRow("vazio") << QString() << QString();
        QTest::newRow("so_brancos") << QStringLiteral(" \t \n") << QString();
    }
    // Text is trimmed at both ends only; empty or all-blank text asks for no box. A shown one is
    // informational, OK only, and set on top.
    void mensagem()
    {
        QFETCH(QString, texto);
        QFETCH(QString, mostrado);
        Mensagem(texto, QStringLiteral("Atenção!"));
        if (mostrado.isEmpty()) {
            QVERIFY(roteiro->Pedidos.empty());
            return;
        }
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        const PedidoCaixa& p = roteiro->Pedidos.front();
        QCOMPARE(p.Texto, mostrado);
        QCOMPARE(p.Titulo, QStringLiteral("Atenção!"));
        QCOMPARE(p.Icone, QMessageBox::Information);
        QCOMPARE(p.Botoes, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(p.NoTopo);
    }

    void erroPadrao_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("mensagem"); // empty: nothing shown
        QTest::newRow("erro_do_programa") << 0 << QStringLiteral("Arquivo travado: kor.ini");
        QTest::newRow("excecao_padrao") << 1 << QStringLiteral("falha de memória");
        QTest::newRow("aborto_silencioso") << 2 << QString();
    }
    // Each case is thrown twice, through Protegido and through event delivery, hence two recorded
    // boxes, each titled Quorvat with the critical icon; EAbortoSilencioso shows nothing on either
    // path.
    void erroPadrao()
    {
        QFETCH(int, tipo);
        QFETCH(QString, mensagem);
        auto lancar = [&] {
            switch (tipo) {
            case 0: throw EArquivo(mensagem);
            case 1: throw std::runtime_error(mensagem.toStdString());
            default: throw EAbortoSilencioso();
            }
        };

        // Through the guard that wraps every handler, and through the
        // application's last-resort boundary for anything that escapes one.
        Protegido(lancar);
        Falhador objeto;
        objeto.Acao = lancar;
        QEvent evento(QEvent::User);
        // sendEvent delivers through the application's notify(); if the exception got past it, the
        // test process would end here.
        QCoreApplication::sendEvent(&objeto, &evento);

        if (mensagem.isEmpty()) {
            QVERIFY(roteiro->Pedidos.empty());
            return;
        }
        QCOMPARE(roteiro->Pedidos.size(), size_t(2));
        for (const PedidoCaixa& p : roteiro->Pedidos) {
            QCOMPARE(p.Texto, mensagem);
            QCOMPARE(p.Titulo, QStringLiteral("Quorvat"));
            QCOMPARE(p.Icone, QMessageBox::Critical);
        }
    }

    // DefinirDialogos(nullptr) brings back real boxes. Every 10 ms the timer finds the active
    // modal box, reads its label through Qt's internal name qt_msgbox_label and closes it with Ok;
    // this works because each box's modal loop keeps processing timer events.
    void caixaRealMostraOTextoComoEle()
    {
        // A company name and a server's message hold "<", ">" and "&": the
        // real box shows them as they are, whichever box asks.
        DefinirDialogos(nullptr);
        const QString texto = QStringLiteral("<b>Bar & Lanches</b>\nI/O error for file \"<x>.fdb\"");
        struct Visto {
            bool Achou = false;
            Qt::TextFormat Formato = Qt::AutoText;
            QString Texto;
        };
        QList<Visto> vistos;
        QTimer relogio;
        relogio.setInterval(10);
        connect(&relogio, &QTimer::timeout, this, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caixa)
                return;
            Visto visto;
            if (auto* rotulo = caixa->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                visto.Achou = true;
                visto.Formato = rotulo->textFormat();
                visto.Texto = rotulo->text();
            }
            vistos.append(visto);
            caixa->done(QMessageBox::Ok);
        });
        relogio.start();
        Mensagem(texto, QStringLiteral("Atenção!"));
        Protegido([&] { throw EArquivo(texto); });
        relogio.stop();

        QCOMPARE(vistos.size(), 2);
        for (const Visto& visto : vistos) {
            QVERIFY(visto.Achou);
            // Plain text, so "<b>" and "&" reach the screen as written instead of being read as
            // markup.
            QCOMPARE(visto.Formato, Qt::PlainText);
            QCOMPARE(visto.Texto, texto);
        }
    }

    void botoesEmPortugues()
    {
        // Loaded once by main() below, as the program does at start-up.
        QMessageBox caixa(QMessageBox::Question, QStringLiteral("Atenção"), QStringLiteral("?"),
                          QMessageBox::Yes | QMessageBox::No);
        // Mnemonic markers are removed, since a translated button text may carry one.
        QCOMPARE(caixa.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
        QCOMPARE(caixa.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
    }

    void encerramentoSubstituivel()
    {
        QList<int> codigos;
        // The process exit is replaced by a callback, so EncerrarProcesso records codes in call
        // order instead of ending the test; the empty function afterwards restores the default.
        DefinirEncerramento([&](int codigo) { codigos.append(codigo); });
        EncerrarProcesso(1);
        EncerrarProcesso(0);
        DefinirEncerramento({});
        QCOMPARE(codigos, (QList<int>{1, 0}));
    }

private:
    std::unique_ptr<TDialogosRoteiro> roteiro;
};

// A custom main rather than QTEST_MAIN, so the application is TAplicacao, whose notify()
// erroPadrao goes through, and Qt's translations are loaded once before any test; without them
// only a warning is printed, and botoesEmPortugues depends on them.
int main(int argc, char** argv)
{
    TAplicacao aplicacao(argc, argv);
    if (!CarregarTraducoes(aplicacao))
        qWarning("Qt's pt_BR translations are not installed (qt6-translations-l10n)");
    TestePainelStatus teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_painelstatus.moc"
