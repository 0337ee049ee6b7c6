#include "platform/configprograma.h"

#include "common/erro.h"
#include "platform/caminhos.h"
#include "platform/textfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace quorvat {
namespace {

struct Estado {
    QMutex Trava;
    QString Arquivo; // empty: beside the executable
    // The file's lines, kept while its size and modification time stay the
    // same: some values are asked for once per product of a run.
    QString ArquivoLido;
    qint64 Tamanho = -1;
    QDateTime Modificado;
    std::optional<TextoArquivo> Texto;
};

Estado& EstadoConfig()
{
    static Estado estado;
    return estado;
}

std::optional<TextoArquivo> LinhasConfig(const QString& arquivo)
{
    Estado& estado = EstadoConfig();
    const QFileInfo info(arquivo);
    QMutexLocker trava(&estado.Trava);
    if (estado.ArquivoLido != arquivo || estado.Tamanho != info.size() || estado.Modificado != info.lastModified() ||
        !info.exists()) {
        estado.Texto = LerLinhasArquivo(arquivo);
        estado.ArquivoLido = arquivo;
        estado.Tamanho = info.size();
        estado.Modificado = info.lastModified();
    }
    return estado.Texto;
}

std::optional<QString> ValorNoArquivo(const QString& arquivo, const QString& chave)
{
    const auto texto = LinhasConfig(arquivo);
    if (!texto)
        return std::nullopt;
    std::optional<QString> valor;
    for (const QString& linha : texto->Linhas) {
        const QString limpa = linha.trimmed();
        if (limpa.isEmpty() || limpa.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype igual = limpa.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        if (limpa.left(igual).trimmed() == chave)
            valor = limpa.mid(igual + 1).trimmed(); // the last line of a key wins
    }
    return valor;
}

} // namespace

QString ArquivoConfig()
{
    Estado& estado = EstadoConfig();
    QMutexLocker trava(&estado.Trava);
    return estado.Arquivo.isEmpty() ? PastaExecutavel() + QStringLiteral("quorvat.conf") : estado.Arquivo;
}

void DefinirArquivoConfig(const QString& caminho)
{
    Estado& estado = EstadoConfig();
    QMutexLocker trava(&estado.Trava);
    estado.Arquivo = caminho;
}

std::optional<QString> ValorConfigOpcional(const QString& chave)
{
    const QByteArray nome = chave.toLatin1();
    if (qEnvironmentVariableIsSet(nome.constData()))
        return qEnvironmentVariable(nome.constData());
    // A technician may fix the file while the program runs: a changed file
    // is read again.
    return ValorNoArquivo(ArquivoConfig(), chave);
}

QString ValorConfig(const QString& chave)
{
    if (auto valor = ValorConfigOpcional(chave))
        return *valor;
    throw EConfiguracao(QStringLiteral("A configuração %1 não foi definida (arquivo \"%2\" ou variável de ambiente %1).")
                            .arg(chave, ArquivoConfig()));
}

} // namespace quorvat
