/*
 * Drives an isql-fb child process, with output and errors merged and credentials taken from the
 * program settings. Executar appends a SELECT of a unique marker to the statements and reads
 * output until that marker appears. It then scans everything read for Firebird failure text. The
 * destructor rolls back the open transaction, quits, and kills the process if it has not ended
 * within 10 seconds.
 */
#include "support/isql.h"

#include "platform/configprograma.h"

#include <stdexcept>

namespace quorvat::teste {

TIsql::TIsql(const QString& banco)
{
    FProcesso.setProcessChannelMode(QProcess::MergedChannels);
    FProcesso.start(QStringLiteral("isql-fb"),
                    {QStringLiteral("-q"), QStringLiteral("-user"), ValorConfig(QStringLiteral("QUORVAT_FB_USER")),
                     QStringLiteral("-password"), ValorConfig(QStringLiteral("QUORVAT_FB_PASSWORD")), banco});
    if (!FProcesso.waitForStarted(10000))
        throw std::runtime_error("cannot start isql-fb");
}

TIsql::~TIsql()
{
    // ROLLBACK discards whatever the session left uncommitted before isql quits.
    FProcesso.write("ROLLBACK;\nQUIT;\n");
    FProcesso.closeWriteChannel();
    if (!FProcesso.waitForFinished(10000))
        FProcesso.kill();
}

void TIsql::Executar(const QString& comandos)
{
    // The counter makes each marker unique ("MARCA_1_PRONTA", then "MARCA_2_PRONTA"), so output
    // from an earlier call cannot end a later wait.
    const QString marca = QStringLiteral("MARCA_%1_PRONTA").arg(++FMarca);
    FProcesso.write((comandos + QStringLiteral("\nSELECT '%1' FROM RDB$DATABASE;\n").arg(marca)).toUtf8());
    QByteArray saida;
    while (!saida.contains(marca.toUtf8())) {
        // Each wait for output is capped at 10 seconds; a silent isql throws with whatever it had
        // printed.
        if (!FProcesso.waitForReadyRead(10000))
            throw std::runtime_error("isql-fb did not answer: " + saida.toStdString());
        saida += FProcesso.readAll();
    }
    // All output gathered for this call is checked, so an error from any statement in the batch
    // throws.
    if (saida.contains("Statement failed") || saida.contains("SQLSTATE"))
        throw std::runtime_error("isql-fb failed: " + saida.toStdString());
}

} // namespace quorvat::teste
