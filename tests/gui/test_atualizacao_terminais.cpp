// Replication markers: which terminals the settings file names, how their
// numbers are read, and the marker rows a run leaves.

#include "atualizacaoteste.h"

#include "atualizacao/terminais.h"
#include "common/ui/aplicacao.h"

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// Checks how an update run turns the settings file's PATHDSX lines into replication markers.
// NumeroTerminal is fed a table of names and the integers it must return. Full runs against a
// database seeded from Dados, whose two products are P1 and P2, are then checked for the SINCPROD
// and SINCPRODTERM rows they leave. Each run test builds a fresh TAmbienteAtualizacao and follows
// the same order: seed rows, write the settings lines, open the window, then call Atualizar. The
// later tests cover rows already present and a settings file changed while the markers are being
// written.
const QStringList Dados = {
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 0, "
    "19)",
};

} // namespace

class TesteAtualizacaoTerminais : public QObject {
    Q_OBJECT
private slots:
    void numeroTerminal_data()
    {
        // nome is the text handed to NumeroTerminal and numero is the int it must return; every
        // unreadable name is expected to give 0.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<int>("numero");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("12") << "12" << 12;
        // Leading zeros and leading blanks are accepted, but a trailing blank makes the whole name
        // unreadable.
        QTest::newRow("zeros a esquerda") << "007" << 7;
        QTest::newRow("brancos a esquerda") << "  3" << 3;
        QTest::newRow("branco a direita") << "3 " << 0;
        QTest::newRow("sinal +") << "+5" << 5;
        QTest::newRow("sinal -") << "-2" << -2;
        QTest::newRow("vazio") << "" << 0;
        QTest::newRow("so brancos") << "   " << 0;
        QTest::newRow("letra") << "A" << 0;
        QTest::newRow("misto") << "1A" << 0;
        // The prefixes "$", "X", "x" and "0X" read the rest as hexadecimal: "$A" gives 10 and
        // "X1F" gives 1*16+15 = 31.
        QTest::newRow("hex $") << "$A" << 10;
        QTest::newRow("hex X") << "X1F" << 31;
        QTest::newRow("hex x minusculo") << "x10" << 16;
        QTest::newRow("hex 0X") << "0X10" << 16;
        QTest::newRow("hex sem digitos") << "$" << 0;
        // Eight hex digits wrap into a signed int, so FFFFFFFF reads as -1; a ninth digit is out
        // of range and gives 0.
        QTest::newRow("hex 32 bits") << "$FFFFFFFF" << -1;
        QTest::newRow("hex 33 bits") << "$100000000" << 0;
        // Decimal input must fit in 32 bits: 2147483647 is kept and 2147483648 gives 0. The lowest
        // value is written as a 64-bit literal converted to int, because 2147483648 alone does not
        // fit an int.
        QTest::newRow("maior int32") << "2147483647" << 2147483647;
        QTest::newRow("acima de int32") << "2147483648" << 0;
        QTest::newRow("menor int32") << "-2147483648" << int(-2147483648LL);
        QTest::newRow("sinal sozinho") << "-" << 0;
        // Only ASCII digits count, so an Arabic-Indic digit gives 0.
        QTest::newRow("digito arabe") << QString::fromUtf8("\u0663") << 0;
    }
    void numeroTerminal()
    {
        QFETCH(QString, nome);
        QFETCH(int, numero);
        QCOMPARE(NumeroTerminal(nome), numero);
    }

    // Each row lists the settings lines written after the database line, whether P1's SINCPROD row
    // is expected, and the terminal numbers expected in SINCPRODTERM.
    void linhasDeTerminal_data()
    {
        QTest::addColumn<QStringList>("linhas");    // after the database line
        QTest::addColumn<bool>("sincProd");         // the product's SINCPROD row is written
        QTest::addColumn<QStringList>("terminais"); // its SINCPRODTERM terminals, ascending

        QTest::newRow("PATHDSX1 e PATHDSX12")
            << QStringList{"PATHDSX1=C:\\A", "PATHDSX12=C:\\B"} << true << QStringList{"1", "12"};
        QTest::newRow("minusculas") << QStringList{"pathdsx3=c:\\a"} << true << QStringList{"3"};
        QTest::newRow("sem linha de terminal") << QStringList{"OUTRA=1", "PATH=C:\\"} << false << QStringList{};
        QTest::newRow("arquivo so com o banco") << QStringList{} << false << QStringList{};
        // A line with "=" still counts as a terminal line when its number is missing, letters,
        // zero or negative. SINCPROD is written, but only numbers above zero produce a
        // SINCPRODTERM row.
        QTest::newRow("PATHDSX sem numero") << QStringList{"PATHDSX=C:\\A"} << true << QStringList{};
        QTest::newRow("PATHDSXA") << QStringList{"PATHDSXA=C:\\A"} << true << QStringList{};
        QTest::newRow("PATHDSX0") << QStringList{"PATHDSX0=C:\\A"} << true << QStringList{};
        QTest::newRow("negativo") << QStringList{"PATHDSX-4=C:\\A"} << true << QStringList{};
        // Without "=" the line is not a terminal line at all, so no SINCPROD row is written.
        QTest::newRow("sem igual") << QStringList{"PATHDSX9"} << false << QStringList{};
        // The text after PATHDSX may run to 19 characters and is still read, leading zeros
        // included. At 20 characters the line stops counting entirely.
        QTest::newRow("nome de 19 caracteres")
            << QStringList{"PATHDSX0000000000000000002=C:\\A"} << true << QStringList{"2"};
        QTest::newRow("nome de 20 caracteres")
            << QStringList{"PATHDSX00000000000000000002=C:\\A"} << false << QStringList{};
        // The "=" sits only after a key that is far longer than the length limit, so the line is
        // ignored as in the 20-character case.
        QTest::newRow("igual so no valor")
            << QStringList{"PATHDSX5 C:\\PASTA\\MUITO\\LONGA=1"} << false << QStringList{};
        // The same terminal named twice leaves one SINCPRODTERM row.
        QTest::newRow("terminal repetido")
            << QStringList{"PATHDSX2=C:\\A", "PATHDSX2=C:\\B"} << true << QStringList{"2"};
        // Hex names and a leading blank go through the same number reading. The query's ORDER BY
        // gives 7, 10, 31.
        QTest::newRow("hexadecimal e brancos") << QStringList{"PATHDSX$A=C:\\A", "PATHDSX0X1F=C:\\B", "PATHDSX 7=C:\\C"}
                                               << true << QStringList{"7", "10", "31"};
        // Only the first "=" ends the key, so an "=" inside the value does not matter.
        QTest::newRow("valor com igual") << QStringList{"PATHDSX4=C:\\A=B"} << true << QStringList{"4"};
    }
    void linhasDeTerminal()
    {
        QFETCH(QStringList, linhas);
        QFETCH(bool, sincProd);
        QFETCH(QStringList, terminais);

        TAmbienteAtualizacao amb;
        // Only P1 is seeded, so each marker table can hold at most one product's rows.
        amb.Banco().Executar(Dados.first());
        amb.GravarIni(linhas);
        amb.AbrirJanela();
        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));

        // Rows come back as columns joined by "|"; P1 is expected with ACAO 0 and REPLICADO 1.
        QCOMPARE(amb.Banco().Linhas("SELECT ID, ACAO, REPLICADO FROM SINCPROD"),
                 sincProd ? QStringList{"P1|0|1"} : QStringList{});
        QStringList esperados;
        for (const QString& t : terminais)
            esperados << QStringLiteral("P1|%1|0").arg(t);
        QCOMPARE(amb.Banco().Linhas("SELECT ID, TERMINAL, ACAO FROM SINCPRODTERM ORDER BY TERMINAL"), esperados);
        // Every SINCPRODTERM row written must carry a DATAHORA.
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPRODTERM WHERE DATAHORA IS NULL"), QStringLiteral("0"));
    }

    // Rows left by an earlier replication are refreshed, not duplicated.
    void marcadoresExistentesSaoAtualizados()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        // Stale rows dated 2020: some share a key with what the run writes (ACAO 0, terminal 3)
        // and some do not (ACAO 1, terminal 4).
        amb.Banco().Executar({
            "INSERT INTO SINCPROD (ID, ACAO, DATAHORA, REPLICADO) VALUES ('P1', 0, '2020-01-01 10:00:00', 0)",
            "INSERT INTO SINCPROD (ID, ACAO, DATAHORA, REPLICADO) VALUES ('P1', 1, '2020-01-01 10:00:00', 0)",
            "INSERT INTO SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) VALUES ('P1', 3, 0, '2020-01-01 10:00:00')",
            "INSERT INTO SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) VALUES ('P1', 4, 0, '2020-01-01 10:00:00')",
        });
        amb.GravarIni({"PATHDSX3=C:\\A"});
        amb.AbrirJanela();
        amb.Atualizar();

        // ACAO 1 and terminal 4 are other keys and stay as they were.
        QCOMPARE(amb.Banco().Linhas("SELECT ID, ACAO, REPLICADO, DATAHORA > '2020-01-01 10:00:00' FROM SINCPROD "
                                    "ORDER BY ID, ACAO"),
                 (QStringList{"P1|0|1|True", "P1|1|0|False", "P2|0|1|True"}));
        // Terminal 3 of P1 is refreshed in place rather than added again, and P2, which had no
        // rows, gets one for terminal 3.
        QCOMPARE(amb.Banco().Linhas("SELECT ID, TERMINAL, DATAHORA > '2020-01-01 10:00:00' FROM SINCPRODTERM "
                                    "ORDER BY ID, TERMINAL"),
                 (QStringList{"P1|3|True", "P1|4|False", "P2|3|True"}));
    }

    // The terminals are read once, as the markers begin: every product of
    // the run is marked for the same terminals, whatever happens to the
    // settings file while they are written.
    void arquivoAlteradoDuranteAMarcacao_data()
    {
        QTest::addColumn<bool>("remover");
        QTest::addColumn<QStringList>("esperados");
        // Both cases expect only terminal 4, the one named when the run began, for both products.
        QTest::newRow("outro terminal") << false << QStringList{"P1|4", "P2|4"};
        QTest::newRow("arquivo removido") << true << QStringList{"P1|4", "P2|4"};
    }
    void arquivoAlteradoDuranteAMarcacao()
    {
        QFETCH(bool, remover);
        QFETCH(QStringList, esperados);

        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({"PATHDSX4=C:\\A"});
        amb.AbrirJanela();
        // The callback sees texts shown during the run; when one ends in "[2/2]" it removes the
        // settings file or rewrites it with another terminal.
        amb.Atualizar({QMessageBox::Yes}, [&](const QString& texto) {
            if (!texto.endsWith(QStringLiteral("[2/2]")))
                return;
            if (remover)
                QFile::remove(amb.ArquivoIni());
            else
                amb.GravarIni({"PATHDSX5=C:\\A"}); // same size as before
        });
        QCOMPARE(amb.Banco().Linhas("SELECT ID, TERMINAL FROM SINCPRODTERM ORDER BY ID"), esperados);
        // One SINCPROD row is expected per product marked.
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QString::number(esperados.size()));
    }
};

int main(int argc, char** argv)
{
    // The application object is built before the test object and lives until qExec returns.
    TAplicacao aplicacao(argc, argv);
    TesteAtualizacaoTerminais teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "test_atualizacao_terminais.moc"
