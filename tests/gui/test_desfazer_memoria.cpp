// Restoring takes memory for a batch of rows, not for the file: the tool,
// with its data segment limited far below what the file would take if read
// whole (about 20 bytes of memory per byte of file), checks and restores a
// large file completely, markers and audit row included.

#include "atualizacaoteste.h"

#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"

#include <sys/resource.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// Rows of the file (QUORVAT_TESTE_DESFAZER_LINHAS changes it, to measure).
int LinhasDoArquivo()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVAT_TESTE_DESFAZER_LINHAS", &ok);
    return ok && n > 0 ? n : 250000;
}

// The tool's data segment (heap and private memory): its own needs, the
// Firebird engine's cache and one batch of rows, not the file.
constexpr rlim_t LimiteDados = 160ULL * 1024 * 1024;

// n products at 20.5 written by one transaction, as a run leaves them;
// returns that transaction's number.
qint64 ProdutosAtualizados(const TBancoTeste& banco, int n)
{
    // The numbers 0..n-1 from the digits of a small table, in one INSERT.
    banco.Executar(QStringLiteral("CREATE TABLE DIGITOS (D INTEGER)"));
    for (int d = 0; d < 10; ++d)
        banco.Executar(QStringLiteral("INSERT INTO DIGITOS VALUES (%1)").arg(d));
    QStringList de;
    QStringList soma;
    qint64 peso = 1;
    for (int k = 0; peso < n; ++k, peso *= 10) {
        de.append(QStringLiteral("DIGITOS D%1").arg(k));
        soma.append(QStringLiteral("D%1.D * %2").arg(k).arg(peso));
    }
    banco.Executar(QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, "
                                  "CARGATRIBPRO) SELECT LPAD(CAST(N AS VARCHAR(20)), 20, '0'), 'P', 20.5, 0, 20.5 "
                                  "FROM (SELECT %1 AS N FROM %2) WHERE N < %3")
                       .arg(soma.join(QStringLiteral(" + ")), de.join(QStringLiteral(", ")))
                       .arg(n));
    return banco.Valor(QStringLiteral("SELECT MAX(RDB$RECORD_VERSION) FROM PRODUTOS")).toLongLong();
}

// That transaction's undo file: every product was 18 / 7.31 / 7.31 before
// (the burden as the run writes a double: 17 significant digits).
QByteArray Arquivo(const TAmbienteAtualizacao& amb, qint64 transacao, int n)
{
    ArquivoDesfazer a;
    a.Banco = amb.Banco().Banco();
    a.Instalacao = amb.ArquivoIni().chopped(QStringLiteral("inis/kor.ini").size());
    a.Documento = CnpjTeste;
    a.Empresa = QStringLiteral("Loja de Teste Ltda");
    a.DataHora = QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3, 42));
    a.Transacao = transacao;
    a.Produtos = n;
    TabelaDesfazer p{QStringLiteral("PRODUTOS"),
                     {QStringLiteral("IDPRODUTO")},
                     {QStringLiteral("ALIQUOTAPRO"), QStringLiteral("REDUCAOPRO"), QStringLiteral("CARGATRIBPRO")},
                     {},
                     {}};
    for (int i = 0; i < n; ++i)
        p.LinhasGravadas += "linha,\"PRODUTOS\",\"" + QByteArray::number(i).rightJustified(20, '0') +
                            "\",18,7.3100,7.3099999999999996,20.5,0.0000,20.5\n";
    a.Tabelas.push_back(std::move(p));
    return SerializarDesfazer(a);
}

// Runs quorvat-desfazer with its data segment limited.
TSaida FerramentaLimitada(const QStringList& argumentos)
{
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit limite{LimiteDados, LimiteDados};
        ::setrlimit(RLIMIT_DATA, &limite);
    });
    p.start(QStringLiteral(QUORVAT_BIN_DIR "/quorvat-desfazer"), argumentos);
    if (!p.waitForFinished(600000))
        throw std::runtime_error("quorvat-desfazer did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TesteDesfazerMemoria : public QObject {
    Q_OBJECT
private slots:
    void arquivoGrandeRestauradoComMemoriaDeUmLote()
    {
        const int n = LinhasDoArquivo();
        TAmbienteAtualizacao amb;
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV"), QStringLiteral("PATHDSX2=D:\\TEV")});
        const qint64 transacao = ProdutosAtualizados(amb.Banco(), n);
        const QString caminho = PastaLog() + QStringLiteral("Desfazer-grande.csv");
        {
            const QByteArray bytes = Arquivo(amb, transacao, n);
            // Read whole, the file would take some 20 times its size.
            QVERIFY(rlim_t(bytes.size()) * 8 > LimiteDados);
            GravarArquivoDuravel(caminho, bytes);
        }
        const QString quantos = QString::number(n);

        const TSaida previa = FerramentaLimitada({caminho});
        QVERIFY2(previa.Codigo == 0, qPrintable(previa.Erro));
        QVERIFY2(previa.Saida.contains(QStringLiteral("PRODUTOS: %1 linhas a restaurar, 0 alteradas").arg(quantos)),
                 qPrintable(previa.Saida));
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO = 20.5")), quantos);

        const TSaida s = FerramentaLimitada({QStringLiteral("--sim"), caminho});
        QVERIFY2(s.Codigo == 0, qPrintable(s.Erro));
        QVERIFY2(s.Saida.contains(QStringLiteral("Desfeita a atualização de %1 produtos.").arg(quantos)),
                 qPrintable(s.Saida));
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS WHERE ALIQUOTAPRO = 18 AND "
                                                  "REDUCAOPRO = 7.31 AND CARGATRIBPRO > 7.309 AND CARGATRIBPRO < "
                                                  "7.311")),
                 quantos);
        // Markers for every product restored, in pages, for both terminals.
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM SINCPROD")), quantos);
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM SINCPRODTERM")), QString::number(2 * n));
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM AUDITORIA WHERE HISTORICO STARTING WITH "
                                                  "'Desfeita a atualização de alíquota de '")),
                 QStringLiteral("1"));
    }

    // A file that changes while its rows go to the database (its last row,
    // after the check): nothing is committed, the file is refused.
    void arquivoAlteradoDuranteARestauracaoNadaMuda()
    {
        const int n = 1000;
        TAmbienteAtualizacao amb;
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        const qint64 transacao = ProdutosAtualizados(amb.Banco(), n);
        const QString caminho = PastaLog() + QStringLiteral("Desfazer-alterado.csv");
        const QByteArray bytes = Arquivo(amb, transacao, n);
        GravarArquivoDuravel(caminho, bytes);
        const QByteArray antes = amb.Soma();

        TLeitorDesfazer leitor(caminho);
        {
            // In place, as an editor or a copy over it would.
            QFile f(caminho);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(bytes.indexOf(",18,", bytes.lastIndexOf("\nlinha,"))));
            QCOMPARE(f.write(",12,"), 4);
        }
        try {
            Restaurar(amb.Banco().Parametros(), leitor, true);
            QFAIL("a file changed after its check was restored");
        } catch (const EArquivoDesfazer& e) {
            QVERIFY2(e.Mensagem().contains(QStringLiteral("mudou depois de conferido")), qPrintable(e.Mensagem()));
        }
        QCOMPARE(amb.Soma(), antes);
        QCOMPARE(amb.Banco().Valor(QStringLiteral("SELECT COUNT(*) FROM AUDITORIA")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TesteDesfazerMemoria)
#include "test_desfazer_memoria.moc"
