/*
 * Tells whether a transaction committed by polling new read-only attachments. While the monitoring
 * snapshot still lists the transaction, it waits in 200 ms steps up to `espera`. Once the
 * transaction is gone, it looks in each table for a row version it wrote. A found row means
 * committed and none means rolled back; a timeout or an Erro becomes Desconhecido with the reason.
 */
#include "atualizacao/desfechotransacao.h"

#include "db/consulta.h"

#include <QElapsedTimer>
#include <QThread>

namespace quorvat {

namespace {

// The MON$ tables are a snapshot taken once per transaction (and kept
// across retaining commits): each look is a fresh attachment.
bool AindaAtiva(const db::ParametrosConexao& parametros, qint64 numero)
{
    db::TConexao conexao(parametros);
    db::TConsulta c(conexao);
    c.DefinirSQL(
        QStringLiteral("SELECT COUNT(*) AS N FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = %1").arg(numero));
    c.Abrir();
    const bool ativa = c.CampoInteiro(QStringLiteral("N")) > 0;
    c.Fechar();
    conexao.Desconectar();
    return ativa;
}

bool EscreveuAlguma(const db::ParametrosConexao& parametros, qint64 numero, const QStringList& tabelas)
{
    db::TConexao conexao(parametros);
    db::TConsulta c(conexao);
    bool achou = false;
    for (const QString& tabela : tabelas) {
        // Doubling quotes keeps a table name that contains a quote a valid quoted identifier.
        // FIRST 1 stops at the first matching row.
        c.DefinirSQL(QStringLiteral("SELECT FIRST 1 1 AS N FROM \"%1\" WHERE RDB$RECORD_VERSION = %2")
                         .arg(QString(tabela).replace(QLatin1Char('"'), QStringLiteral("\"\"")))
                         .arg(numero));
        c.Abrir();
        achou = !c.Fim();
        c.Fechar();
        if (achou)
            break;
    }
    conexao.Desconectar();
    return achou;
}

} // namespace

DesfechoTransacao ConsultarDesfecho(const db::ParametrosConexao& parametros, qint64 numero, const QStringList& tabelas,
                                    std::chrono::milliseconds espera)
{
    db::ParametrosConexao leitura = parametros;
    leitura.AutoCommit = true;
    leitura.SomenteLeitura = true;
    QElapsedTimer relogio;
    relogio.start();
    try {
        while (AindaAtiva(leitura, numero)) {
            // The elapsed time is checked before each pause, so the total wait can go past
            // `espera` by about one query's time.
            if (relogio.elapsed() >= espera.count())
                return {Desfecho::Desconhecido,
                        QStringLiteral("o servidor ainda não encerrou a transação %1 depois de %2 segundos")
                            .arg(numero)
                            .arg(espera.count() / 1000)};
            QThread::msleep(200);
        }
        // An empty `tabelas` always gives Desfeita.
        return {EscreveuAlguma(leitura, numero, tabelas) ? Desfecho::Confirmada : Desfecho::Desfeita, {}};
    } catch (const Erro& e) {
        // Only Erro is turned into an answer; any other exception reaches the caller.
        return {Desfecho::Desconhecido, e.Mensagem()};
    }
}

} // namespace quorvat
