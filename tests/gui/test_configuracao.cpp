// The company selection dialog against real installation trees and real
// (embedded) Firebird databases, with the message-box door answering.

#include "common/instalacoes.h"
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "config/FrmConfiguracao.h"
#include "settings/cipher.h"
#include "support/bancoteste.h"
#include "ambienteinstalacoes.h"
#include "support/pastatemp.h"

#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// Drives TFrmConfiguracao against installation folders and Firebird databases built by
// TAmbienteInstalacoes, whose Preparar and Limpar wrap each test. Installations count only under a
// "sistemaskor" folder. Each installation's settings file names a database through BANCOTORMELA,
// and each company read from one fills a row of LvCaminhos. A single company goes straight to the
// welcome panel, while none read leads to a message explaining each installation. Message-box
// requests are recorded in roteiro and exit codes in codigos, so tests check what was asked
// without real boxes. Abrir shows the dialog and waits for its first scan to settle before any
// check.
const QString Atencao = QStringLiteral("Atenção!");

// Text of one table cell, with columns given by the dialog's Col constants.
QString Celula(const TFrmConfiguracao& d, int linha, int coluna) { return d.LvCaminhos->item(linha, coluna)->text(); }

bool Marcada(const TFrmConfiguracao& d, int linha)
{
    return d.LvCaminhos->item(linha, TFrmConfiguracao::ColMarca)->checkState() == Qt::Checked;
}

// Sets the check state on the item directly; the dialog reacts to it, as the marking test shows
// when it unmarks the other rows.
void Marcar(TFrmConfiguracao& d, int linha, bool marcada)
{
    d.LvCaminhos->item(linha, TFrmConfiguracao::ColMarca)->setCheckState(marcada ? Qt::Checked : Qt::Unchecked);
}

// The next widget that the Tab key reaches.
QWidget* ProximoNoTab(QWidget* w)
{
    // Walks the focus chain once around from w and returns the first widget that takes Tab focus,
    // or nullptr once the chain comes back to w.
    for (QWidget* p = w->nextInFocusChain(); p != w; p = p->nextInFocusChain())
        if (p->focusPolicy() & Qt::TabFocus)
            return p;
    return nullptr;
}

} // namespace

class TesteConfiguracao : public QObject, private TAmbienteInstalacoes {
    Q_OBJECT
private slots:
    // Each test gets fresh folders and databases from Preparar, and Limpar removes them
    // afterwards.
    void init() { Preparar(); }
    void cleanup() { Limpar(); }

    void semInstalacaoEncerraComCodigo1()
    {
        // A TEV.exe outside "sistemaskor" does not count.
        CriarInstalacao(disco + QStringLiteral("outra/"), {});
        // No installation found: one box, exit code 1, and neither panel ever shown.
        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(codigos, QList<int>{1});
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QCOMPARE(roteiro->Pedidos[0].Texto, QStringLiteral("Não foi encontrada nehuma pasta com o TEV."));
        QCOMPARE(roteiro->Pedidos[0].Titulo, Atencao);
        QVERIFY(!d.PnlConfiguracao->isVisible());
        QVERIFY(!d.PnlBoasVindas->isVisible());
        QVERIFY(!d.Confirmado);
    }

    void umaEmpresaVaiDiretoParaBoasVindas()
    {
        const QString loja = Instalacao(QStringLiteral("sistemaskor/loja/"), QStringLiteral("12345678000195"),
                                        QStringLiteral("Empresa Um Ltda"));
        TFrmConfiguracao d;
        // A suffix already on the title must survive the switch to the "Boas Vindas" title.
        d.setWindowTitle(d.windowTitle() + QStringLiteral(" - v.2"));
        Abrir(d);
        QVERIFY(d.PnlBoasVindas->isVisible());
        QVERIFY(!d.PnlConfiguracao->isVisible());
        // With exactly one company, the dialog confirms by itself and stores its folder, read back
        // through Caminho.
        QVERIFY(d.Confirmado);
        QCOMPARE(d.windowTitle(), QStringLiteral("Boas Vindas - v.2"));
        QCOMPARE(Caminho(), loja);
        QVERIFY(roteiro->Pedidos.empty());
        QVERIFY(codigos.isEmpty());
        QVERIFY(!d.findChild<QLabel*>(QStringLiteral("P_FrmConfiguracao")));
        // The welcome text is expected to hold exactly ten lines.
        QCOMPARE(d.Memo2->toPlainText().split(QLatin1Char('\n')).size(), 10);
        QVERIFY(d.Memo2->toPlainText().contains(QStringLiteral("artigo 15\u00BA da \nLei do ICMS")));

        // Continuar closes the dialog with the mrClose result.
        QTest::mouseClick(d.BtnContinuar, Qt::LeftButton);
        QCOMPARE(d.result(), TFrmConfiguracao::mrClose);
        QVERIFY(!d.isVisible());
    }

    // Only installations whose company is read get a row. Folder c lacks the key, d spells it in
    // another case (so the key match is case-sensitive), and e names a database that cannot be
    // opened. None of these show a box, since two companies were read.
    void linhasSoDeEmpresasLidas()
    {
        const QString a = Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12345678000195"),
                                     QStringLiteral("Empresa Um Ltda"));
        const QString b = Instalacao(QStringLiteral("sistemaskor/b/"), QStringLiteral("12345678909"),
                                     QStringLiteral("Fulano de Tal"));
        // Settings file without the key, and one whose key has another case.
        CriarInstalacao(disco + QStringLiteral("sistemaskor/c/"), {{QStringLiteral("OUTRA"), QStringLiteral("x")}});
        CriarInstalacao(disco + QStringLiteral("sistemaskor/d/"),
                        {{QStringLiteral("BancoTormela"), bancos.front()->Banco()}});
        // A database that cannot be opened.
        CriarInstalacao(disco + QStringLiteral("sistemaskor/e/"),
                        {{QStringLiteral("BANCOTORMELA"), pasta->Arquivo(QStringLiteral("nao-existe.fdb"))}});

        TFrmConfiguracao d;
        Abrir(d);
        QVERIFY(d.PnlConfiguracao->isVisible());
        QVERIFY(!d.PnlBoasVindas->isVisible());
        QVERIFY(roteiro->Pedidos.empty());
        QCOMPARE(d.LvCaminhos->rowCount(), 2);
        QMap<QString, QStringList> linhas;
        for (int i = 0; i < 2; ++i) {
            // Rows start unmarked with an empty mark column.
            QCOMPARE(Celula(d, i, TFrmConfiguracao::ColMarca), QString());
            QVERIFY(!Marcada(d, i));
            linhas[Celula(d, i, TFrmConfiguracao::ColCaminho)] = {Celula(d, i, TFrmConfiguracao::ColCpfCnpj),
                                                                  Celula(d, i, TFrmConfiguracao::ColRazao)};
        }
        // Digits are shown with punctuation: 14 digits as a CNPJ, 12.345.678/0001-95, and 11
        // digits as a CPF, 123.456.789-09.
        QCOMPARE(linhas.value(a),
                 (QStringList{QStringLiteral("12.345.678/0001-95"), QStringLiteral("Empresa Um Ltda")}));
        QCOMPARE(linhas.value(b), (QStringList{QStringLiteral("123.456.789-09"), QStringLiteral("Fulano de Tal")}));
        // The folder column is hidden by width 0 but still holds the path.
        QCOMPARE(d.LvCaminhos->columnWidth(TFrmConfiguracao::ColCaminho), 0);
        QVERIFY(!d.Confirmado);
    }

    void marcarUmaDesmarcaAsOutrasEConfirma()
    {
        // Two installations on the same database: equal rows, own folders.
        Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12.345.678/0001-95"),
                   QStringLiteral("Empresa Um Ltda"));
        CriarInstalacao(disco + QStringLiteral("sistemaskor/b/"),
                        {{QStringLiteral("BANCOTORMELA"), bancos.front()->Banco()}});
        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(d.LvCaminhos->rowCount(), 2);
        // The CNPJ given here already formatted shows up the same as in the other row, read from
        // the shared database.
        QCOMPARE(Celula(d, 0, TFrmConfiguracao::ColCpfCnpj), Celula(d, 1, TFrmConfiguracao::ColCpfCnpj));
        QVERIFY(Celula(d, 0, TFrmConfiguracao::ColCaminho) != Celula(d, 1, TFrmConfiguracao::ColCaminho));

        // Marking is exclusive: marking row 1 after row 0 leaves only row 1 marked.
        Marcar(d, 0, true);
        Marcar(d, 1, true);
        QVERIFY(!Marcada(d, 0));
        QVERIFY(Marcada(d, 1));

        // With nothing marked, Confirmar only asks for a mark and keeps the list panel open.
        Marcar(d, 1, false);
        QVERIFY(!Marcada(d, 0) && !Marcada(d, 1));
        QTest::mouseClick(d.BtnConfirmar, Qt::LeftButton);
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QCOMPARE(roteiro->Pedidos[0].Texto, QStringLiteral("Marque uma empresa para continuar."));
        QCOMPARE(roteiro->Pedidos[0].Titulo, Atencao);
        QVERIFY(d.PnlConfiguracao->isVisible());
        QVERIFY(!d.Confirmado);

        // Confirming with row 1 marked stores that row's folder and moves to the welcome panel
        // without another box.
        Marcar(d, 1, true);
        QTest::mouseClick(d.BtnConfirmar, Qt::LeftButton);
        QVERIFY(d.Confirmado);
        QCOMPARE(Caminho(), Celula(d, 1, TFrmConfiguracao::ColCaminho));
        QVERIFY(d.PnlBoasVindas->isVisible());
        QVERIFY(!d.PnlConfiguracao->isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("Boas Vindas - v.2"));
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
    }

    // An installation whose company cannot be read gives an empty list and a box naming its
    // folder.
    void nenhumaEmpresaLidaListaVazia()
    {
        CriarInstalacao(disco + QStringLiteral("sistemaskor/"), {});
        TFrmConfiguracao d;
        Abrir(d);
        QVERIFY(d.PnlConfiguracao->isVisible());
        QCOMPARE(d.LvCaminhos->rowCount(), 0);
        // First the reason, then the list as before.
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QVERIFY(roteiro->Pedidos[0].Texto.contains(disco + QStringLiteral("sistemaskor/\n")));
        QTest::mouseClick(d.BtnConfirmar, Qt::LeftButton);
        QCOMPARE(roteiro->Pedidos.size(), size_t(2));
        QCOMPARE(roteiro->Pedidos[1].Texto, QStringLiteral("Marque uma empresa para continuar."));
        QVERIFY(!d.Confirmado);
        QVERIFY(codigos.isEmpty());

        // Only the close box leaves the dialog; Esc does not.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
    }

    // Seven installations, each failing a different way, must give one box: a header with the
    // count, then one paragraph per installation (folder on the first line, reason below), then a
    // closing line.
    void nenhumaEmpresaLidaDizPorQueDeCadaInstalacao()
    {
        // Each way an installation's company can fail to read, and what its
        // paragraph must say.
        const QString raiz = disco + QStringLiteral("sistemaskor/");
        const QString outraFrase = QStringLiteral("outra frase qualquer");
        QMap<QString, QStringList> esperado;
        CriarInstalacao(raiz + QStringLiteral("sem-chave/"), {{QStringLiteral("OUTRA"), QStringLiteral("x")}});
        esperado[raiz + QStringLiteral("sem-chave/")] = {QStringLiteral("não tem a chave BANCOTORMELA")};
        CriarInstalacao(raiz + QStringLiteral("vazia/"), {{QStringLiteral("BANCOTORMELA"), QString()}});
        esperado[raiz + QStringLiteral("vazia/")] = {QStringLiteral("está vazia")};
        CriarInstalacao(raiz + QStringLiteral("sem-ini/"), {});
        // Removing kor.ini gives the "não existe" reason.
        QFile::remove(raiz + QStringLiteral("sem-ini/inis/kor.ini"));
        esperado[raiz + QStringLiteral("sem-ini/")] = {QStringLiteral("não existe")};
        const QString sumiu = pasta->Arquivo(QStringLiteral("sumiu.fdb"));
        CriarInstalacao(raiz + QStringLiteral("sem-banco/"), {{QStringLiteral("BANCOTORMELA"), sumiu}});
        esperado[raiz + QStringLiteral("sem-banco/")] = {QStringLiteral("\"%1\" não pôde ser lido: ").arg(sumiu),
                                                         QStringLiteral("I/O error")};
        // A server path to the loopback host on port 1, expected to fail with a reason naming the
        // host.
        const QString foraDoAr = QStringLiteral("127.0.0.1/1:/srv/dados/loja.fdb");
        CriarInstalacao(raiz + QStringLiteral("servidor/"), {{QStringLiteral("BANCOTORMELA"), foraDoAr}});
        esperado[raiz + QStringLiteral("servidor/")] = {QStringLiteral("\"%1\" não pôde ser lido: ").arg(foraDoAr),
                                                        QStringLiteral("127.0.0.1")};
        // An extra empty database, kept in bancos so it lasts the whole test, backs the "no rows"
        // case and the wrong-phrase case.
        auto& vazio = *bancos.emplace_back(std::make_unique<TBancoTeste>(*pasta, QStringLiteral("vazio.fdb")));
        CriarInstalacao(raiz + QStringLiteral("sem-usuarios/"), {{QStringLiteral("BANCOTORMELA"), vazio.Banco()}});
        esperado[raiz + QStringLiteral("sem-usuarios/")] = {QStringLiteral("não tem nenhuma linha")};
        CriarInstalacao(raiz + QStringLiteral("outra-frase/"), {});
        // kor.ini is overwritten with a line ciphered under another phrase, so the reason must
        // point to QUORVAT_CIPHER_PHRASE.
        pasta->Gravar(QStringLiteral("c/sistemaskor/outra-frase/inis/kor.ini"),
                      kor::inis::Cifrar(QStringLiteral("BANCOTORMELA=") + vazio.Banco(), outraFrase).toLatin1() +
                          "\r\n");
        esperado[raiz + QStringLiteral("outra-frase/")] = {QStringLiteral("QUORVAT_CIPHER_PHRASE")};

        TFrmConfiguracao d;
        Abrir(d);
        QVERIFY(d.PnlConfiguracao->isVisible());
        QCOMPARE(d.LvCaminhos->rowCount(), 0);
        QVERIFY(!d.findChild<QLabel*>(QStringLiteral("P_FrmConfiguracao")));
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        const PedidoCaixa& p = roteiro->Pedidos[0];
        QCOMPARE(p.Titulo, Atencao);
        QCOMPARE(p.Icone, QMessageBox::Information);
        // Splitting on blank lines leaves the header first, the closing line last, and one
        // paragraph per installation between them.
        QStringList paragrafos = p.Texto.split(QStringLiteral("\n\n"));
        QCOMPARE(paragrafos.takeFirst(),
                 QStringLiteral("Foram encontradas 7 instalações do TEV, mas nenhuma empresa pôde ser lida:"));
        QCOMPARE(paragrafos.takeLast(), QStringLiteral("Corrija o que foi apontado e abra o programa novamente."));
        QCOMPARE(paragrafos.size(), esperado.size());
        for (const QString& paragrafo : paragrafos) {
            const QString pastaInstalacao = paragrafo.section(QLatin1Char('\n'), 0, 0);
            const QString motivo = paragrafo.section(QLatin1Char('\n'), 1);
            QVERIFY2(esperado.contains(pastaInstalacao), qPrintable(paragrafo));
            // Using take removes each folder once it is checked, so a folder listed twice fails
            // the contains check.
            for (const QString& trecho : esperado.take(pastaInstalacao))
                QVERIFY2(motivo.contains(trecho), qPrintable(motivo + QStringLiteral(" / lacks: ") + trecho));
        }
        QVERIFY(codigos.isEmpty());
    }

    // With one installation the header switches to the singular wording and is followed at once by
    // the folder.
    void umaInstalacaoSemEmpresaNoSingular()
    {
        CriarInstalacao(disco + QStringLiteral("sistemaskor/"), {{QStringLiteral("OUTRA"), QStringLiteral("x")}});
        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QVERIFY(roteiro->Pedidos[0].Texto.startsWith(
            QStringLiteral("Foi encontrada uma instalação do TEV, mas sua empresa não pôde ser lida:\n\n") + disco +
            QStringLiteral("sistemaskor/\n")));
    }

    // Once any company is read, installations that fail are skipped without a message.
    void algumaEmpresaLidaSemMensagem()
    {
        Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12345678000195"),
                   QStringLiteral("Empresa Um Ltda"));
        Instalacao(QStringLiteral("sistemaskor/b/"), QStringLiteral("12345678909"), QStringLiteral("Fulano de Tal"));
        CriarInstalacao(disco + QStringLiteral("sistemaskor/c/"), {{QStringLiteral("OUTRA"), QStringLiteral("x")}});
        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(d.LvCaminhos->rowCount(), 2);
        QVERIFY(roteiro->Pedidos.empty());
    }

    void falhaAoDesligarDoBancoAnteriorNaoParaABusca()
    {
        // Two installations on a database whose commits the server refuses,
        // so whatever the order of the walk, the detach from it fails while
        // the next installation is read.
        Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12345678000195"),
                   QStringLiteral("Empresa Um Ltda"));
        CriarInstalacao(disco + QStringLiteral("sistemaskor/b/"),
                        {{QStringLiteral("BANCOTORMELA"), bancos.front()->Banco()}});
        // Commits on the shared database are refused from here on, so detaching from it fails
        // during the walk.
        RecusarConfirmacoes(*bancos.front());
        Instalacao(QStringLiteral("sistemaskor/c/"), QStringLiteral("12345678909"), QStringLiteral("Fulano de Tal"));

        TFrmConfiguracao d;
        Abrir(d);
        QVERIFY(roteiro->Pedidos.empty());
        QVERIFY(d.PnlConfiguracao->isVisible());
        // That failure must not stop the search: all three rows are still listed.
        QCOMPARE(d.LvCaminhos->rowCount(), 3);
    }

    // A kor.ini that exists but cannot be read is an error rather than a reason. The test expects
    // a Critical box titled "Quorvat", no panel and no exit code.
    void arquivoIlegivelVaiParaOErroPadrao()
    {
        Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12345678000195"),
                   QStringLiteral("Empresa Um Ltda"));
        const QString ini = disco + QStringLiteral("sistemaskor/b/inis/kor.ini");
        CriarInstalacao(disco + QStringLiteral("sistemaskor/b/"), {});
        QFile::remove(ini);
        if (::geteuid() == 0) {
            // Permissions do not bind the super-user; a file whose reads fail does.
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), ini));
        } else {
            // An empty file with every permission removed, so opening it fails for a normal user.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QFile::setPermissions(ini, QFileDevice::Permissions());
        }

        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QCOMPARE(roteiro->Pedidos[0].Icone, QMessageBox::Critical);
        QCOMPARE(roteiro->Pedidos[0].Titulo, QStringLiteral("Quorvat"));
        QVERIFY(!roteiro->Pedidos[0].Texto.isEmpty());
        QVERIFY(!d.findChild<QLabel*>(QStringLiteral("P_FrmConfiguracao")));
        QVERIFY(!d.PnlConfiguracao->isVisible());
        QVERIFY(!d.PnlBoasVindas->isVisible());
        QVERIFY(!d.Confirmado);
        QVERIFY(codigos.isEmpty());
    }

    void reativacaoVindaDeOutraJanelaRefazABusca()
    {
        Instalacao(QStringLiteral("sistemaskor/a/"), QStringLiteral("12345678000195"),
                   QStringLiteral("Empresa Um Ltda"));
        Instalacao(QStringLiteral("sistemaskor/b/"), QStringLiteral("12345678909"), QStringLiteral("Fulano de Tal"));
        TFrmConfiguracao d;
        Abrir(d);
        QCOMPARE(d.LvCaminhos->rowCount(), 2);
        Marcar(d, 0, true);

        // Back from one of the dialog's own message boxes: nothing changes.
        Instalacao(QStringLiteral("sistemaskor/c/"), QStringLiteral("11222333000181"), QStringLiteral("Terceira SA"));
        {
            // Returning from a box owned by the dialog must not rescan: the new installation c
            // stays unlisted and row 0 stays marked.
            QMessageBox caixa(QMessageBox::Information, Atencao, QStringLiteral("x"), QMessageBox::Ok, &d);
            caixa.show();
            QVERIFY(QTest::qWaitForWindowActive(&caixa));
            caixa.hide();
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTest::qWait(100);
            QCOMPARE(d.LvCaminhos->rowCount(), 2);
            QVERIFY(Marcada(d, 0));
        }

        // Back from another application: the focus left the program and
        // comes back to the dialog, as the platform announces it.
        {
            // Focus leaving the program and coming back, then a WindowActivate, must not rescan
            // either.
            emit qApp->focusWindowChanged(nullptr);
            emit qApp->focusWindowChanged(d.windowHandle());
            QEvent ativada(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&d, &ativada);
            QTest::qWait(100);
            QCOMPARE(d.LvCaminhos->rowCount(), 2);
            QVERIFY(Marcada(d, 0));
        }

        // Back from another window of the program: a new scan.
        QWidget outra;
        // Activating another window of the same program and then the dialog again does trigger a
        // rescan.
        outra.show();
        outra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&outra));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // QTRY_COMPARE is used because the rescan ends after activation; it then lists c too and
        // clears every mark.
        QTRY_COMPARE(d.LvCaminhos->rowCount(), 3);
        QVERIFY(!Marcada(d, 0) && !Marcada(d, 1) && !Marcada(d, 2));
    }

    void aparenciaEOrdemDeTabulacao()
    {
        TFrmConfiguracao d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Configuração"));
        // Fixed size, with minimum equal to maximum. The two panels take 231 pixels and the status
        // bar the remaining 19 of the 250.
        QCOMPARE(d.size(), QSize(570, 250));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(d.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(d.PnlConfiguracao->geometry(), QRect(0, 0, 570, 231));
        QCOMPARE(d.PnlBoasVindas->geometry(), QRect(0, 0, 570, 231));
        QCOMPARE(d.Label1->pos(), QPoint(8, 10));
        QVERIFY(d.Label1->width() >= d.Label1->fontMetrics().horizontalAdvance(d.Label1->text()));
        QCOMPARE(d.LvCaminhos->geometry(), QRect(8, 32, 554, 158));
        QCOMPARE(d.BtnConfirmar->geometry(), QRect(487, 198, 75, 25));
        QCOMPARE(d.Memo2->geometry(), QRect(16, 17, 550, 173));
        QCOMPARE(d.BtnContinuar->geometry(), QRect(487, 198, 75, 25));
        QCOMPARE(d.StatusBar1->geometry(), QRect(0, 231, 570, 19));
        QCOMPARE(d.BtnConfirmar->text(), QStringLiteral("&Confirmar"));
        QCOMPARE(d.BtnContinuar->text(), QStringLiteral("&Continuar"));
        QCOMPARE(d.Label1->text(), QStringLiteral("Marque a empresa que deseja configurar o aplicativo"));
        QVERIFY(d.Memo2->isReadOnly());
        QVERIFY(!(d.Memo2->focusPolicy() & Qt::TabFocus));
        QCOMPARE(d.Label1->font().pixelSize(), 13);
        QCOMPARE(d.Memo2->font().pixelSize(), 13);
        QCOMPARE(d.font().pixelSize(), 11);

        const QStringList cabecalhos{QStringLiteral(" X"), QStringLiteral("Cpf / Cnpj"), QStringLiteral("Razão social"),
                                     QStringLiteral("Caminho da pasta")};
        // The widths sum to 22+120+385 = 527 of the table's 554 pixels, with the folder column at
        // 0.
        const QList<int> larguras{22, 120, 385, 0};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(d.LvCaminhos->horizontalHeaderItem(c)->text(), cabecalhos[c]);
            QCOMPARE(d.LvCaminhos->columnWidth(c), larguras[c]);
        }
        // Column limits hold when the user drags a border.
        d.LvCaminhos->horizontalHeader()->resizeSection(1, 400);
        // Column 1 is capped at 150 and column 2 is held at 100 or more.
        QCOMPARE(d.LvCaminhos->columnWidth(1), 150);
        d.LvCaminhos->horizontalHeader()->resizeSection(2, 20);
        QCOMPARE(d.LvCaminhos->columnWidth(2), 100);
        // Tab goes from Confirmar to the table.
        QCOMPARE(ProximoNoTab(d.BtnConfirmar), d.LvCaminhos);
        QCOMPARE(ProximoNoTab(d.LvCaminhos), d.BtnContinuar); // the memo is skipped
    }

private:
    // Shows the dialog, lets its first activation scan, and waits until the
    // scan has ended one way or another.
    void Abrir(TFrmConfiguracao& d)
    {
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The wait ends at the first sign that the scan finished: either panel visible, a box
        // requested or an exit code recorded.
        QVERIFY(QTest::qWaitFor([&] {
            return d.PnlConfiguracao->isVisible() || d.PnlBoasVindas->isVisible() || !roteiro->Pedidos.empty() ||
                   !codigos.isEmpty();
        }));
        QTest::qWait(20);
    }
};

int main(int argc, char** argv)
{
    // The application object is built before the test object and lives until qExec returns.
    TAplicacao aplicacao(argc, argv);
    TesteConfiguracao teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_configuracao.moc"
