// The three programs' command lines as a technician meets them over SSH:
// --help and --version answered on standard output with no display at all,
// a wrong option refused in a few lines with status 2.

#include "app/opcoesprograma.h"
#include "platform/versao.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

using namespace quorvat;

namespace {

// Codigo stays -1 when Executar gives up on a program that did not start or finish, and becomes -2
// after a crash, so a broken run can never match an expected status of 0, 1 or 2.
struct Execucao {
    int Codigo = -1;
    QString Saida;
    QString Erros;
};

// Run without any display: no X server, no Wayland, no platform chosen.
Execucao Executar(const QString& programa, const QStringList& argumentos)
{
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // Strips these four variables from a copy of the test's own environment, so neither a display
    // nor a platform the test runs under reaches the child.
    for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        ambiente.remove(QString::fromLatin1(nome));
    processo.setProcessEnvironment(ambiente);
    // QUORVAT_BIN_DIR is a string macro joined to "/" by literal concatenation; the program name
    // is appended at run time.
    processo.start(QStringLiteral(QUORVAT_BIN_DIR "/") + programa, argumentos);
    // Waits at most 10 s to start and 30 s to finish; on either failure the child is killed and
    // reaped, and the default Execucao (Codigo -1) is returned, so a hung program fails a compare
    // instead of stalling the test.
    if (!processo.waitForStarted(10000) || !processo.waitForFinished(30000)) {
        processo.kill();
        processo.waitForFinished();
        return {};
    }
    Execucao e;
    // exitCode() means nothing after a crash, so -2 stands in its place.
    e.Codigo = processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -2;
    e.Saida = QString::fromUtf8(processo.readAllStandardOutput());
    e.Erros = QString::fromUtf8(processo.readAllStandardError());
    return e;
}

} // namespace

// Programas and QuorvatSemTela run the built binaries; OpcoesDoQuorvat calls ResponderOpcoes in
// process, so it can set haTela without touching the environment.
class TesteLinhaComando : public QObject {
    Q_OBJECT
private slots:
    // One row per program, so every check in Programas runs three times: quorvat, korini and
    // quorvat-desfazer.
    void Programas_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::newRow("quorvat") << u"quorvat"_qs;
        QTest::newRow("korini") << u"korini"_qs;
        QTest::newRow("quorvat-desfazer") << u"quorvat-desfazer"_qs;
    }

    void Programas()
    {
        QFETCH(QString, programa);

        // Exactly one line on standard output, "<programa> (Quorvat) <version>\n", and an empty
        // standard error.
        const Execucao versao = Executar(programa, {u"--version"_qs});
        QCOMPARE(versao.Codigo, 0);
        QCOMPARE(versao.Erros, QString());
        QCOMPARE(versao.Saida, QStringLiteral("%1 (Quorvat) %2\n").arg(programa, QString::fromUtf8(VersaoQuorvat)));

        // The long and the short help form must give the same kind of answer: status 0, usage on
        // standard output naming the program and listing --version.
        for (const QString& ajuda : {u"--help"_qs, u"-h"_qs}) {
            const Execucao e = Executar(programa, {ajuda});
            QCOMPARE(e.Codigo, 0);
            QCOMPARE(e.Erros, QString());
            QVERIFY2(e.Saida.startsWith(QStringLiteral("Uso: %1").arg(programa)), qPrintable(e.Saida));
            QVERIFY(e.Saida.contains(u"--version"_qs));
        }

        // Short: the reason and where to look, not the whole usage.
        const Execucao errada = Executar(programa, {u"--frob"_qs});
        QCOMPARE(errada.Codigo, 2);
        QCOMPARE(errada.Saida, QString());
        QVERIFY2(errada.Erros.startsWith(QStringLiteral("%1: opção desconhecida: --frob\n").arg(programa)),
                 qPrintable(errada.Erros));
        // Counts newline characters, so the whole refusal fits in at most two lines ending in
        // newlines.
        QVERIFY2(errada.Erros.count(u'\n') <= 2, qPrintable(errada.Erros));
        QVERIFY(errada.Erros.contains(QStringLiteral("%1 --help").arg(programa)));
    }

    // Over SSH without X forwarding: a message in Portuguese and status 1,
    // not Qt's abort.
    void QuorvatSemTela()
    {
        // No arguments and, through Executar, no display variables: the window program itself must
        // notice it has no screen.
        const Execucao e = Executar(u"quorvat"_qs, {});
        QCOMPARE(e.Codigo, 1);
        QCOMPARE(e.Saida, QString());
        QVERIFY2(e.Erros.startsWith(u"quorvat: não há tela gráfica"_qs), qPrintable(e.Erros));
        // "platform plugin" would be Qt's own text when it fails to load a platform, which must
        // not show through.
        QVERIFY2(!e.Erros.contains(u"platform plugin"_qs), qPrintable(e.Erros));
    }

    // What the window program lets through to Qt, and what it answers itself.
    void OpcoesDoQuorvat_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("codigo"); // -1: starts as usual
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("haTela");
        // Rows with haTela true isolate option parsing; the false rows check that an explicit
        // -platform or -display still lets the program start (-1), and that help and a wrong
        // option are answered before the missing display.
        QTest::newRow("nothing") << QStringList{} << -1 << QString() << true;
        QTest::newRow("Qt option with its value") << QStringList{u"-platform"_qs, u"xcb"_qs} << -1 << QString() << true;
        QTest::newRow("Qt option with two dashes and =")
            << QStringList{u"--style=Fusion"_qs, u"-reverse"_qs} << -1 << QString() << true;
        QTest::newRow("display and geometry")
            << QStringList{u"-display"_qs, u":1"_qs, u"-geometry"_qs, u"800x600"_qs} << -1 << QString() << true;
        QTest::newRow("help wins after a Qt option")
            << QStringList{u"-platform"_qs, u"xcb"_qs, u"--help"_qs} << 0 << QString() << true;
        QTest::newRow("unknown option") << QStringList{u"--sim"_qs} << 2 << u"opção desconhecida: --sim"_qs << true;
        QTest::newRow("Qt option without its value")
            << QStringList{u"-platform"_qs} << 2 << u"falta o valor da opção -platform"_qs << true;
        QTest::newRow("a value-less Qt option given one")
            << QStringList{u"-reverse=1"_qs} << 2 << u"opção desconhecida: -reverse=1"_qs << true;
        QTest::newRow("an argument") << QStringList{u"/tmp/banco.fdb"_qs} << 2
                                     << u"argumento inesperado: /tmp/banco.fdb"_qs << true;
        QTest::newRow("a lone dash") << QStringList{u"-"_qs} << 2 << u"argumento inesperado: -"_qs << true;
        QTest::newRow("no display") << QStringList{} << 1 << u"não há tela gráfica"_qs << false;
        QTest::newRow("no display, but a platform given")
            << QStringList{u"-platform"_qs, u"offscreen"_qs} << -1 << QString() << false;
        QTest::newRow("no display, platform with =") << QStringList{u"--platform=vnc"_qs} << -1 << QString() << false;
        QTest::newRow("no display in the environment, one given")
            << QStringList{u"-display"_qs, u"localhost:10"_qs} << -1 << QString() << false;
        QTest::newRow("no display: help still answered") << QStringList{u"--help"_qs} << 0 << QString() << false;
        QTest::newRow("no display: a wrong option first")
            << QStringList{u"--frob"_qs} << 2 << u"opção desconhecida"_qs << false;
    }

    void OpcoesDoQuorvat()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QFETCH(bool, haTela);
        // An empty result means the program goes on to start as usual (codigo -1 in the rows); a
        // filled one carries the status and the text to print.
        const auto resposta = ResponderOpcoes(argumentos, haTela);
        if (codigo < 0) {
            QVERIFY(!resposta);
            return;
        }
        QVERIFY(resposta);
        QCOMPARE(resposta->Codigo, codigo);
        // A status of 0 is checked through Saida (the usage), any other through Erro containing
        // the row's message.
        if (codigo == 0)
            QVERIFY(resposta->Saida.startsWith(u"Uso: quorvat"_qs));
        else
            QVERIFY2(resposta->Erro.contains(mensagem), qPrintable(resposta->Erro));
    }
};

// No QApplication is made in the test process, so it needs no display itself; only the children
// are checked for display handling.
QTEST_GUILESS_MAIN(TesteLinhaComando)
#include "test_linhacomando.moc"
