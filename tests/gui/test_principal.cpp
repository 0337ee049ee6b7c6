// Start-up and the main window: the selection dialog run modally from the
// window's creation, the exit codes, and the company line.

#include "app/FrmPrincipal.h"
#include "common/instalacoes.h"
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "config/FrmConfiguracao.h"
#include "support/bancoteste.h"
#include "ambienteinstalacoes.h"
#include "support/pastatemp.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// How the user leaves the dialog.
enum class Saida {
    // The list page is where the dialog opens with more than one installation; in inicio only the
    // two-installation row leaves here.
    FecharNaLista,    // close box on the list page
    FecharBoasVindas, // close box on the welcome page
    Continuar,        // "Continuar" on the welcome page
    // The path becomes spaces and a tab, so a value of only whitespace must count as no path at
    // all.
    BancoEmBranco,    // welcome, but the settings file's path turned blank meanwhile
    BancoAusente,     // welcome, but the key disappeared meanwhile
};

} // namespace

// Registers the enum with Qt's meta-type system, which QTest::addColumn<Saida> and QFETCH need to
// store it in the data table.
Q_DECLARE_METATYPE(Saida)

class TestePrincipal : public QObject, private TAmbienteInstalacoes {
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around every test function, so each test begins with its own
    // Preparar and ends with its own Limpar.
    void init() { Preparar(); }
    void cleanup() { Limpar(); }

    void inicio_data()
    {
        // Each entry becomes a separate installation; the digit count decides which mask the
        // company line uses.
        QTest::addColumn<QStringList>("empresas"); // "number|name" per installation
        QTest::addColumn<Saida>("saida");
        // The exit codes recorded during start-up: empty when the window goes on, {1} when
        // start-up gives up.
        QTest::addColumn<QList<int>>("codigosEsperados");
        QTest::addColumn<QString>("mensagemEsperada"); // empty: none
        QTest::addColumn<QString>("linhaEmpresa");     // empty: not checked

        // With one installation the dialog opens on the welcome page, and closing it there still
        // keeps the company: no exit code and a filled company line.
        QTest::newRow("fechar_nas_boas_vindas")
            << QStringList{QStringLiteral("12345678000195|Empresa Um Ltda")} << Saida::FecharBoasVindas << QList<int>{}
            << QString() << QStringLiteral("CNPJ: 12.345.678/0001-95 - Empresa Um Ltda");
        // Eleven digits get the 123.456.789-09 mask, yet the label keeps the "CNPJ:" prefix.
        QTest::newRow("continuar_com_cpf")
            << QStringList{QStringLiteral("12345678909|Fulano de Tal")} << Saida::Continuar << QList<int>{} << QString()
            << QStringLiteral("CNPJ: 123.456.789-09 - Fulano de Tal");
        // Two installations open the list page; closing it ends start-up with code 1 and shows no
        // message.
        QTest::newRow("fechar_na_lista") << QStringList{QStringLiteral("12345678000195|Empresa Um Ltda"),
                                                        QStringLiteral("12345678909|Fulano de Tal")}
                                         << Saida::FecharNaLista << QList<int>{1} << QString() << QString();
        // Both "banco" rows expect the same notice and code 1, whether the key is blank or gone.
        QTest::newRow("caminho_do_banco_em_branco")
            << QStringList{QStringLiteral("12345678000195|Empresa Um Ltda")} << Saida::BancoEmBranco << QList<int>{1}
            << QStringLiteral("Nenhuma empresa selecionada.") << QString();
        QTest::newRow("sem_caminho_do_banco")
            << QStringList{QStringLiteral("12345678000195|Empresa Um Ltda")} << Saida::BancoAusente << QList<int>{1}
            << QStringLiteral("Nenhuma empresa selecionada.") << QString();
    }
    void inicio()
    {
        QFETCH(QStringList, empresas);
        QFETCH(Saida, saida);
        QFETCH(QList<int>, codigosEsperados);
        QFETCH(QString, mensagemEsperada);
        QFETCH(QString, linhaEmpresa);

        // Installation i goes under sistemaskor/i/, e.g. sistemaskor/0/ and sistemaskor/1/ for two
        // entries; partes[0] is the number and partes[1] the name.
        for (int i = 0; i < empresas.size(); ++i) {
            const QStringList partes = empresas[i].split(QLatin1Char('|'));
            Instalacao(QStringLiteral("sistemaskor/%1/").arg(i), partes[0], partes[1]);
        }

        // These flags are written by the lambda, which captures them by reference, and read after
        // the window's constructor returns.
        QString tituloDialogo;
        bool listaVista = false;
        bool boasVindasVista = false;
        bool esperou = false;
        // Set before TFrmPrincipal is built, because the constructor runs the dialog: right after
        // construction the test expects exactly one modal shown.
        roteiro->AoModal = [&](QDialog& janela) {
            auto& d = static_cast<TFrmConfiguracao&>(janela);
            tituloDialogo = d.windowTitle();
            d.show();
            // If the dialog never becomes active, esperou stays false and QVERIFY(esperou) fails
            // the row instead of clicking widgets that are not on screen.
            if (!QTest::qWaitForWindowActive(&d))
                return int(QDialog::Rejected);
            // The dialog chooses its page only after it is shown, so this polls, within qWaitFor's
            // default timeout, until one of the two panels is visible.
            esperou = QTest::qWaitFor([&] { return d.PnlConfiguracao->isVisible() || d.PnlBoasVindas->isVisible(); });
            listaVista = d.PnlConfiguracao->isVisible();
            boasVindasVista = d.PnlBoasVindas->isVisible();
            if (saida == Saida::Continuar)
                QTest::mouseClick(d.BtnContinuar, Qt::LeftButton);
            else {
                // The settings file is rewritten while the dialog is still open, after it has read
                // it and before the main window reads it.
                if (saida == Saida::BancoEmBranco)
                    GravarKorIni(Caminho(), {{QStringLiteral("BANCOTORMELA"), QStringLiteral("  \t ")}});
                if (saida == Saida::BancoAusente)
                    GravarKorIni(Caminho(), {{QStringLiteral("OUTRA"), QStringLiteral("x")}});
                d.close();
            }
            // Returns the dialog's own result after the click or the close, so the main window
            // sees what the dialog decided.
            return d.result();
        };

        TFrmPrincipal janela;
        QCOMPARE(roteiro->ModaisMostrados, 1);
        QVERIFY(esperou);
        QCOMPARE(tituloDialogo, QStringLiteral("Configuração - v.2"));
        QCOMPARE(listaVista, saida == Saida::FecharNaLista);
        QCOMPARE(boasVindasVista, saida != Saida::FecharNaLista);
        // Exit codes are collected, not acted on, so the window object survives and can be
        // inspected below.
        QCOMPARE(codigos, codigosEsperados);
        // The title is set even on rows that end start-up with code 1.
        QCOMPARE(janela.windowTitle(), QStringLiteral("Quorvat - v.2"));
        if (mensagemEsperada.isEmpty()) {
            // Pedidos records the message boxes asked for; rows without an expected text must ask
            // for none.
            QVERIFY(roteiro->Pedidos.empty());
        } else {
            QCOMPARE(roteiro->Pedidos.size(), size_t(1));
            QCOMPARE(roteiro->Pedidos[0].Texto, mensagemEsperada);
            QCOMPARE(roteiro->Pedidos[0].Titulo, QStringLiteral("Atenção!"));
            QCOMPARE(roteiro->Pedidos[0].Icone, QMessageBox::Information);
        }
        if (!linhaEmpresa.isEmpty()) {
            QCOMPARE(janela.LblEmpresa->text(), linhaEmpresa);
            // section(0, 0) keeps the digits before the '|', which must match the unformatted
            // number the window holds.
            QCOMPARE(janela.EmpresaAtual().CpfCnpj, empresas[0].section(QLatin1Char('|'), 0, 0));
            // The main window's connection must point at the database of the first installation.
            QCOMPARE(janela.SQLConnection1.Banco(), bancos.front()->Banco());
            QVERIFY(janela.Btn_Atualizar->isEnabled());
        }
        // Building the window does not show it.
        QVERIFY(!janela.isVisible());
    }

    void empresaIlegivelDizPorQueEEncerra()
    {
        const QString loja = Instalacao(QStringLiteral("sistemaskor/"), QStringLiteral("12345678000195"),
                                        QStringLiteral("Empresa Um Ltda"));
        // Only a path in the temporary folder; nothing creates the file, so reading it as a
        // database fails.
        const QString sumiu = pasta->Arquivo(QStringLiteral("sumiu.fdb"));
        bool confirmou = false;
        roteiro->AoModal = [&](QDialog& janela) {
            janela.show();
            // No click: the test waits until the dialog sets Confirmado by itself.
            confirmou = QTest::qWaitForWindowActive(&janela) &&
                        QTest::qWaitFor([&] { return static_cast<TFrmConfiguracao&>(janela).Confirmado; });
            // The database goes away between the choice and the main window.
            GravarKorIni(loja, {{QStringLiteral("BANCOTORMELA"), sumiu}});
            janela.close();
            return janela.result();
        };
        TFrmPrincipal janela;
        QVERIFY(confirmou);
        // The reason instead of a window with an empty company line, then
        // the exit code of the other start-up failures.
        QCOMPARE(codigos, QList<int>{1});
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        const PedidoCaixa& p = roteiro->Pedidos[0];
        QCOMPARE(p.Titulo, QStringLiteral("Atenção!"));
        QCOMPARE(p.Icone, QMessageBox::Information);
        QVERIFY2(
            p.Texto.startsWith(QStringLiteral("Não foi possível ler a empresa da instalação \"%1\".\n\n").arg(loja)),
            qPrintable(p.Texto));
        QVERIFY2(p.Texto.contains(QStringLiteral("O banco de dados \"%1\" não pôde ser lido: ").arg(sumiu)),
                 qPrintable(p.Texto));
        // The reason from the database layer is appended after the two fixed sentences.
        QVERIFY(p.Texto.contains(QStringLiteral("I/O error")));
        QVERIFY(janela.EmpresaAtual().CpfCnpj.isEmpty());
        // Guards against the label being built from an empty number.
        QVERIFY(!janela.LblEmpresa->text().startsWith(QStringLiteral("CNPJ:  - ")));
    }

    void linhaDaEmpresaEmTextoPuro()
    {
        // A name as the database holds it, with characters that markup would eat.
        Instalacao(QStringLiteral("sistemaskor/"), QStringLiteral("12345678000195"),
                   QStringLiteral("<b>Bar & Lanches</b> <i>do Zé</i>"));
        bool confirmou = false;
        roteiro->AoModal = [&](QDialog& janela) {
            janela.show();
            confirmou = QTest::qWaitForWindowActive(&janela) &&
                        QTest::qWaitFor([&] { return static_cast<TFrmConfiguracao&>(janela).Confirmado; });
            janela.close();
            return janela.result();
        };
        TFrmPrincipal janela;
        QVERIFY(confirmou);
        QVERIFY(codigos.isEmpty());
        QCOMPARE(janela.LblEmpresa->text(),
                 QStringLiteral("CNPJ: 12.345.678/0001-95 - <b>Bar & Lanches</b> <i>do Zé</i>"));
        // With Qt's automatic text format the label would take the name for rich text and drop the
        // tags; PlainText keeps them as characters.
        QCOMPARE(janela.LblEmpresa->textFormat(), Qt::PlainText);
    }

    void erroNaCriacaoVaiParaOErroPadrao()
    {
        const QString loja = Instalacao(QStringLiteral("sistemaskor/"), QStringLiteral("12345678000195"),
                                        QStringLiteral("Empresa Um Ltda"));
        bool confirmou = false;
        roteiro->AoModal = [&](QDialog& janela) {
            janela.show();
            confirmou = QTest::qWaitForWindowActive(&janela) &&
                        QTest::qWaitFor([&] { return static_cast<TFrmConfiguracao&>(janela).Confirmado; });
            // The settings file becomes unreadable before the main window reads it.
            const QString ini = loja + QStringLiteral("inis/kor.ini");
            // The old file is removed first so the link or the new empty file takes its name.
            QFile::remove(ini);
            // Root ignores permission bits, so for root the file becomes a link to /proc/self/mem,
            // whose start is not a mapped address and cannot be read.
            if (::geteuid() == 0) {
                QFile::link(QStringLiteral("/proc/self/mem"), ini);
            } else {
                QFile f(ini);
                if (f.open(QIODevice::WriteOnly))
                    f.close();
                // An empty Permissions() clears every bit, so an ordinary user cannot open the
                // file.
                QFile::setPermissions(ini, QFileDevice::Permissions());
            }
            janela.close();
            return janela.result();
        };
        TFrmPrincipal janela;
        QVERIFY(confirmou);
        // The error does not end start-up: no exit code, only a critical message box.
        QVERIFY(codigos.isEmpty());
        QCOMPARE(roteiro->Pedidos.size(), size_t(1));
        QCOMPARE(roteiro->Pedidos[0].Icone, QMessageBox::Critical);
        QCOMPARE(roteiro->Pedidos[0].Titulo, QStringLiteral("Quorvat"));
        QVERIFY(!roteiro->Pedidos[0].Texto.isEmpty());
        // The window still opens, with what the steps before the error set.
        QCOMPARE(janela.windowTitle(), QStringLiteral("Quorvat - v.2"));
        QVERIFY(janela.EmpresaAtual().CpfCnpj.isEmpty());
        QVERIFY(janela.Btn_Atualizar->isEnabled());
    }

    void aparencia()
    {
        // Rejects at once without showing the dialog, which is enough to reach code 1 and still
        // get a built window to measure.
        roteiro->AoModal = [](QDialog&) { return int(QDialog::Rejected); };
        TFrmPrincipal janela;
        QCOMPARE(codigos, QList<int>{1});
        QCOMPARE(janela.size(), QSize(594, 260));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(janela.minimumSize(), janela.maximumSize());
        QVERIFY(!(janela.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(janela.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(janela.LblEmpresa->geometry(), QRect(7, 16, 580, 16));
        QCOMPARE(janela.Label1->geometry(), QRect(7, 54, 580, 76));
        QCOMPARE(janela.Bevel1->geometry(), QRect(100, 159, 400, 1));
        QCOMPARE(janela.Label2->geometry(), QRect(7, 173, 580, 16));
        QCOMPARE(janela.Btn_Atualizar->geometry(), QRect(250, 207, 100, 25));
        // The status bar runs the full width and ends at 241 + 19 = 260, the window's bottom.
        QCOMPARE(janela.StatusBar1->geometry(), QRect(0, 241, 594, 19));
        QCOMPARE(janela.Btn_Atualizar->text(), QStringLiteral("&Atualizar"));
        QCOMPARE(janela.Label2->text(),
                 QStringLiteral("Clique em atualizar para alterar o cadastro de produtos conforme texto acima."));
        QVERIFY(janela.Label1->text().startsWith(QStringLiteral("\"Esse aplicativo alterará todos os produtos")));
        QVERIFY(janela.Label1->text().endsWith(QStringLiteral("art 15\u00BA da Lei do ICMS 7.014/96.\"")));
        QVERIFY(janela.Label1->wordWrap());
        QCOMPARE(janela.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(janela.Label1->font().pixelSize(), 16);
        QCOMPARE(janela.Label2->font().pixelSize(), 13);
        QCOMPARE(janela.LblEmpresa->font().pixelSize(), 13);
        QCOMPARE(janela.Label1->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
};

int main(int argc, char** argv)
{
    // The application object is created before any widget, and qExec is called by hand instead of
    // QTEST_MAIN so the program's own application class is used.
    TAplicacao aplicacao(argc, argv);
    TestePrincipal teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_principal.moc"
