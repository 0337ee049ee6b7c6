// Only the file of the data as it is now is restored: an older file after a
// later run, a file whose run never committed, a file of a database the
// installation no longer uses, and a file edited to name other tables or
// keys change nothing.

#include "atualizacaoteste.h"

#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList Dados = {
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "18)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 0, "
    "12)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, 0, 19)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)",
};

QStringList Arquivos() { return QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files, QDir::Name); }

// The small shop above, one installation, the main window open.
void Preparar(TAmbienteAtualizacao& amb)
{
    amb.Banco().Executar(Dados);
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
    amb.AbrirJanela();
}

// One run, its database let go (the embedded engine opens a file for one
// process at a time): the undo file it left.
QString UmaAtualizacao(TAmbienteAtualizacao& amb)
{
    Preparar(amb);
    amb.Atualizar();
    amb.Janela().SQLConnection1.Desconectar();
    return PastaLog() + Arquivos().value(0);
}

// The bytes with their checksum made again: anyone can, the sum only tells
// a damaged file.
QByteArray ComSoma(QByteArray bytes)
{
    bytes.truncate(bytes.lastIndexOf("sha256,"));
    return bytes + "sha256," + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
}

} // namespace

class TesteDesfazerDadosAtuais : public QObject {
    Q_OBJECT
private slots:
    // Run 1, undone; another user sets P1 to 19; run 2. The first file
    // again would set P1 back to 18, which it was before run 1, not before
    // run 2: P1 (and every row run 2 wrote) is kept.
    void arquivoAntigoDepoisDeOutraAtualizacao()
    {
        TAmbienteAtualizacao amb;
        Preparar(amb);
        amb.Atualizar();
        const QString primeiro = PastaLog() + Arquivos().value(0);
        const ArquivoDesfazer arquivo1 = LerDesfazer(LerBytesArquivo(primeiro).value_or(QByteArray()));
        Restaurar(amb.Banco().Parametros(), arquivo1, true);
        amb.Banco().Executar("UPDATE PRODUTOS SET ALIQUOTAPRO = 19 WHERE IDPRODUTO = 'P1'");
        const QByteArray antesDaSegunda = amb.Soma();
        amb.DefinirHoje(QDateTime(QDate(2024, 2, 8), QTime(10, 0)));
        amb.Atualizar();
        QCOMPARE(Arquivos().size(), 2);
        const QByteArray depoisDaSegunda = amb.Soma();
        amb.Janela().SQLConnection1.Desconectar();

        const TSaida velho = Ferramenta({QStringLiteral("--sim"), primeiro});
        QVERIFY2(velho.Codigo == 0, qPrintable(velho.Erro));
        QCOMPARE(amb.Soma(), depoisDaSegunda);
        QVERIFY2(velho.Saida.contains(QStringLiteral("mantida (alterada depois da atualização): P1")) &&
                     velho.Saida.contains(QStringLiteral("Nada a desfazer")),
                 qPrintable(velho.Saida));
        QCOMPARE(amb.Banco().Valor("SELECT ALIQUOTAPRO FROM PRODUTOS WHERE IDPRODUTO = 'P1'").toDouble(), 20.5);

        // The second file is the one of the data as it is.
        const TSaida novo = Ferramenta({QStringLiteral("--sim"), PastaLog() + Arquivos().value(1)});
        QVERIFY2(novo.Codigo == 0, qPrintable(novo.Erro));
        QCOMPARE(amb.Soma(), antesDaSegunda);
    }

    // Two runs in the same second (the clock is pinned) leave two files,
    // the second under a name of its own; each undoes its own run.
    void duasAtualizacoesNoMesmoSegundo()
    {
        TAmbienteAtualizacao amb;
        Preparar(amb);
        const QByteArray antes = amb.Soma();
        amb.Atualizar();
        amb.Banco().Executar("UPDATE PRODUTOS SET ALIQUOTAPRO = 19 WHERE IDPRODUTO = 'P1'");
        const QByteArray antesDaSegunda = amb.Soma();
        amb.Atualizar();
        amb.Janela().SQLConnection1.Desconectar();
        const QStringList arquivos = Arquivos();
        QCOMPARE(arquivos, (QStringList{"Desfazer-12345678000195-20240207-090503-2.csv",
                                        "Desfazer-12345678000195-20240207-090503.csv"}));
        const ArquivoDesfazer primeiro = LerDesfazer(*LerBytesArquivo(PastaLog() + arquivos[1]));
        const ArquivoDesfazer segundo = LerDesfazer(*LerBytesArquivo(PastaLog() + arquivos[0]));
        QVERIFY(segundo.Transacao > primeiro.Transacao);

        Restaurar(amb.Banco().Parametros(), segundo, true);
        QCOMPARE(amb.Soma(), antesDaSegunda);
        // P1 was set by hand between the runs: the first file keeps it.
        const Restauracao r = Restaurar(amb.Banco().Parametros(), primeiro, true);
        QVERIFY(r.Restauraveis() > 0);
        QCOMPARE(amb.Banco().Valor("SELECT ALIQUOTAPRO FROM PRODUTOS WHERE IDPRODUTO = 'P1'").toDouble(), 19.0);
        QVERIFY(amb.Soma() != antes);
    }

    // A file whose transaction never committed (the program stopped while
    // the commit was pending) holds exactly the values a later run wrote:
    // none of its rows is that transaction's, nothing is restored, and the
    // tool says why.
    void transacaoNuncaConfirmada()
    {
        TAmbienteAtualizacao amb;
        const QString arquivo = UmaAtualizacao(amb);
        const QByteArray depois = amb.Soma();

        qint64 desfeita = 0;
        {
            db::TConexao conexao(amb.Banco().Parametros());
            conexao.IniciarTransacao();
            db::TConsulta c(conexao);
            c.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = 'X' WHERE IDPRODUTO = 'P1'"));
            c.Executar();
            c.DefinirSQL(QStringLiteral("SELECT CURRENT_TRANSACTION AS T FROM RDB$DATABASE"));
            c.Abrir();
            desfeita = c.CampoInteiro(QStringLiteral("T"));
            c.Fechar();
            conexao.Desfazer();
        }
        ArquivoDesfazer nunca = LerDesfazer(*LerBytesArquivo(arquivo));
        nunca.Transacao = desfeita;
        TPastaTemp pasta;
        const QString caminho = pasta.Gravar(QStringLiteral("nunca.csv"), SerializarDesfazer(nunca));

        const TSaida s = Ferramenta({QStringLiteral("--sim"), caminho});
        QVERIFY2(s.Codigo == 0, qPrintable(s.Erro));
        QVERIFY2(s.Saida.contains(QStringLiteral("não chegou a ser confirmada")) &&
                     s.Saida.contains(QString::number(desfeita)),
                 qPrintable(s.Saida));
        QCOMPARE(amb.Soma(), depois);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));
    }

    // The installation's inis/kor.ini names another database today: the
    // tool refuses, naming both, and neither database changes.
    void bancoDaInstalacaoMudou()
    {
        TAmbienteAtualizacao amb;
        const QString arquivo = UmaAtualizacao(amb);
        const QByteArray depois = amb.Soma();

        TPastaTemp pasta;
        const TBancoTeste novo(pasta, QStringLiteral("novo.fdb"));
        GravarLinhasArquivo(amb.ArquivoIni(),
                            {kor::inis::Cifrar(QStringLiteral("BANCOTORMELA=") + novo.Banco(), kor::inis::FraseCifra()),
                             kor::inis::Cifrar(QStringLiteral("PATHDSX1=C:\\TEV"), kor::inis::FraseCifra())});
        for (const QStringList& argumentos : {QStringList{arquivo}, QStringList{QStringLiteral("--sim"), arquivo}}) {
            const TSaida s = Ferramenta(argumentos);
            QCOMPARE(s.Codigo, 1);
            QVERIFY2(s.Erro.contains(amb.Banco().Banco()) && s.Erro.contains(novo.Banco()) &&
                         s.Erro.contains(QStringLiteral("nada foi alterado")),
                     qPrintable(s.Erro));
        }
        QCOMPARE(amb.Soma(), depois);
    }

    // A file edited by hand (its checksum made again) to name another
    // table, another column or another key is a damaged file: exit 2,
    // nothing changed, the company's document untouched.
    void arquivoEditadoRecusado_data()
    {
        QTest::addColumn<QByteArray>("de");
        QTest::addColumn<QByteArray>("para");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("another table") << QByteArray("\"PRODUTOS\"") << QByteArray("\"USUARIOS\"")
                                       << QStringLiteral("USUARIOS");
        QTest::newRow("another column") << QByteArray("\"CARGATRIBPRO\"") << QByteArray("\"CNPJ\"")
                                        << QStringLiteral("colunas de valores");
        QTest::newRow("another key") << QByteArray("\"PRODUTOS\",1,\"IDPRODUTO\"")
                                     << QByteArray("\"PRODUTOS\",1,\"NOMEPRODUTO\"")
                                     << QStringLiteral("chave primária");
    }
    void arquivoEditadoRecusado()
    {
        QFETCH(QByteArray, de);
        QFETCH(QByteArray, para);
        QFETCH(QString, trecho);
        TAmbienteAtualizacao amb;
        const QString arquivo = UmaAtualizacao(amb);
        const QByteArray depois = amb.Soma(
            {QStringLiteral("PRODUTOS"), QStringLiteral("SUBGRUPOS"), QStringLiteral("USUARIOS"), "AUDITORIA"});

        TPastaTemp pasta;
        const QByteArray bytes = *LerBytesArquivo(arquivo);
        QVERIFY(bytes.contains(de));
        const QString editado =
            pasta.Gravar(QStringLiteral("editado.csv"), ComSoma(QByteArray(bytes).replace(de, para)));
        const TSaida s = Ferramenta({QStringLiteral("--sim"), editado});
        QCOMPARE(s.Codigo, 2);
        QVERIFY2(s.Erro.contains(trecho) && s.Erro.contains(QStringLiteral("recusado")), qPrintable(s.Erro));
        QCOMPARE(amb.Soma({QStringLiteral("PRODUTOS"), QStringLiteral("SUBGRUPOS"), QStringLiteral("USUARIOS"),
                           "AUDITORIA"}),
                 depois);
    }
};

QTEST_MAIN(TesteDesfazerDadosAtuais)
#include "test_desfazer_dados_atuais.moc"
