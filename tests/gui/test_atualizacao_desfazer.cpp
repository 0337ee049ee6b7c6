// The undo file every update leaves: what it holds, when the run refuses to
// go on without it, and the note for a table it cannot cover.

#include "atualizacaoteste.h"

#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <map>
#include <optional>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

const QStringList Dados = {
    // moved: rate, burden, both; already at 20.5 with a stale reduction (only
    // recomputed); untouched; a reduction that is not a short decimal.
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 3, "
    "19)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P\"3,x', 'C', 12, "
    "0, "
    "18)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P4', 'D', 20.5, 1, "
    "7)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P5', 'E', 12, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P6', 'F', 18, NULL, "
    "7.1000000000000001)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P7', 'G', 20.5, 0, "
    "20.5)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, 0, 19)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (2, 20.5, 0, 12)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (3, 12, 0, 12)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (2, 7)",
    "INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 18)",
};

using Valores = std::vector<std::optional<double>>;

// Every row of a table: key (joined) to its value columns as doubles.
std::map<QString, Valores> Linhas(const TBancoTeste& banco, const TabelaAlterada& t, const QString& chave)
{
    db::TConexao conexao(banco.Parametros());
    db::TConsulta q(conexao);
    q.DefinirSQL(QStringLiteral("SELECT %1 AS K, %2 FROM %3").arg(chave, t.Valores.join(QStringLiteral(", ")), t.Nome));
    std::map<QString, Valores> linhas;
    for (q.Abrir(); !q.Fim(); q.Proximo()) {
        Valores v;
        for (const QString& c : t.Valores)
            v.push_back(q.CampoNulo(c) ? std::nullopt : std::optional<double>(q.CampoDouble(c)));
        linhas[q.CampoTexto(QStringLiteral("K"))] = v;
    }
    return linhas;
}

Valores DoArquivo(const QStringList& valores)
{
    Valores v;
    for (const QString& s : valores) {
        bool ok = true;
        v.push_back(s.isNull() ? std::nullopt : std::optional<double>(s.toDouble(&ok)));
        if (!ok)
            throw std::runtime_error("a value of the file is not a number");
    }
    return v;
}

QString ChaveDe(const QString& tabela)
{
    return tabela == QLatin1String("PRODUTOS")    ? QStringLiteral("IDPRODUTO")
           : tabela == QLatin1String("SUBGRUPOS") ? QStringLiteral("IDSUBGRUPO")
                                                  : QStringLiteral("IDTRIBUTACAO");
}

QStringList ArquivosDesfazer() { return QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files); }

QString ArquivoUnico()
{
    const QStringList arquivos = ArquivosDesfazer();
    if (arquivos.size() != 1)
        throw std::runtime_error("expected one undo file");
    return PastaLog() + arquivos[0];
}

ArquivoDesfazer LerArquivoUnico() { return LerDesfazer(LerBytesArquivo(ArquivoUnico()).value_or(QByteArray())); }

// The content of a database with the test's rows and another user's change:
// what undoing must give back when that user changed it around the run.
// The environment of the test that asks keeps its log folder (a second
// environment, once gone, leaves the folder next to the program).
QStringList ConteudoComMudanca(const QString& mudanca)
{
    const QString pastaLog = PastaLog();
    QStringList conteudo;
    {
        TAmbienteAtualizacao esperado;
        esperado.Banco().Executar(Dados);
        if (!mudanca.isEmpty())
            esperado.Banco().Executar(mudanca);
        conteudo = esperado.Conteudo();
    }
    DefinirPastaLog(pastaLog);
    return conteudo;
}

// The file's line for this key of this table, or null.
const LinhaDesfazer* LinhaDoArquivo(const ArquivoDesfazer& arquivo, const QString& tabela, const QString& chave)
{
    for (const TabelaDesfazer& t : arquivo.Tabelas)
        for (const LinhaDesfazer& l : t.Linhas)
            if (t.Nome == tabela && l.Chave == QStringList{chave})
                return &l;
    return nullptr;
}

const RestauracaoTabela& Tabela(const Restauracao& r, const QString& nome)
{
    for (const RestauracaoTabela& t : r.Tabelas)
        if (t.Nome == nome)
            return t;
    throw std::runtime_error("table not in the result");
}

} // namespace

class TesteAtualizacaoDesfazer : public QObject {
    Q_OBJECT
private slots:
    // The file names exactly the rows that changed, each with the values it
    // had and the ones it got, exact to the last bit; and the run's facts.
    void arquivoRegistraCadaLinhaAlterada()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        std::map<QString, std::map<QString, Valores>> antes;
        for (const TabelaAlterada& t : TabelasAlteradas())
            antes[t.Nome] = Linhas(amb.Banco(), t, ChaveDe(t.Nome));

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));

        QCOMPARE(ArquivosDesfazer(), QStringList{QStringLiteral("Desfazer-12345678000195-20240207-090503.csv")});
        const QByteArray bytes = LerBytesArquivo(PastaLog() + ArquivosDesfazer()[0]).value_or(QByteArray());
        const ArquivoDesfazer a = LerDesfazer(bytes);
        QCOMPARE(a.Banco, amb.Banco().Banco());
        QCOMPARE(a.Documento, CnpjTeste);
        QCOMPARE(a.Empresa, QStringLiteral("Loja de Teste Ltda"));
        QCOMPARE(a.DataHora, QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3, 42)));
        // P4's reduction alone changes: it counts among the products changed.
        QCOMPARE(a.Produtos, 5);
        QVERIFY(a.Instalacao.endsWith(QStringLiteral("sistemaskor/loja/")));

        QCOMPARE(a.Tabelas.size(), TabelasAlteradas().size());
        for (const TabelaDesfazer& t : a.Tabelas) {
            const TabelaAlterada& alterada = *std::find_if(TabelasAlteradas().begin(), TabelasAlteradas().end(),
                                                           [&](const TabelaAlterada& x) { return x.Nome == t.Nome; });
            QCOMPARE(t.Chave, QStringList{ChaveDe(t.Nome)});
            QCOMPARE(t.Valores, alterada.Valores);
            const auto depois = Linhas(amb.Banco(), alterada, ChaveDe(t.Nome));
            QStringList alteradas;
            for (const auto& [chave, valores] : depois)
                if (antes[t.Nome].at(chave) != valores)
                    alteradas.append(chave);
            QStringList noArquivo;
            for (const LinhaDesfazer& l : t.Linhas) {
                noArquivo.append(l.Chave[0]);
                QVERIFY2(DoArquivo(l.Antes) == antes[t.Nome].at(l.Chave[0]), qPrintable(l.Chave[0]));
                QVERIFY2(DoArquivo(l.Depois) == depois.at(l.Chave[0]), qPrintable(l.Chave[0]));
            }
            noArquivo.sort();
            QCOMPARE(noArquivo, alteradas);
        }
        // The stale reduction of a product already at the new rate is part of
        // the way back, and the rows the run left alone are not.
        QVERIFY(bytes.contains("linha,\"PRODUTOS\",\"P4\",20.5,1.0000,7,"));
        QVERIFY(!bytes.contains("\"P5\""));
        QVERIFY(!bytes.contains("\"P7\""));
        QVERIFY(bytes.contains("linha,\"PRODUTOS\",\"P\"\"3,x\",12,0.0000,18,"));
    }

    // No change without its way back: an undo file that cannot be written
    // rolls the whole run back and says why.
    void semArquivoNadaMuda()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        TPastaTemp pasta;
        const QString bloqueio = pasta.Gravar(QStringLiteral("LogsQuorvat"), "não é uma pasta");
        DefinirPastaLog(bloqueio + QStringLiteral("/"));
        const QStringList conteudo = amb.Conteudo();

        const TExecucao e = amb.Atualizar();
        QCOMPARE(e.Caixas.size(), size_t(2));
        QCOMPARE(e.Caixas[1].Titulo, QStringLiteral("Atenção!"));
        QVERIFY2(e.Caixas[1].Texto.contains(QStringLiteral("arquivo para desfazer")), qPrintable(e.Caixas[1].Texto));
        QVERIFY2(e.Caixas[1].Texto.contains(bloqueio), qPrintable(e.Caixas[1].Texto));
        QCOMPARE(amb.Conteudo(), conteudo);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("0"));
        QCOMPARE(amb.Notificacao().Conexoes(), 0);
    }

    // A row the transaction changed whose previous version lies outside the
    // update's reach (a trigger moved it here; its previous values cannot be
    // known) stops the run rather than leave a change without its way back.
    void linhaForaDoAlcanceDesfazTudo_data()
    {
        QTest::addColumn<QString>("fora");       // the product a trigger changes
        QTest::addColumn<QString>("naPergunta"); // what another user commits while the question is up
        QTest::newRow("never in reach") << "P5" << QString();
        // In reach when the rows were read before the question, no more
        // when the run holds its rows.
        QTest::newRow("left the reach") << "P6"
                                        << "UPDATE PRODUTOS SET ALIQUOTAPRO = 12, CARGATRIBPRO = 12 WHERE "
                                           "IDPRODUTO = 'P6'";
    }
    void linhaForaDoAlcanceDesfazTudo()
    {
        QFETCH(QString, fora);
        QFETCH(QString, naPergunta);
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar(QStringLiteral("CREATE TRIGGER T_ENTRA FOR PRODUTOS AFTER UPDATE AS BEGIN "
                                            "IF (NEW.IDPRODUTO = 'P2' AND OLD.CARGATRIBPRO = 19) THEN "
                                            "UPDATE PRODUTOS SET REDUCAOPRO = 9 WHERE IDPRODUTO = '%1'; END")
                                 .arg(fora));
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        if (!naPergunta.isEmpty())
            amb.Roteiro.AoCaixa = [&](const PedidoCaixa& caixa) {
                if (caixa.Icone == QMessageBox::Question)
                    amb.Banco().Executar(naPergunta);
            };

        const TExecucao e = amb.Atualizar();
        amb.Roteiro.AoCaixa = nullptr;
        QCOMPARE(e.Caixas.size(), size_t(2));
        QVERIFY2(e.Caixas[1].Texto.contains(fora) && e.Caixas[1].Texto.contains(QStringLiteral("Nada foi alterado")),
                 qPrintable(e.Caixas[1].Texto));
        QCOMPARE(amb.Conteudo(), ConteudoComMudanca(naPergunta));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));
        QCOMPARE(ArquivosDesfazer(), QStringList());
    }

    // A commit the server refuses leaves no undo file behind.
    void confirmacaoRecusadaRemoveArquivo()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar({"CREATE EXCEPTION E_FIM 'confirmacao recusada'",
                              "CREATE TRIGGER T_FIM ON TRANSACTION COMMIT AS BEGIN "
                              "IF (EXISTS(SELECT 1 FROM SUBGRUPOS WHERE ALIQUOTASUBGRU = 20.5 AND IDSUBGRUPO = 1)) "
                              "THEN EXCEPTION E_FIM; END"});
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const TExecucao e = amb.Atualizar();
        QVERIFY2(e.Caixas.back().Texto.contains(QStringLiteral("confirmacao recusada")),
                 qPrintable(e.Caixas.back().Texto));
        QCOMPARE(ArquivosDesfazer(), QStringList());
    }

    // A table without primary key cannot be named row by row: the user is
    // told before the question, the file says so, the update still runs.
    void tabelaSemChavePrimaria()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar({"DROP TABLE TRIBUTACAOESPECIAL",
                              "CREATE TABLE TRIBUTACAOESPECIAL (IDTRIBUTACAO INTEGER, DESCRICAO VARCHAR(40), "
                              "ALIQUOTA NUMERIC(15,4))"});
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();

        const TExecucao e = amb.Atualizar({QMessageBox::Ok, QMessageBox::Yes});
        QVERIFY(e.Caixas.size() >= 3);
        QCOMPARE(e.Caixas[0].Titulo, QStringLiteral("Atenção!"));
        QVERIFY2(e.Caixas[0].Texto.contains(QStringLiteral("TRIBUTACAOESPECIAL")) &&
                     e.Caixas[0].Texto.contains(QStringLiteral("chave primária")),
                 qPrintable(e.Caixas[0].Texto));
        QCOMPARE(e.Caixas[1].Icone, QMessageBox::Question);
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Valor("SELECT ALIQUOTA FROM TRIBUTACAOESPECIAL WHERE IDTRIBUTACAO = 1").toDouble(), 20.5);

        QCOMPARE(ArquivosDesfazer().size(), 1);
        const QByteArray bytes = LerBytesArquivo(PastaLog() + ArquivosDesfazer()[0]).value_or(QByteArray());
        const ArquivoDesfazer a = LerDesfazer(bytes);
        const auto t = std::find_if(a.Tabelas.begin(), a.Tabelas.end(), [](const TabelaDesfazer& x) {
            return x.Nome == QLatin1String("TRIBUTACAOESPECIAL");
        });
        QVERIFY(t != a.Tabelas.end());
        QVERIFY(!t->Coberta());
        QVERIFY(t->Linhas.empty());
        QVERIFY(bytes.contains("semchave,\"TRIBUTACAOESPECIAL\""));
    }

    // A run and its undoing: checking changes nothing; undoing puts the four
    // tables back as they were, marks exactly the restored products for every
    // terminal and leaves an audit row; a second time there is nothing left.
    void desfazerRestauraAsQuatroTabelas()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV"), QStringLiteral("PATHDSX3=D:\\TEV")});
        amb.AbrirJanela();
        const QByteArray antes = amb.Soma();
        amb.Atualizar();
        const QByteArray depois = amb.Soma();
        QVERIFY(depois != antes);
        // Only the undoing's markers are looked at.
        amb.Banco().Executar({"DELETE FROM SINCPROD", "DELETE FROM SINCPRODTERM", "DELETE FROM AUDITORIA"});
        const ArquivoDesfazer arquivo = LerArquivoUnico();

        const Restauracao previa = Restaurar(amb.Banco().Parametros(), arquivo, false);
        QCOMPARE(amb.Soma(), depois);
        QCOMPARE(Tabela(previa, "PRODUTOS").Restauraveis, 5);
        QCOMPARE(Tabela(previa, "SUBGRUPOS").Restauraveis, 2);
        QCOMPARE(previa.Restauraveis(), 9);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("0"));

        const Restauracao r = Restaurar(amb.Banco().Parametros(), arquivo, true);
        QCOMPARE(r.Restauraveis(), 9);
        QCOMPARE(amb.Soma(), antes);
        const QStringList restaurados = {"P\"3,x", "P1", "P2", "P4", "P6"};
        QCOMPARE(amb.Banco().Linhas("SELECT ID FROM SINCPROD WHERE ACAO = 0 AND REPLICADO = 1 ORDER BY ID"),
                 restaurados);
        QCOMPARE(amb.Banco().Linhas("SELECT ID || '@' || TERMINAL FROM SINCPRODTERM ORDER BY TERMINAL, ID"),
                 (QStringList{"P\"3,x@1", "P1@1", "P2@1", "P4@1", "P6@1", "P\"3,x@3", "P1@3", "P2@3", "P4@3", "P6@3"}));
        QCOMPARE(amb.Banco().Linhas("SELECT ACAO || '|' || TABELA || '|' || VERSAO FROM AUDITORIA"),
                 QStringList{"2|PRODUTOS|Quorvat2024"});
        QCOMPARE(amb.Banco().Valor("SELECT HISTORICO FROM AUDITORIA"),
                 QStringLiteral("Desfeita a atualização de alíquota de 5 produtos utilizando o programa Quorvat"));

        const Restauracao outra = Restaurar(amb.Banco().Parametros(), arquivo, true);
        QCOMPARE(outra.Restauraveis(), 0);
        QCOMPARE(Tabela(outra, "PRODUTOS").Alteradas.size(), 5);
        QCOMPARE(amb.Soma(), antes);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM AUDITORIA"), QStringLiteral("1"));
    }

    // Every row the run changes is held from its statements on: during the
    // marker phase another user cannot change P4 (only the last statement
    // recomputes it), while P5, which the run leaves alone, changes freely.
    // The file carries what the rows held before the run, and undoing gives
    // back the database with that user's change to P5.
    void outroUsuarioDuranteOsMarcadores()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const QString foraDoAlcance = QStringLiteral("UPDATE PRODUTOS SET REDUCAOPRO = 4 WHERE IDPRODUTO = 'P5'");
        bool feita = false;
        bool p4Mantido = false;
        const TExecucao e = amb.Atualizar({QMessageBox::Yes}, [&](const QString& painel) {
            if (feita || !painel.startsWith(QStringLiteral("Gerando sincronização de produtos")))
                return;
            try {
                amb.Banco().Executar(
                    QStringLiteral("UPDATE PRODUTOS SET REDUCAOPRO = 4, CARGATRIBPRO = 8 WHERE IDPRODUTO = 'P4'"));
            } catch (const db::EBancoDados& erro) {
                p4Mantido = erro.ConflitoDeBloqueio();
            }
            amb.Banco().Executar(foraDoAlcance);
            feita = true;
        });
        QVERIFY(feita);
        QVERIFY(p4Mantido);
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));

        const ArquivoDesfazer arquivo = LerArquivoUnico();
        const LinhaDesfazer* p4 = LinhaDoArquivo(arquivo, QStringLiteral("PRODUTOS"), QStringLiteral("P4"));
        QVERIFY(p4 != nullptr);
        QCOMPARE(DoArquivo(p4->Antes), (Valores{20.5, 1.0, 7.0}));
        QCOMPARE(p4->Depois[1], amb.Banco().Valor("SELECT REDUCAOPRO FROM PRODUTOS WHERE IDPRODUTO = 'P4'"));
        QVERIFY(LinhaDoArquivo(arquivo, QStringLiteral("PRODUTOS"), QStringLiteral("P5")) == nullptr);
        QCOMPARE(arquivo.Tabelas[0].Linhas.size(), size_t(5));

        Restaurar(amb.Banco().Parametros(), arquivo, true);
        QCOMPARE(amb.Conteudo(), ConteudoComMudanca(foraDoAlcance));
    }

    // A trigger on SINCPROD writes subgroup 3 when P4's marker goes in.
    // Subgroup 3 entered the reach after the subgroup statements ran
    // (another transaction committed it, here from a trigger of its own in an
    // autonomous transaction), so the run read it without holding it; another
    // user then changes it as the markers begin. The file must carry what
    // the trigger really replaced (that user's values), and undoing gives
    // back the database with that user's change.
    void gatilhoEOutroUsuarioNaMesmaLinha()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.Banco().Executar(
            {"CREATE TRIGGER T_ESPECIAL FOR TRIBUTACAOESPECIAL AFTER UPDATE AS BEGIN "
             "IF (NEW.ALIQUOTA = 20.5) THEN IN AUTONOMOUS TRANSACTION DO "
             "UPDATE SUBGRUPOS SET ALIQUOTASUBGRU = 18, CARGATRIBSUBGRU = 19 WHERE IDSUBGRUPO = 3; END",
             "CREATE TRIGGER T_MARCADOR FOR SINCPROD AFTER INSERT AS BEGIN "
             "IF (NEW.ID = 'P4') THEN UPDATE SUBGRUPOS SET REDUCAOSUBGRU = 9 WHERE IDSUBGRUPO = 3; END"});
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        const QString mudanca =
            QStringLiteral("UPDATE SUBGRUPOS SET ALIQUOTASUBGRU = 19, CARGATRIBSUBGRU = 7 WHERE IDSUBGRUPO = 3");
        bool feita = false;
        const TExecucao e = amb.Atualizar({QMessageBox::Yes}, [&](const QString& painel) {
            if (feita || !painel.startsWith(QStringLiteral("Gerando sincronização de produtos")))
                return;
            QThread::msleep(300);
            amb.Banco().Executar(mudanca);
            feita = true;
        });
        QVERIFY(feita);
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));
        QCOMPARE(amb.Banco().Linhas("SELECT ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU FROM SUBGRUPOS WHERE "
                                    "IDSUBGRUPO = 3"),
                 QStringList{"19|9.0000|7"});

        const ArquivoDesfazer arquivo = LerArquivoUnico();
        const LinhaDesfazer* s3 = LinhaDoArquivo(arquivo, QStringLiteral("SUBGRUPOS"), QStringLiteral("3"));
        QVERIFY(s3 != nullptr);
        QCOMPARE(DoArquivo(s3->Antes), (Valores{19.0, 0.0, 7.0}));

        amb.Banco().Executar({"DROP TRIGGER T_ESPECIAL", "DROP TRIGGER T_MARCADOR"});
        Restaurar(amb.Banco().Parametros(), arquivo, true);
        QCOMPARE(amb.Conteudo(), ConteudoComMudanca(mudanca));
    }

    // What the rows held was read before the question, with nothing held
    // yet; another user commits while the question is up. What that user
    // changed reaches the file as what the run replaced: a moved product, a
    // product that enters the reach, one that leaves it, a subgroup. Undoing
    // gives back the database as it was with that user's change.
    void outroUsuarioDuranteAPergunta_data()
    {
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<Valores>("antes"); // empty: the row is not in the file
        QTest::newRow("moved product")
            << QStringLiteral("UPDATE PRODUTOS SET CARGATRIBPRO = 19, REDUCAOPRO = 2 WHERE IDPRODUTO = 'P1'")
            << "PRODUTOS"
            << "P1" << Valores{18.0, 2.0, 19.0};
        QTest::newRow("product enters the reach")
            << QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 18 WHERE IDPRODUTO = 'P5'") << "PRODUTOS"
            << "P5" << Valores{18.0, 0.0, 12.0};
        QTest::newRow("product leaves the reach")
            << QStringLiteral("UPDATE PRODUTOS SET ALIQUOTAPRO = 12, CARGATRIBPRO = 12 WHERE IDPRODUTO = 'P2'")
            << "PRODUTOS"
            << "P2" << Valores{};
        QTest::newRow("subgroup") << QStringLiteral("UPDATE SUBGRUPOS SET REDUCAOSUBGRU = 5 WHERE IDSUBGRUPO = 1")
                                  << "SUBGRUPOS"
                                  << "1" << Valores{18.0, 5.0, 19.0};
    }
    void outroUsuarioDuranteAPergunta()
    {
        QFETCH(QString, mudanca);
        QFETCH(QString, tabela);
        QFETCH(QString, chave);
        QFETCH(Valores, antes);
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        amb.Roteiro.AoCaixa = [&](const PedidoCaixa& caixa) {
            if (caixa.Icone == QMessageBox::Question)
                amb.Banco().Executar(mudanca);
        };
        const TExecucao e = amb.Atualizar();
        amb.Roteiro.AoCaixa = nullptr;
        QCOMPARE(e.Caixas.back().Texto, QStringLiteral("Concluído com sucesso."));

        const ArquivoDesfazer arquivo = LerArquivoUnico();
        const LinhaDesfazer* linha = LinhaDoArquivo(arquivo, tabela, chave);
        QCOMPARE(linha != nullptr, !antes.empty());
        if (linha)
            QCOMPARE(DoArquivo(linha->Antes), antes);

        Restaurar(amb.Banco().Parametros(), arquivo, true);
        QCOMPARE(amb.Conteudo(), ConteudoComMudanca(mudanca));
    }

    // A product someone changed after the run keeps that change and is
    // listed; the rest is undone.
    void alteradoDepoisFicaComoEsta()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        amb.Atualizar();
        amb.Banco().Executar({"UPDATE PRODUTOS SET REDUCAOPRO = 2 WHERE IDPRODUTO = 'P2'", "DELETE FROM SINCPROD"});

        const Restauracao r = Restaurar(amb.Banco().Parametros(), LerArquivoUnico(), true);
        QCOMPARE(Tabela(r, "PRODUTOS").Alteradas, QStringList{"P2"});
        QCOMPARE(Tabela(r, "PRODUTOS").Restauraveis, 4);
        QCOMPARE(amb.Banco().Valor("SELECT REDUCAOPRO FROM PRODUTOS WHERE IDPRODUTO = 'P2'").toDouble(), 2.0);
        QCOMPARE(amb.Banco().Valor("SELECT ALIQUOTAPRO FROM PRODUTOS WHERE IDPRODUTO = 'P2'").toDouble(), 20.5);
        QCOMPARE(amb.Banco().Valor("SELECT ALIQUOTAPRO FROM PRODUTOS WHERE IDPRODUTO = 'P1'").toDouble(), 18.0);
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD WHERE ID = 'P2'"), QStringLiteral("0"));
        QCOMPARE(amb.Banco().Valor("SELECT COUNT(*) FROM SINCPROD"), QStringLiteral("4"));
    }

    // The program itself: a check lists and changes nothing; a damaged file
    // and an unreachable database are refused with their reasons.
    void ferramenta()
    {
        TAmbienteAtualizacao amb;
        amb.Banco().Executar(Dados);
        amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV")});
        amb.AbrirJanela();
        amb.Atualizar();
        // The embedded engine lets one process at a time open the file.
        amb.Janela().SQLConnection1.Desconectar();
        const QString arquivo = ArquivoUnico();
        const QByteArray depois = amb.Soma();

        const TSaida previa = Ferramenta({arquivo});
        QVERIFY2(previa.Codigo == 0, qPrintable(previa.Erro));
        QVERIFY2(previa.Saida.contains(QStringLiteral("PRODUTOS: 5 linhas a restaurar, 0 alteradas")),
                 qPrintable(previa.Saida));
        QVERIFY(previa.Saida.contains(QStringLiteral("Nada foi alterado")));
        QCOMPARE(amb.Soma(), depois);

        TPastaTemp pasta;
        QByteArray bytes = *LerBytesArquivo(arquivo);
        const QString danificado = pasta.Gravar(QStringLiteral("danificado.csv"), bytes.replace(",20.5,", ",20.6,"));
        ArquivoDesfazer semBanco = LerDesfazer(*LerBytesArquivo(arquivo));
        semBanco.Banco = pasta.Caminho() + QStringLiteral("nao-existe.fdb");
        const QString outroBanco = pasta.Gravar(QStringLiteral("sem-banco.csv"), SerializarDesfazer(semBanco));
        ArquivoDesfazer semInstalacao = LerDesfazer(*LerBytesArquivo(arquivo));
        semInstalacao.Instalacao = pasta.Caminho() + QStringLiteral("sistemaskor/removida/");
        const QString outraInstalacao =
            pasta.Gravar(QStringLiteral("sem-instalacao.csv"), SerializarDesfazer(semInstalacao));
        struct Caso {
            QStringList Argumentos;
            int Codigo;
            QString Trecho;
        };
        const std::vector<Caso> casos = {
            {{QStringLiteral("--sim"), danificado}, 2, QStringLiteral("SHA-256")},
            {{QStringLiteral("--sim"), outroBanco}, 1, QStringLiteral("nao-existe.fdb")},
            {{QStringLiteral("--sim"), outraInstalacao}, 1, QStringLiteral("removida/inis/kor.ini")},
            {{QStringLiteral("--sim"), pasta.Arquivo(QStringLiteral("nenhum.csv"))},
             1,
             QStringLiteral("não encontrado")},
            {{QStringLiteral("--sim")}, 2, QStringLiteral("Uso:")},
        };
        for (const Caso& c : casos) {
            const TSaida s = Ferramenta(c.Argumentos);
            QCOMPARE(s.Codigo, c.Codigo);
            QVERIFY2(s.Erro.contains(c.Trecho), qPrintable(s.Erro));
        }
        QCOMPARE(amb.Soma(), depois);

        const TSaida sim = Ferramenta({QStringLiteral("--sim"), arquivo});
        QVERIFY2(sim.Codigo == 0, qPrintable(sim.Erro));
        QVERIFY2(sim.Saida.contains(QStringLiteral("Desfeita a atualização de 5 produtos.")), qPrintable(sim.Saida));
        const TSaida denovo = Ferramenta({QStringLiteral("--sim"), arquivo});
        QCOMPARE(denovo.Codigo, 0);
        QVERIFY2(denovo.Saida.contains(QStringLiteral("Nada a desfazer")), qPrintable(denovo.Saida));
    }
};

QTEST_MAIN(TesteAtualizacaoDesfazer)
#include "test_atualizacao_desfazer.moc"
