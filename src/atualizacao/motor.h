#pragma once
// The rate update run: the selection of the products it touches, the
// question, and one transaction with the update statements (waiting out rows
// other users hold), the replication markers and the undo file, committed
// together or not at all; then the audit row. It talks to the user only
// through its interlocutor.

#include "atualizacao/esperabloqueio.h"
#include "atualizacao/interlocutor.h"
#include "atualizacao/desfazer/desfazer.h"
#include "common/instalacoes.h"
#include "db/conexao.h"
#include "db/consulta.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

namespace quorvat {

// The question asked before the update on day `hoje`.
QString PerguntaConfirmacao(const QDate& hoje);

class TMotorAtualizacao {
public:
    // `selecao` is a query over `conexao`: the run opens the selection in it
    // and leaves it open for the preview (and whoever shows it afterwards).
    TMotorAtualizacao(db::TConexao& conexao, db::TConsulta& selecao, TInterlocutor& interlocutor);

    // The company whose data changes and its installation folder (ending in
    // "/", its settings file names the terminals); both are written in the
    // undo file.
    TEmpresa Empresa;
    QString Instalacao;
    // The folder the undo file goes to (ending in "/").
    QString PastaDesfazer;
    // How long, in all, a run waits for rows other users hold before it
    // gives up and changes nothing.
    std::chrono::milliseconds EsperaBloqueio{30000};
    // Products in reach per batch of the update's statements once a row
    // held by another user has been met (0: never in batches, each statement
    // over the whole table is tried again). Small batches make a retry cheap.
    int LoteProdutos = 500;

    // The run up to its commit. Returns the number of products it moved once
    // the change is committed; nothing when there was nothing to update or
    // the user said no. When the change fails it is rolled back, the user is
    // told why, and EAbortoSilencioso is raised (or the rollback's own
    // failure, after the message); likewise when the commit's answer was
    // lost and the database does not show it committed.
    std::optional<int> AtualizarAliquotas();
    // The audit row of a committed run that moved `movidos` products.
    void GravarAuditoria(int movidos);
    // The undo file of the last committed run.
    const QString& CaminhoDesfazer() const { return FCaminhoDesfazer; }

private:
    // Product statements of the update, in the open transaction, waiting
    // out rows other users hold.
    void AtualizarProdutos(const QStringList& comandos, TEsperaBloqueio& espera);
    // The replication markers of the products moved so far.
    void GerarSincronizacao(const QStringList& ids);
    // Writes the undo file of the run (see atualizacao/desfazer/desfazer.h)
    // under a name no other file has; returns its path.
    QString GravarDesfazer(std::vector<TabelaDesfazer> tabelas, int produtos, qint64 transacao);
    // The commit's answer was lost with the connection: asks the database
    // whether it committed. True: it did. Otherwise the user has been told
    // what is known, and the undo file is kept or removed accordingly.
    bool ConfirmacaoResolvida(qint64 transacao, const QString& arquivoDesfazer, const QString& erro);

    db::TConexao& FConexao;
    db::TConsulta& FSelecao;
    TInterlocutor& FInterlocutor;
    QString FCaminhoDesfazer;
};

} // namespace quorvat
