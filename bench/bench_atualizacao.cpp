// The rate update where shops run it: a database on a Firebird server with
// forced writes on. The program's confirmed branch (the update statements,
// the replication markers and the one commit) is timed against, on identical
// copies of the database:
//   floor     isql-fb running the same statements plus set-based marker SQL
//             (MERGE from a SELECT of the selected products), one commit;
//   per-row   isql-fb running the update, committing it, then one "update or
//             insert" per product and terminal, each committed by itself.
// Each copy is checked to end with the same rows as the program's.
//
// With --desfazer, the run's undo file is then restored by the code of
// quorvat-desfazer --sim and, on a copy of the updated database, by isql-fb
// running the equivalent set-based SQL in one transaction (MERGEs from
// literal row sets of QUORVAT_BENCH_PISO_LOTE rows, default 253, guarded by
// the record version and the values the run wrote; set-based markers; the
// audit row); both must give back the rows as they were before the run.
//
//   bench_atualizacao [produtos=30000] [subgrupos=3000] [terminais=3] [--sem-por-linha] [--desfazer]
//                     [--sem-piso-desfazer]
// with QUORVAT_TEST_FB_SERVER (e.g. 127.0.0.1/3058) and QUORVAT_FB_DIR (a
// folder the server's user owns) naming the server.
// scripts/bench-servidor starts a private server and runs it.
//
// Busy shop, by scripts/bench-concorrencia: the run while point-of-sale
// clients sell (bench_carga_pdv), `execucoes` times per number of clients:
//   bench_atualizacao concorrencia [clients=10,25] [runs=20] [products=30000] [batch=the program's]
//
// Behind the delaying proxy (scripts/bench-rede), QUORVAT_BENCH_CONTADOR
// names the proxy's control socket and every phase is also printed as
//   FASE <name> ms=<time> idas=<round trips> enviados=<bytes> recebidos=<bytes>
// --sem-piso-desfazer leaves out the isql restore.
//
// Second use, by scripts/falha-servidor: run the update on an existing
// database (answering Yes), printing "ATUALIZANDO" when the update
// transaction starts, "MARCADORES" when the markers are being written, and
// every box shown:
//   bench_atualizacao executar <database string>
#include "atualizacao/comandosatualizacao.h"
#include "support/motorteste.h"

#include "atualizacao/sincronizacao.h"
#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"
#include "notice/runlog.h"
#include "platform/configprograma.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvat;
using namespace quorvat::teste;

namespace {

// Half the products selected (rate 18 or 19, burdens of every kind), the
// other half left alone; the subgroups and rules likewise mixed.
void Preencher(const TBancoTeste& banco, int produtos, int subgrupos)
{
    const QString numeros = QStringLiteral(
        "WITH RECURSIVE N AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 999) ");
    banco.Executar(QStringList{
        QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, '%1', 'Loja de Teste Ltda')")
            .arg(CnpjMotor),
        QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, IDSUBGRUPO, ALIQUOTAPRO, "
                       "REDUCAOPRO, CARGATRIBPRO) %1"
                       "SELECT 100000000 + K, K + 1, 'PRODUTO DE TESTE ' || LPAD(%2 - K, 7, '0'), MOD(K, %3) + 1, "
                       "IIF(MOD(K, 2) = 0, 18, 19), 0, "
                       "DECODE(MOD(K / 2, 4), 0, 18, 1, 19, 2, 12, 20.5) "
                       "FROM (SELECT A.I * 1000 + B.I AS K FROM N A CROSS JOIN N B) WHERE K < %2")
            .arg(numeros)
            .arg(produtos)
            .arg(subgrupos),
        QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, IDSUBGRUPO, ALIQUOTAPRO, "
                       "REDUCAOPRO, CARGATRIBPRO) %1"
                       "SELECT 200000000 + K, %2 + K + 1, 'OUTRO PRODUTO ' || K, MOD(K, %3) + 1, 12, 3.5, 12 "
                       "FROM (SELECT A.I * 1000 + B.I AS K FROM N A CROSS JOIN N B) WHERE K < %2")
            .arg(numeros)
            .arg(produtos)
            .arg(subgrupos),
        QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) %1"
                       "SELECT K + 1, IIF(MOD(K, 2) = 0, 18, 19), 0, DECODE(MOD(K / 2, 4), 0, 18, 1, 19, 2, 12, 20.5) "
                       "FROM (SELECT A.I * 1000 + B.I AS K FROM N A CROSS JOIN N B) WHERE K < %2")
            .arg(numeros)
            .arg(subgrupos),
        QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) %1"
                       "SELECT I + 1, DECODE(MOD(I, 4), 0, 18, 1, 19, 2, 12, 20.5) FROM N WHERE I < 500")
            .arg(numeros),
        QStringLiteral("INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) %1"
                       "SELECT I + 1, DECODE(MOD(I, 4), 0, 18, 1, 19, 2, 12, 20.5) FROM N WHERE I < 500")
            .arg(numeros),
    });
}

// A copy of the database file for the server to open (nobody attached).
QString Copiar(const TBancoTeste& banco, const QString& sufixo)
{
    const QString copia = banco.Arquivo() + sufixo;
    QFile::remove(copia);
    if (!QFile::copy(banco.Arquivo(), copia))
        throw std::runtime_error("cannot copy the database");
    struct stat info { };
    if (::stat(QFile::encodeName(banco.Arquivo()).constData(), &info) != 0 ||
        ::chown(QFile::encodeName(copia).constData(), info.st_uid, info.st_gid) != 0)
        throw std::runtime_error("cannot give the copy to the server's user");
    return copia;
}

QString NoServidor(const QString& arquivo) { return HostServidorDeTeste() + QLatin1Char(':') + arquivo; }

// Runs isql-fb on a script; returns milliseconds.
qint64 Isql(const QString& banco, const QString& script)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("script.sql");
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
        throw std::runtime_error("cannot write the isql script");
    f.close();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start("isql-fb", {"-q", "-bail", "-user", ValorConfig("QUORVAT_FB_USER"), "-password",
                        ValorConfig("QUORVAT_FB_PASSWORD"), "-i", arquivo, banco});
    if (!p.waitForFinished(3600 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("isql-fb failed");
    return t.elapsed();
}

// Writes are flushed to disk at every commit, as on a shop's server
// (throw-away test databases are created without).
void ForcarEscrita(const QString& banco)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("gfix", {"-write", "sync", "-user", ValorConfig("QUORVAT_FB_USER"), "-password",
                     ValorConfig("QUORVAT_FB_PASSWORD"), banco});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("gfix -write sync failed");
}

// Phases counted at the delaying proxy. Without QUORVAT_BENCH_CONTADOR
// nothing is read or printed.
struct Contagem {
    long long Idas = 0, Enviados = 0, Recebidos = 0;
};

Contagem LerContador(const QByteArray& caminho)
{
    Contagem c;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (fd < 0 || static_cast<std::size_t>(caminho.size()) >= sizeof a.sun_path)
        throw std::runtime_error("cannot reach the proxy's control socket");
    std::memcpy(a.sun_path, caminho.constData(), static_cast<std::size_t>(caminho.size()));
    QByteArray linha;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char buf[256];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            linha.append(buf, n);
    }
    ::close(fd);
    if (std::sscanf(linha.constData(), "idas=%lld enviados=%lld recebidos=%lld", &c.Idas, &c.Enviados, &c.Recebidos) !=
        3)
        throw std::runtime_error("the proxy's control socket gave no counts");
    return c;
}

class TFases {
public:
    // `variavel` names the environment variable that holds the control
    // socket's path.
    explicit TFases(const char* variavel = "QUORVAT_BENCH_CONTADOR")
        : FCaminho(qgetenv(variavel))
        , FAtivo(!FCaminho.isEmpty())
    {
    }
    // A phase begins at `us` (microseconds on the caller's clock).
    void Iniciar(qint64 us)
    {
        if (!FAtivo)
            return;
        FUs = us;
        FContagem = LerContador(FCaminho);
    }
    // The phase begun last ends at `us` and the next begins there; returns
    // its round trips (-1 when nothing counts them).
    long long Encerrar(const char* nome, qint64 us)
    {
        if (!FAtivo)
            return -1;
        const Contagem c = LerContador(FCaminho);
        std::printf("FASE %s ms=%.1f idas=%lld enviados=%lld recebidos=%lld\n", nome, double(us - FUs) / 1000.0,
                    c.Idas - FContagem.Idas, c.Enviados - FContagem.Enviados, c.Recebidos - FContagem.Recebidos);
        std::fflush(stdout);
        FUs = us;
        const long long idas = c.Idas - FContagem.Idas;
        FContagem = c;
        return idas;
    }

private:
    QByteArray FCaminho;
    bool FAtivo;
    qint64 FUs = 0;
    Contagem FContagem;
};

// One run of the engine as the window drives it (the update, then its audit
// row), timed in microseconds from its start: when the selection was ready
// for the preview, when the question was asked, when the run returned (its
// commit done) and when it all ended.
struct TExecucao {
    TFimMotor Fim;
    qint64 UsPrevia = -1;
    qint64 UsPergunta = -1;
    qint64 UsConfirmado = -1;
    qint64 UsTotal = 0;
};

TExecucao Executar(TAmbienteMotor& amb, const std::function<void(qint64)>& aoPrevia = {},
                   const std::function<void(qint64)>& aoPerguntar = {},
                   const std::function<void(qint64, const QString&)>& aoAndamento = {})
{
    TExecucao e;
    QElapsedTimer relogio;
    relogio.start();
    auto us = [&] { return relogio.nsecsElapsed() / 1000; };
    amb.Interlocutor.AoPrevia = [&] {
        e.UsPrevia = us();
        if (aoPrevia)
            aoPrevia(e.UsPrevia);
    };
    amb.Interlocutor.AoPerguntar = [&] {
        e.UsPergunta = us();
        if (aoPerguntar)
            aoPerguntar(e.UsPergunta);
    };
    amb.Interlocutor.AoAndamento = [&](const QString& texto) {
        if (aoAndamento)
            aoAndamento(us(), texto);
    };
    amb.Interlocutor.Respostas = {true};
    amb.Interlocutor.Avisos.clear();
    e.Fim = amb.Atualizar([&] { e.UsConfirmado = us(); });
    e.UsTotal = us();
    amb.Interlocutor.AoPrevia = nullptr;
    amb.Interlocutor.AoPerguntar = nullptr;
    amb.Interlocutor.AoAndamento = nullptr;
    return e;
}

// Whether the run committed and wrote its audit row with no message to the
// user.
bool Concluida(const TAmbienteMotor& amb, const TExecucao& e)
{
    return e.Fim.Movidos && amb.Interlocutor.Avisos.isEmpty();
}

const QString Selecionados =
    QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.CARGATRIBPRO in (18, 19) or P.ALIQUOTAPRO in (18, 19)");

// Set-based markers, as isql runs them, for the products a query selects.
QString MarcadoresDe(const QString& produtos, int terminais)
{
    QString s = QStringLiteral("MERGE INTO SINCPROD S USING (%1) M ON S.ID = M.IDPRODUTO AND S.ACAO = 0 "
                               "WHEN MATCHED THEN UPDATE SET DATAHORA = CURRENT_TIMESTAMP, REPLICADO = 1 "
                               "WHEN NOT MATCHED THEN INSERT (ID, ACAO, DATAHORA, REPLICADO) "
                               "VALUES (M.IDPRODUTO, 0, CURRENT_TIMESTAMP, 1);\n")
                    .arg(produtos);
    for (int t = 1; t <= terminais; ++t)
        s += QStringLiteral("MERGE INTO SINCPRODTERM S USING (%1) M ON S.ID = M.IDPRODUTO AND S.TERMINAL = %2 "
                            "AND S.ACAO = 0 WHEN MATCHED THEN UPDATE SET DATAHORA = CURRENT_TIMESTAMP "
                            "WHEN NOT MATCHED THEN INSERT (ID, TERMINAL, ACAO, DATAHORA) "
                            "VALUES (M.IDPRODUTO, %2, 0, CURRENT_TIMESTAMP);\n")
                 .arg(produtos)
                 .arg(t);
    return s;
}

// The floor: the same statements, the markers set-based from the selection
// taken before it moves, one commit.
QString ScriptPiso(int terminais)
{
    QString s = QStringLiteral("SET AUTODDL OFF;\n");
    s += MarcadoresDe(Selecionados, terminais);
    for (const QString& c : ComandosAtualizacao)
        s += c + QStringLiteral(";\n");
    return s + QStringLiteral("COMMIT;\n");
}

// The pattern of committing every marker by itself, after the update.
QString ScriptPorLinha(const QStringList& ids, int terminais)
{
    QString s = QStringLiteral("SET AUTODDL OFF;\n");
    for (const QString& c : ComandosAtualizacao)
        s += c + QStringLiteral(";\n");
    s += QStringLiteral("COMMIT;\n");
    for (const QString& id : ids) {
        s += QStringLiteral("update or insert into SINCPROD (ID, ACAO, DATAHORA, REPLICADO) values ('%1', 0, "
                            "CURRENT_TIMESTAMP, 1) matching (ID, ACAO);\nCOMMIT;\n")
                 .arg(id);
        for (int t = 1; t <= terminais; ++t)
            s += QStringLiteral("update or insert into SINCPRODTERM (ID, TERMINAL, ACAO, DATAHORA) values ('%1', "
                                "%2, 0, CURRENT_TIMESTAMP) matching (ID, TERMINAL, ACAO) ;\nCOMMIT;\n")
                     .arg(id)
                     .arg(t);
    }
    return s;
}

// Rows of one MERGE in the isql floor of the undoing: a Firebird 3
// statement holds at most 255 contexts, one per SELECT of the UNION (253
// rows and the MERGE's own two); QUORVAT_BENCH_PISO_LOTE changes it.
int LinhasPorMergePiso()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVAT_BENCH_PISO_LOTE", &ok);
    return ok && n > 0 ? std::min(n, 253) : 253;
}

// The undoing as isql does it at its best, one transaction: per table,
// MERGEs from large literal row sets (the first row's values cast to their
// columns' types, which the UNION takes), guarded by the record version and
// the values the run wrote as the program is; the markers set-based from
// the rows the transaction moved; the audit row.
QString ScriptDesfazer(const ArquivoDesfazer& arquivo, int terminais, int porMerge)
{
    auto texto = [](const QString& v) { return QLatin1Char('\'') + QString(v).replace("'", "''") + QLatin1Char('\''); };
    auto numero = [](const QString& v) { return v.isNull() ? QStringLiteral("NULL") : v; };
    QString s = QStringLiteral("SET AUTODDL OFF;\n");
    for (const TabelaDesfazer& t : arquivo.Tabelas) {
        if (!t.Coberta())
            continue;
        auto cast = [&](const QString& valor, const QString& coluna, const QString& nome) {
            return QStringLiteral("CAST(%1 AS TYPE OF COLUMN %2.%3) AS %4").arg(valor, t.Nome, coluna, nome);
        };
        QStringList on, sets;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            on << QStringLiteral("X.%1 = V.K%2").arg(t.Chave[i]).arg(i);
        for (qsizetype i = 0; i < t.Valores.size(); ++i) {
            on << QStringLiteral("X.%1 IS NOT DISTINCT FROM V.D%2").arg(t.Valores[i]).arg(i);
            sets << QStringLiteral("%1 = V.A%2").arg(t.Valores[i]).arg(i);
        }
        on << QStringLiteral("X.RDB$RECORD_VERSION = %1").arg(arquivo.Transacao);
        for (std::size_t inicio = 0; inicio < t.Linhas.size(); inicio += static_cast<std::size_t>(porMerge)) {
            const std::size_t fim = std::min(t.Linhas.size(), inicio + static_cast<std::size_t>(porMerge));
            QStringList linhas;
            for (std::size_t r = inicio; r < fim; ++r) {
                const LinhaDesfazer& l = t.Linhas[r];
                QStringList campos;
                for (qsizetype i = 0; i < t.Chave.size(); ++i)
                    campos << (r == inicio ? cast(texto(l.Chave[i]), t.Chave[i], QStringLiteral("K%1").arg(i))
                                           : texto(l.Chave[i]));
                for (qsizetype i = 0; i < t.Valores.size(); ++i) {
                    campos << (r == inicio ? cast(numero(l.Antes[i]), t.Valores[i], QStringLiteral("A%1").arg(i))
                                           : numero(l.Antes[i]));
                    campos << (r == inicio ? cast(numero(l.Depois[i]), t.Valores[i], QStringLiteral("D%1").arg(i))
                                           : numero(l.Depois[i]));
                }
                linhas << QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(campos.join(", "));
            }
            s += QStringLiteral("MERGE INTO %1 X USING (%2) V ON %3 WHEN MATCHED THEN UPDATE SET %4;\n")
                     .arg(t.Nome, linhas.join(QStringLiteral(" UNION ALL ")), on.join(" AND "), sets.join(", "));
        }
    }
    const QString movidos =
        QStringLiteral("SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.RDB$RECORD_VERSION = CURRENT_TRANSACTION");
    s += MarcadoresDe(movidos, terminais);
    s += QStringLiteral("INSERT INTO AUDITORIA (IDAUDITORIA, DATA, HORA, ESTACAO, ACAO, TABELA, HISTORICO, VERSAO) "
                        "VALUES ('20240207090503042', CURRENT_DATE, '09:05:03', 0, 2, 'PRODUTOS', "
                        "'Desfeita a atualizacao', 'Quorvat2024');\n");
    return s + QStringLiteral("COMMIT;\n");
}

// What the run leaves behind, time stamps aside (the four changed tables
// only when `soTabelas`).
QByteArray Soma(const QString& banco, bool soTabelas = false)
{
    db::ParametrosConexao p;
    p.Banco = banco;
    db::TConexao c(p);
    db::TConsulta q(c);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const char* sql :
         {"SELECT IDPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO FROM PRODUTOS ORDER BY 1",
          "SELECT IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU FROM SUBGRUPOS ORDER BY 1",
          "SELECT IDTRIBUTACAO, ALIQUOTA FROM TRIBUTACAOESPECIAL ORDER BY 1",
          "SELECT IDTRIBUTACAO, ALIQUOTA FROM TRIBUTACAOESPECIFICA ORDER BY 1",
          "SELECT ID, ACAO, REPLICADO, DATAHORA IS NULL FROM SINCPROD ORDER BY 1, 2",
          "SELECT ID, TERMINAL, ACAO, DATAHORA IS NULL FROM SINCPRODTERM ORDER BY 1, 2, 3"}) {
        if (soTabelas && QByteArray(sql).contains("SINCPROD"))
            continue;
        q.DefinirSQL(QString::fromLatin1(sql));
        for (q.Abrir(); !q.Fim(); q.Proximo())
            for (const QString& campo : q.Campos())
                h.addData((q.CampoTexto(campo) + QLatin1Char('|')).toUtf8());
        h.addData("\n");
    }
    return h.result().toHex().left(16);
}

int Desfazer(TAmbienteMotor& amb, const TBancoTeste& banco, int terminais, const QByteArray& somaAntes,
             bool pisoDesfazer);

int Bancada(int produtos, int subgrupos, int terminais, bool porLinha, bool desfazer, bool pisoDesfazer)
{
    if (!ServidorDeTeste())
        throw std::runtime_error("needs a Firebird server: QUORVAT_TEST_FB_SERVER and QUORVAT_FB_DIR "
                                 "(scripts/bench-servidor sets them)");
    TPastaTemp pasta;
    // UTF8 as default character set: a server of one's own may not load the
    // optional character sets; the ids are plain digits either way.
    TBancoTeste banco(pasta, QStringLiteral("bench.fdb"), QStringLiteral("UTF8"), true);
    std::printf("filling %d selected products (+%d others), %d subgroups, on %s...\n", produtos, produtos, subgrupos,
                qPrintable(banco.Banco()));
    std::fflush(stdout);
    ForcarEscrita(banco.Banco());
    Preencher(banco, produtos, subgrupos);
    const QString forcadas = banco.Valor("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
    std::printf("forced writes: %s\n", forcadas == QLatin1String("1") ? "on" : "OFF");

    const QByteArray somaAntes = Soma(banco.Banco(), true);
    const QString piso = Copiar(banco, QStringLiteral(".piso.fdb"));
    const QString linhaALinha = porLinha ? Copiar(banco, QStringLiteral(".linha.fdb")) : QString();

    QStringList ids;
    {
        db::TConexao c(banco.Parametros());
        db::TConsulta q(c);
        q.DefinirSQL(Selecionados);
        for (q.Abrir(); !q.Fim(); q.Proximo())
            ids.append(q.CampoTexto(QStringLiteral("IDPRODUTO")));
    }

    // The program, from the Yes to the end of the commit.
    qint64 fimConfirmado = -1;
    bool mesmas = false;
    const QString ultimo = QStringLiteral("[%1/%1]").arg(ids.size());
    {
        TAmbienteMotor amb(false, banco.Banco());
        // The undo file goes where the program puts it, beside the run log.
        DefinirPastaLog(amb.PastaDesfazer);
        QStringList linhas;
        for (int t = 1; t <= terminais; ++t)
            linhas << QStringLiteral("PATHDSX%1=C:\\TEV\\TERMINAL%1").arg(t);
        for (int i = 0; i < 60; ++i)
            linhas << QStringLiteral("CHAVE%1=valor de configuracao numero %1").arg(i);
        amb.GravarIni(linhas);
        // The window has its attachment before the button is pressed (it
        // read the company through it), so the press starts attached too.
        amb.Conexao->Conectar();
        TFases fases;
        bool marcando = false, ultimoLote = false;
        fases.Iniciar(0);
        const TExecucao e = Executar(
            amb,
            [&](qint64 us) {
                fases.Encerrar("selecao_e_previa", us);
                fases.Iniciar(us);
            },
            [&](qint64 us) {
                fases.Encerrar("leitura_antes_da_pergunta", us);
                fases.Iniciar(us);
            },
            // Each batch of markers is named before it is written: the last
            // batch falls in the phase that ends with the commit.
            [&](qint64 us, const QString& texto) {
                if (!marcando && texto.startsWith(QStringLiteral("Gerando"))) {
                    marcando = true;
                    fases.Encerrar("confirmado_comandos_ids_captura", us);
                }
                if (!ultimoLote && texto.endsWith(ultimo)) {
                    ultimoLote = true;
                    fases.Encerrar("confirmado_marcadores", us);
                }
            });
        fimConfirmado = e.UsConfirmado;
        fases.Encerrar("confirmado_ultimo_lote_comandos_desfazer_commit", fimConfirmado);
        if (!Concluida(amb, e) || !ultimoLote)
            throw std::runtime_error("the run did not complete");
        const double programa = double(fimConfirmado - e.UsPergunta) / 1000.0;
        std::printf("%lld selected products x %d terminals, %d subgroups\n", static_cast<long long>(ids.size()),
                    terminais, subgrupos);
        std::printf("whole press of the button: %.1f ms (selection and preview %.1f ms)\n", double(e.UsTotal) / 1000.0,
                    double(e.UsPrevia) / 1000.0);

        TFases fasesPiso;
        fasesPiso.Iniciar(0);
        const qint64 conexao = Isql(NoServidor(piso), QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n"));
        fasesPiso.Encerrar("piso_conexao", conexao * 1000);
        const qint64 tPiso = Isql(NoServidor(piso), ScriptPiso(terminais));
        fasesPiso.Encerrar("piso_confirmado", (conexao + tPiso) * 1000);
        std::printf("confirmed branch (statements, markers, commit):\n");
        std::printf("  program                        %9.1f ms\n", programa);
        std::printf("  isql floor, one commit          %9lld ms (%lld ms without its connect)  ratio %.2f (%.2f)\n",
                    static_cast<long long>(tPiso), static_cast<long long>(tPiso - conexao), programa / double(tPiso),
                    programa / double(std::max<qint64>(1, tPiso - conexao)));
        if (porLinha) {
            const qint64 tLinha = Isql(NoServidor(linhaALinha), ScriptPorLinha(ids, terminais));
            std::printf("  isql, a commit per marker       %9lld ms                                ratio %.3f\n",
                        static_cast<long long>(tLinha), programa / double(tLinha));
        }
        // What the run left, before it may be undone below.
        const QByteArray somaPrograma = Soma(banco.Banco());
        const QByteArray somaPiso = Soma(NoServidor(piso));
        mesmas = somaPrograma == somaPiso;
        std::printf("rows left (checksum): program %s, floor %s%s\n", somaPrograma.constData(), somaPiso.constData(),
                    somaPrograma == somaPiso ? " (same)" : " (DIFFERENT)");
        if (porLinha) {
            const QByteArray somaLinha = Soma(NoServidor(linhaALinha));
            std::printf("                      per-row pattern %s%s\n", somaLinha.constData(),
                        somaLinha == somaPrograma ? " (same)" : " (DIFFERENT)");
            QFile::remove(linhaALinha);
        }
        if (desfazer && Desfazer(amb, banco, terminais, somaAntes, pisoDesfazer) != 0)
            return 1;
    }
    QFile::remove(piso);
    return mesmas ? 0 : 1;
}

int Desfazer(TAmbienteMotor& amb, const TBancoTeste& banco, int terminais, const QByteArray& somaAntes,
             bool pisoDesfazer)
{
    const QStringList arquivos = QDir(PastaLog()).entryList({QStringLiteral("Desfazer-*")}, QDir::Files);
    if (arquivos.size() != 1) {
        // Say what the folder holds, hidden files too, so that a run that
        // lost its undo file can be told from one that left two.
        const QStringList tudo = QDir(PastaLog()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        throw std::runtime_error(QStringLiteral("the run left %1 undo files; %2 holds: %3")
                                     .arg(arquivos.size())
                                     .arg(PastaLog(), tudo.join(QStringLiteral(", ")))
                                     .toStdString());
    }
    const QByteArray bytes = LerBytesArquivo(PastaLog() + arquivos[0]).value_or(QByteArray());
    const ArquivoDesfazer arquivo = LerDesfazer(bytes);
    amb.Conexao->Desconectar();
    const QString copia = Copiar(banco, QStringLiteral(".desfazer.fdb"));
    qsizetype linhas = 0;
    for (const TabelaDesfazer& t : arquivo.Tabelas)
        linhas += static_cast<qsizetype>(t.Linhas.size());
    std::printf("undo file: %lld rows, %lld bytes\n", static_cast<long long>(linhas),
                static_cast<long long>(bytes.size()));

    // The restore and its floor go through a counting proxy of their own
    // when one is given (scripts/bench-servidor), else through the server
    // every phase uses.
    const QString proxy = qEnvironmentVariable("QUORVAT_BENCH_DESFAZER_SERVIDOR");
    const char* contador = proxy.isEmpty() ? "QUORVAT_BENCH_CONTADOR" : "QUORVAT_BENCH_DESFAZER_CONTADOR";
    auto caminho = [&](const QString& arquivo) {
        return proxy.isEmpty() ? NoServidor(arquivo) : proxy + QLatin1Char(':') + arquivo;
    };
    auto idas = [](long long n) {
        return n < 0 ? QByteArray() : QByteArray(", ") + QByteArray::number(n) + QByteArray(" round trips");
    };
    db::ParametrosConexao parametros = banco.Parametros();
    parametros.Banco = caminho(banco.Arquivo());
    TFases fases(contador);
    fases.Iniciar(0);
    // As the tool does it: the file read as a stream, checked, then restored.
    QElapsedTimer t;
    t.start();
    TLeitorDesfazer leitor(PastaLog() + arquivos[0]);
    const Restauracao r = Restaurar(parametros, leitor, true);
    const qint64 programa = t.elapsed();
    const long long idasPrograma = fases.Encerrar("desfazer", programa * 1000);
    std::printf("undoing %d products x %d terminals (%d rows restored):\n", r.Produtos, terminais, r.Restauraveis());
    std::printf("  quorvat-desfazer --sim code     %9lld ms%s\n", static_cast<long long>(programa),
                idas(idasPrograma).constData());
    const QByteArray tabelas = Soma(banco.Banco(), true);
    if (!pisoDesfazer) {
        std::printf("after undoing: tables %s as before the run\n", tabelas == somaAntes ? "the same" : "NOT the same");
        QFile::remove(copia);
        return tabelas == somaAntes ? 0 : 1;
    }
    const int porMerge = LinhasPorMergePiso();
    const QString script = ScriptDesfazer(arquivo, terminais, porMerge);
    TFases fasesPiso(contador);
    fasesPiso.Iniciar(0);
    const qint64 conexao = Isql(caminho(copia), QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n"));
    fasesPiso.Encerrar("piso_desfazer_conexao", conexao * 1000);
    const qint64 isql = Isql(caminho(copia), script);
    const long long idasPiso = fasesPiso.Encerrar("piso_desfazer", (conexao + isql) * 1000);
    std::printf("  isql, MERGEs of %d literal rows, one commit %9lld ms%s (%lld ms without its connect)  ratio "
                "%.2f (%.2f)\n",
                porMerge, static_cast<long long>(isql), idas(idasPiso).constData(),
                static_cast<long long>(isql - conexao), double(programa) / double(isql),
                double(programa) / double(std::max<qint64>(1, isql - conexao)));
    const QByteArray somaPrograma = Soma(banco.Banco());
    const QByteArray somaIsql = Soma(NoServidor(copia));
    std::printf("after undoing: program %s, isql %s%s; tables %s as before the run\n", somaPrograma.constData(),
                somaIsql.constData(), somaPrograma == somaIsql ? " (same)" : " (DIFFERENT)",
                tabelas == somaAntes ? "the same" : "NOT the same");
    QFile::remove(copia);
    return somaPrograma == somaIsql && tabelas == somaAntes ? 0 : 1;
}

// The update at a busy shop: while point-of-sale clients (bench_carga_pdv)
// sell products, the run is started `execucoes` times on a fresh copy of the
// database; prints, for each, whether it completed and the time from "Sim"
// to "Concluído com sucesso.".
int Concorrencia(const QList<int>& clientes, int execucoes, int produtos, int lote)
{
    if (!ServidorDeTeste())
        throw std::runtime_error("needs a Firebird server: QUORVAT_TEST_FB_SERVER and QUORVAT_FB_DIR "
                                 "(scripts/bench-concorrencia sets them)");
    TPastaTemp pasta;
    TBancoTeste banco(pasta, QStringLiteral("loja.fdb"), QStringLiteral("UTF8"), true);
    ForcarEscrita(banco.Banco());
    Preencher(banco, produtos, 3000);
    std::printf("%d selected products of %d, batches of %s, forced writes %s, %d runs per load\n", produtos,
                2 * produtos, lote >= 0 ? qPrintable(QString::number(lote)) : "the program's",
                banco.Valor("SELECT MON$FORCED_WRITES FROM MON$DATABASE") == QLatin1String("1") ? "on" : "OFF",
                execucoes);
    std::fflush(stdout);
    int falhas = 0;
    for (const int n : clientes) {
        std::vector<double> tempos;
        int concluidas = 0;
        for (int i = 1; i <= execucoes; ++i) {
            const QString copia = Copiar(banco, QStringLiteral(".execucao.fdb"));
            QProcess carga;
            carga.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Bounded: the load ends by itself after two minutes at most.
            carga.start(QStringLiteral(QUORVAT_BIN_DIR "/bench_carga_pdv"),
                        {NoServidor(copia), QString::number(n), QStringLiteral("120")});
            if (!carga.waitForReadyRead(30000) || !carga.readLine().startsWith("PRONTO"))
                throw std::runtime_error("the point-of-sale load did not start");
            QThread::msleep(1000); // the sales under way
            QString resultado;
            double ms = -1;
            {
                TAmbienteMotor amb(false, NoServidor(copia));
                amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV\\T1"), QStringLiteral("PATHDSX2=C:\\TEV\\T2"),
                               QStringLiteral("PATHDSX3=C:\\TEV\\T3")});
                if (lote >= 0)
                    amb.LoteProdutos = lote;
                const TExecucao e = Executar(amb);
                const bool ok = Concluida(amb, e);
                if (e.UsPergunta >= 0)
                    ms = double(e.UsTotal - e.UsPergunta) / 1000.0;
                if (ok) {
                    ++concluidas;
                    tempos.push_back(ms);
                }
                resultado = QStringLiteral("%1, %2 waits")
                                .arg(ok ? QStringLiteral("completed") : QStringLiteral("FAILED"))
                                .arg(amb.Interlocutor.Esperas);
                const QString motivo = !amb.Interlocutor.Avisos.isEmpty() ? amb.Interlocutor.Avisos.last() : e.Fim.Erro;
                if (!ok && !motivo.isEmpty())
                    resultado += QStringLiteral(": ") + QString(motivo).replace('\n', ' ').left(300);
                amb.Conexao->Desconectar();
            }
            carga.closeWriteChannel();
            if (!carga.waitForFinished(30000))
                carga.kill();
            const QString vendas = QString::fromUtf8(carga.readAll()).trimmed();
            std::printf("%2d clients, run %2d: %8.1f ms from Sim to the end, %s (%s)\n", n, i, ms,
                        qPrintable(resultado), qPrintable(vendas));
            std::fflush(stdout);
            QFile::remove(copia);
        }
        std::sort(tempos.begin(), tempos.end());
        const double mediana = tempos.empty() ? -1 : tempos[tempos.size() / 2];
        const double maximo = tempos.empty() ? -1 : tempos.back();
        std::printf("%d clients: %d of %d runs completed; from Sim to \"Concluído com sucesso.\": median %.0f ms, "
                    "max %.0f ms\n",
                    n, concluidas, execucoes, mediana, maximo);
        std::fflush(stdout);
        if (concluidas < execucoes)
            ++falhas;
    }
    return falhas == 0 ? 0 : 1;
}

int Executar(const QString& banco)
{
    TAmbienteMotor amb(false, banco);
    DefinirPastaLog(amb.PastaDesfazer);
    amb.GravarIni({QStringLiteral("PATHDSX1=C:\\TEV\\T1")});
    bool atualizando = false, marcando = false;
    // Every box the window would show, as it would title it.
    auto caixa = [](const QString& titulo, const QString& texto) {
        std::printf("BOX [%s] %s\n", qPrintable(titulo), qPrintable(QString(texto).replace('\n', " / ")));
        std::fflush(stdout);
    };
    amb.Interlocutor.AoPerguntar = [&] { caixa(QStringLiteral("Atenção"), PerguntaConfirmacao(Agora().date())); };
    amb.Interlocutor.AoAviso = [&](const QString& texto) { caixa(QStringLiteral("Atenção!"), texto); };
    amb.Interlocutor.AoAndamento = [&](const QString& texto) {
        if (!atualizando && texto.startsWith(QStringLiteral("Atualizando"))) {
            atualizando = true;
            std::printf("ATUALIZANDO\n");
            std::fflush(stdout);
        }
        if (!marcando && texto.startsWith(QStringLiteral("Gerando"))) {
            marcando = true;
            std::printf("MARCADORES\n");
            std::fflush(stdout);
        }
    };
    const TFimMotor fim = amb.Atualizar();
    if (!fim.Erro.isEmpty())
        caixa(QCoreApplication::applicationName(), fim.Erro);
    else if (fim.Movidos)
        caixa(QStringLiteral("Atenção!"), QStringLiteral("Concluído com sucesso."));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvat"));
    QStringList args = aplicacao.arguments().mid(1);
    const bool porLinha = !args.removeAll(QStringLiteral("--sem-por-linha"));
    const bool desfazer = args.removeAll(QStringLiteral("--desfazer")) > 0;
    const bool pisoDesfazer = !args.removeAll(QStringLiteral("--sem-piso-desfazer"));
    try {
        if (args.value(0) == QStringLiteral("executar"))
            return Executar(args.value(1));
        if (args.value(0) == QStringLiteral("concorrencia")) {
            QList<int> clientes;
            for (const QString& n : args.value(1, QStringLiteral("10,25")).split(QLatin1Char(',')))
                clientes.append(n.toInt());
            return Concorrencia(clientes, args.value(2, QStringLiteral("20")).toInt(),
                                args.value(3, QStringLiteral("30000")).toInt(),
                                args.value(4, QStringLiteral("-1")).toInt());
        }
        return Bancada(args.value(0, "30000").toInt(), args.value(1, "3000").toInt(), args.value(2, "3").toInt(),
                       porLinha, desfazer, pisoDesfazer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_atualizacao: %s\n", e.what());
        return 1;
    }
}
