// Undoing an update on a database served by a real Firebird server: a wrong
// password is refused with the server's reason and changes nothing; the
// right one restores.

#include "atualizacaoteste.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList Dados = {
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 0, "
    "19)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, 0, 19)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)",
};

} // namespace

class TesteServidorDesfazer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!ServidorDeTeste())
            QSKIP("needs the Firebird test server (QUORVAT_TEST_FB_SERVER)");
    }

    void senhaErradaNadaMuda()
    {
        TAmbienteAtualizacao amb(true);
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        const QByteArray antes = amb.Soma();
        amb.AbrirJanela();
        amb.Atualizar();
        const QByteArray depois = amb.Soma();
        const QStringList arquivos = QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files);
        QCOMPARE(arquivos.size(), 1);
        const QString arquivo = PastaLog() + arquivos[0];

        const TSaida errada = Ferramenta({QStringLiteral("--sim"), arquivo}, QStringLiteral("senha-errada"));
        QCOMPARE(errada.Codigo, 1);
        QVERIFY2(errada.Erro.contains(QStringLiteral("nada foi alterado")) &&
                     errada.Erro.contains(QStringLiteral("password"), Qt::CaseInsensitive),
                 qPrintable(errada.Erro));
        QCOMPARE(amb.Soma(), depois);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));

        const TSaida certa = Ferramenta({QStringLiteral("--sim"), arquivo});
        QVERIFY2(certa.Codigo == 0, qPrintable(certa.Erro));
        QCOMPARE(amb.Soma(), antes);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("2"));
    }
};

QTEST_MAIN(TesteServidorDesfazer)
#include "test_servidor_desfazer.moc"
