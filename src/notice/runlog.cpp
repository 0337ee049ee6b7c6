#include "notice/runlog.h"

#include "platform/caminhos.h"
#include "platform/gravacao.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>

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

// Whether the program may create files in the folder (or, when it does not
// exist yet, create it in its parent).
bool Gravavel(const QString& pasta)
{
    QString alvo = pasta;
    while (alvo.endsWith(QLatin1Char('/')) && alvo.size() > 1)
        alvo.chop(1);
    if (!QFileInfo::exists(alvo))
        alvo = QFileInfo(alvo).absolutePath();
    return ::access(QFile::encodeName(alvo).constData(), W_OK | X_OK) == 0;
}

} // namespace

QString EscolherPastaLog(const QString& pastaExecutavel, bool aoLadoGravavel, const QString& xdgStateHome,
                         const QString& home)
{
    if (aoLadoGravavel)
        return ComBarraFinal(pastaExecutavel) + QStringLiteral("LogsQuorvat/");
    // A relative XDG path is invalid and must be ignored.
    const QString estado = !xdgStateHome.isEmpty() && xdgStateHome.startsWith(QLatin1Char('/'))
                               ? ComBarraFinal(xdgStateHome)
                               : ComBarraFinal(home) + QStringLiteral(".local/state/");
    return estado + QStringLiteral("quorvat/LogsQuorvat/");
}

QString PastaLog()
{
    {
        QMutexLocker trava(&TravaPasta());
        if (!PastaDefinida().isEmpty())
            return ComBarraFinal(PastaDefinida());
    }
    const QString aoLado = ComBarraFinal(PastaExecutavel()) + QStringLiteral("LogsQuorvat/");
    return EscolherPastaLog(PastaExecutavel(), Gravavel(aoLado), qEnvironmentVariable("XDG_STATE_HOME"),
                            qEnvironmentVariable("HOME"));
}

void DefinirPastaLog(const QString& pasta)
{
    QMutexLocker trava(&TravaPasta());
    PastaDefinida() = pasta;
}

void GravarLog(const QString& texto)
{
    const QString pasta = PastaLog();
    // The log and the undo files beside it tell a shop's tax data: the
    // folder and new files are for the user alone.
    CriarPastaPrivada(pasta);
    const QString arquivo = pasta + QStringLiteral("Log.txt");

    TextoArquivo conteudo;
    if (auto existente = LerLinhasArquivo(arquivo))
        conteudo = std::move(*existente);

    conteudo.Linhas.prepend(DataHoraTexto(Agora()) + QStringLiteral(": ") + texto);
    GravarLinhasArquivo(arquivo, conteudo.Linhas, conteudo.Cod, TOpcoesGravacao{.ModoNovo = 0600, .Copia = {}});
}

} // namespace quorvat
