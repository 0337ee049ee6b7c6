// The whole run by keyboard, in the real windows and boxes: choosing the
// company, the welcome letter, Atualizar, the preview, the question, the
// success box and closing the program. Every step sends keys to whatever
// widget has the keyboard focus, as a keyboard does; nothing is clicked.

#include "atualizacaoteste.h"

#include "common/ui/aplicacao.h"
#include "report/visualizador.h"
#include "support/instalacaoteste.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// One key for the widget with the focus (the active window when none has it).
struct Tecla {
    // The key handed to QTest::keyClick; Modificadores defaults to none, so a plain key can be
    // written as {Qt::Key_Down}.
    Qt::Key Codigo;
    Qt::KeyboardModifiers Modificadores = Qt::NoModifier;
};

// Gives keyClick a target even when no widget holds the focus; returns null only when no window is
// active either.
QWidget* Foco()
{
    if (QWidget* w = QApplication::focusWidget())
        return w;
    return QApplication::activeWindow();
}

// The steps: when `pronto` holds, the keys go (from a fresh event, so that a
// key that opens a modal window does not block the driver). `noFoco`, when
// set, is checked against the focus widget just before the keys.
struct Passo {
    // Printed with qInfo when the step fires, and named in every failure message.
    QString Nome;
    // Polled by the driver timer every 20 ms until it holds; it may also cache the window it finds
    // (dialogo, principal) for later steps.
    std::function<bool()> Pronto;
    // Called only when the step fires, so the key list can depend on the state at that moment,
    // such as the current row.
    std::function<std::vector<Tecla>()> Teclas;
    // Left empty, the step skips the focus check.
    std::function<QWidget*()> NoFoco = {};
};

// Matches only the active modal widget, and only when it is a visible QMessageBox whose text
// contains the fragment, so a step waits for that exact box and not for any box.
QMessageBox* CaixaCom(const QString& texto)
{
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return caixa && caixa->isVisible() && caixa->text().contains(texto) ? caixa : nullptr;
}

} // namespace

class TesteTeclado : public QObject {
    Q_OBJECT
private slots:
    // Drives the whole run from the company list to closing the main window, one Passo at a time,
    // with a watchdog that turns a stall into a failure.
    void atualizacaoInteiraPeloTeclado()
    {
        TAmbienteAtualizacao amb;
        // The extra product P4 has no 18 or 19 in any of the three columns.
        amb.Banco().Executar(LojaPequena);
        amb.Banco().Executar({QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                             "CARGATRIBPRO) VALUES ('P4', 'D', 20.5, 9, 15)")});
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        // A second company, after the first in the list: the user chooses.
        TPastaTemp outraPasta;
        // Owns the second installation's databases until the end of the test.
        std::vector<std::unique_ptr<TBancoTeste>> outros;
        CriarInstalacaoComEmpresa(outraPasta, outros,
                                  QString::fromUtf8(qgetenv("QUORVAT_DRIVES")) + QStringLiteral("sistemaskor/zoutra/"),
                                  QStringLiteral("11222333000181"), QStringLiteral("Outra Empresa Ltda"));
        // The real boxes and windows.
        DefinirDialogos(nullptr);
        // Holds the first failure; once it is set the driver sends nothing more, and the final
        // checks report it.
        QString erro;
        // A program exit during the run is itself a failure, unless an earlier failure already
        // explains it.
        DefinirEncerramento([&](int codigo) {
            if (erro.isEmpty())
                erro = QStringLiteral("the program ended with code %1").arg(codigo);
        });
        // Its destructor clears the exit callback on every way out of this method, including a
        // failed QVERIFY, so the lambda that holds erro by reference is never called after erro is
        // gone.
        struct Restaurar {
            ~Restaurar() { DefinirEncerramento({}); }
        } restaurar;

        TFrmConfiguracao* dialogo = nullptr;
        TFrmPrincipal* principal = nullptr;
        auto janelaAtiva = [](QWidget* w) { return w && w->isVisible() && QApplication::activeWindow() == w; };

        // The order matters: each step's Pronto waits for the window its keys are meant for, so
        // keys never reach the previous window while it is still closing.
        const std::vector<Passo> passos = {
            {QStringLiteral("lista: descer até a empresa e marcá-la com espaço"),
             [&] {
                 // The first modal dialog found is kept, so later steps still reach it while other
                 // windows are in front.
                 dialogo = dialogo ? dialogo : qobject_cast<TFrmConfiguracao*>(QApplication::activeModalWidget());
                 // Two rows means both companies are listed.
                 return dialogo && janelaAtiva(dialogo) && dialogo->PnlConfiguracao->isVisible() &&
                        dialogo->LvCaminhos->rowCount() == 2;
             },
             [&] {
                 std::vector<Tecla> teclas;
                 // With two rows, the target is row 0 when its company column reads "Loja de Teste
                 // Ltda" and row 1 otherwise.
                 const int linha =
                     dialogo->LvCaminhos->item(0, TFrmConfiguracao::ColRazao)->text() == "Loja de Teste Ltda" ? 0 : 1;
                 // One Down per row between the current row and the target; for example, current 0
                 // and target 1 give Down then Space. If the current row is already at the target,
                 // only Space is sent.
                 for (int i = dialogo->LvCaminhos->currentRow(); i < linha; ++i)
                     teclas.push_back({Qt::Key_Down});
                 teclas.push_back({Qt::Key_Space});
                 return teclas;
             },
             [&] { return static_cast<QWidget*>(dialogo->LvCaminhos); }},
            {QStringLiteral("lista: Alt+C confirma"),
             [&] {
                 // Ready only once the Space took effect: the current row is the chosen company
                 // and its mark is checked.
                 const int linha = dialogo->LvCaminhos->currentRow();
                 return linha >= 0 &&
                        dialogo->LvCaminhos->item(linha, TFrmConfiguracao::ColRazao)->text() == "Loja de Teste Ltda" &&
                        dialogo->LvCaminhos->item(linha, TFrmConfiguracao::ColMarca)->checkState() == Qt::Checked;
             },
             [] {
                 return std::vector<Tecla>{{Qt::Key_C, Qt::AltModifier}};
             }},
            {QStringLiteral("boas-vindas: Return continua"),
             [&] { return dialogo->PnlBoasVindas->isVisible() && dialogo->Confirmado; },
             [] { return std::vector<Tecla>{{Qt::Key_Return}}; },
             [&] { return static_cast<QWidget*>(dialogo->BtnContinuar); }},
            {QStringLiteral("janela principal: Alt+A atualiza"),
             [&] {
                 // Scans the top-level widgets because the main window is not modal; if several
                 // match, the last one found is kept.
                 for (QWidget* w : QApplication::topLevelWidgets())
                     if (auto* p = qobject_cast<TFrmPrincipal*>(w))
                         principal = p;
                 return principal && janelaAtiva(principal);
             },
             [] {
                 return std::vector<Tecla>{{Qt::Key_A, Qt::AltModifier}};
             }},
            {QStringLiteral("prévia: Escape fecha"),
             [&] {
                 auto* previa = qobject_cast<TVisualizadorRelatorio*>(QApplication::activeModalWidget());
                 return previa && janelaAtiva(previa);
             },
             [] { return std::vector<Tecla>{{Qt::Key_Escape}}; }},
            {QStringLiteral("pergunta: S responde Sim"),
             [&] { return CaixaCom(QStringLiteral("Deseja continuar com a atualização?")) != nullptr; },
             [] { return std::vector<Tecla>{{Qt::Key_S}}; }},
            {QStringLiteral("sucesso: Return fecha a caixa"),
             [&] { return CaixaCom(QStringLiteral("Concluído com sucesso.")) != nullptr; },
             [] { return std::vector<Tecla>{{Qt::Key_Return}}; }},
            {QStringLiteral("janela principal: Ctrl+W fecha"),
             [&] { return principal && janelaAtiva(principal) && principal->Btn_Atualizar->isEnabled(); },
             [] {
                 return std::vector<Tecla>{{Qt::Key_W, Qt::ControlModifier}};
             }},
        };

        // Index of the next step; enviando stays true from the moment a step fires until its keys
        // have all been sent.
        size_t proximo = 0;
        bool enviando = false;
        QTimer condutor;
        condutor.setInterval(20);
        QObject::connect(&condutor, &QTimer::timeout, [&] {
            // Only one step at a time: nothing is sent while keys are still pending, after the
            // last step, or after a failure.
            if (enviando || proximo >= passos.size() || !erro.isEmpty())
                return;
            const Passo& passo = passos[proximo];
            if (!passo.Pronto())
                return;
            // A wrong focus fails the step at once instead of sending keys to another widget.
            if (passo.NoFoco && Foco() != passo.NoFoco()) {
                erro =
                    QStringLiteral("%1: the focus is on %2").arg(passo.Nome, Foco() ? Foco()->objectName() : "nothing");
                return;
            }
            qInfo("%s", qPrintable(passo.Nome));
            enviando = true;
            // Advanced before the keys go out, so a slow step can never fire twice.
            ++proximo;
            // The key list is built now and copied into the lambda, so it reflects the state that
            // made Pronto true.
            QTimer::singleShot(0, [&, teclas = passo.Teclas()] {
                for (const Tecla& t : teclas)
                    QTest::keyClick(Foco(), t.Codigo, t.Modificadores);
                enviando = false;
            });
        });
        condutor.start();
        // A step that never comes must fail the test, not hang it: whatever
        // modal window is up is closed.
        QTimer vigia;
        // A single 30-second watchdog for the whole run, started before the main window is
        // created.
        vigia.setSingleShot(true);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (erro.isEmpty())
                erro = QStringLiteral("stopped before: %1 (active window: %2, focus: %3)")
                           .arg(proximo < passos.size() ? passos[proximo].Nome : QStringLiteral("the end"),
                                QApplication::activeWindow() ? QApplication::activeWindow()->objectName()
                                                             : QStringLiteral("none"),
                                Foco() ? Foco()->objectName() : QStringLiteral("none"));
            // The driver stops first, so no step fires while the windows are being closed.
            condutor.stop();
            // Closed from a fresh event, and repeated until no modal widget is left, so every
            // nested dialog loop returns and the main window's constructor can come back.
            QTimer::singleShot(0, [] {
                while (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            });
        });
        vigia.start(30000);

        // Creating the main window runs the company selection.
        auto janela = std::make_unique<TFrmPrincipal>();
        // The constructor has returned, so the company selection is over; any failure recorded
        // during it is reported here.
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        // The first company must be the one chosen; the message gives the chosen CNPJ and how many
        // steps had fired.
        QVERIFY2(janela->EmpresaAtual().CpfCnpj == CnpjTeste,
                 qPrintable(QStringLiteral("%1 after %2 steps").arg(janela->EmpresaAtual().CpfCnpj).arg(proximo)));
        janela->show();
        // Success is all steps sent, their keys returned and the main window closed by Ctrl+W; a
        // recorded failure ends the wait early.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (proximo == passos.size() && !enviando && !janela->isVisible()) || !erro.isEmpty(),
            qPrintable(
                QStringLiteral("stopped before: %1").arg(proximo < passos.size() ? passos[proximo].Nome : "the end")),
            60000);
        // Stopped before the checks, so the driver fires nothing more.
        condutor.stop();
        QVERIFY2(erro.isEmpty(), qPrintable(erro));

        // The run did its work: four products changed and marked.
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("4"));
        // No product keeps 18 or 19 in either column.
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO IN (18, 19) OR "
                                   "CARGATRIBPRO IN (18, 19)"),
                 QStringLiteral("0"));
    }

    // Every button of the selection dialog and of the main window is reached
    // by Tab, and the welcome letter is skipped.
    void botoesPeloTab()
    {
        TAmbienteAtualizacao amb;
        // An empty configuration file.
        amb.GravarIni({});
        DefinirDialogos(nullptr);
        QWidget* alcancado = nullptr;
        bool memoAlcancado = false;
        // Queued before the main window is created, so it runs inside the modal selection dialog
        // that the constructor opens.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFrmConfiguracao*>(QApplication::activeModalWidget());
            // If the welcome panel never shows, nothing is pressed, and QVERIFY(alcancado) below
            // fails.
            if (!d || !QTest::qWaitFor([&] { return d->PnlBoasVindas->isVisible(); }))
                return;
            // Four Tabs: Continuar must get the focus at some point, and Memo2 never should.
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(Foco(), Qt::Key_Tab);
                memoAlcancado = memoAlcancado || Foco() == d->Memo2;
                if (Foco() == d->BtnContinuar)
                    alcancado = d->BtnContinuar;
            }
            // Alt+C closes the dialog so the constructor can return.
            QTest::keyClick(Foco(), Qt::Key_C, Qt::AltModifier);
        });
        auto janela = std::make_unique<TFrmPrincipal>();
        QVERIFY(alcancado);
        QVERIFY(!memoAlcancado);
        janela->show();
        QVERIFY(QTest::qWaitForWindowActive(janela.get()));
        bool botao = false;
        // At most four Tabs to land on Btn_Atualizar.
        for (int i = 0; i < 4 && !botao; ++i) {
            QTest::keyClick(Foco(), Qt::Key_Tab);
            botao = Foco() == janela->Btn_Atualizar;
        }
        QVERIFY(botao);
    }
};

int main(int argc, char** argv)
{
    // The application must exist before the translations are loaded and before any widget is made.
    TAplicacao aplicacao(argc, argv);
    // As the program does: the boxes' buttons read "&Sim" and "&Não".
    if (!CarregarTraducoes(aplicacao))
        qFatal("Qt's Brazilian Portuguese translations are missing (qt6-translations-l10n)");
    TesteTeclado teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_teclado.moc"
