#include "notice/runlog.h"

#include "platform/caminhos.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "platform/textfile.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace quorvat {
namespace {

QMutex& TravaPasta()
{
    static QMutex trava;
    return trava;
}

QString& PastaDefinida()
{
    static QString pasta;
    return pasta;
}

} // namespace

QString PastaLog()
{
    QMutexLocker trava(&TravaPasta());
    if (!PastaDefinida().isEmpty())
        return ComBarraFinal(PastaDefinida());
    return ComBarraFinal(PastaExecutavel()) + QStringLiteral("LogsQuorvat/");
}

void DefinirPastaLog(const QString& pasta)
{
    QMutexLocker trava(&TravaPasta());
    PastaDefinida() = pasta;
}

void GravarLog(const QString& texto)
{
    const QString pasta = PastaLog();
    // A folder that cannot be made shows up as the write's own error below,
    // which names the file.
    QDir().mkpath(pasta);
    const QString arquivo = pasta + QStringLiteral("Log.txt");

    TextoArquivo conteudo;
    if (auto existente = LerLinhasArquivo(arquivo))
        conteudo = std::move(*existente);

    conteudo.Linhas.prepend(DataHoraTexto(Agora()) + QStringLiteral(": ") + texto);
    GravarLinhasArquivo(arquivo, conteudo.Linhas, conteudo.Cod);
}

} // namespace quorvat
