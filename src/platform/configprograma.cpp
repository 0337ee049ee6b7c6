#include "platform/configprograma.h"

#include "platform/erro.h"
#include "platform/caminhos.h"
#include "platform/textfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace quorvat {
namespace {

// The keys the program itself reads, in the order the shipped file has them.
const QStringList ChavesDoPrograma = {
    QStringLiteral("QUORVAT_FB_CLIENT"),      QStringLiteral("QUORVAT_FB_USER"),
    QStringLiteral("QUORVAT_FB_PASSWORD"),    QStringLiteral("QUORVAT_CIPHER_PHRASE"),
    QStringLiteral("QUORVAT_NOTICE_HOST"),    QStringLiteral("QUORVAT_CA_FILE"),
    QStringLiteral("QUORVAT_REPORT_CONTACT"), QStringLiteral("QUORVAT_DRIVES"),
};

// A file's lines, kept while its size and modification time stay the same.
struct Lido {
    qint64 Tamanho = -1;
    QDateTime Modificado;
    std::optional<TextoArquivo> Texto;
};

struct Estado {
    QMutex Trava;
    QStringList Arquivos; // set by tests: these files instead of the search
    QHash<QString, Lido> Lidos;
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
    Lido& lido = estado.Lidos[arquivo];
    // A technician may fix the file while the program runs: a changed file
    // is read again.
    if (lido.Tamanho != info.size() || lido.Modificado != info.lastModified() || !info.exists()) {
        lido.Texto = LerLinhasArquivo(arquivo);
        lido.Tamanho = info.size();
        lido.Modificado = info.lastModified();
    }
    return lido.Texto;
}

// Each KEY=value line of the file, in order; a later line of a key wins.
QList<std::pair<QString, QString>> Entradas(const QString& arquivo)
{
    QList<std::pair<QString, QString>> entradas;
    const auto texto = LinhasConfig(arquivo);
    if (!texto)
        return entradas;
    for (const QString& linha : texto->Linhas) {
        const QString limpa = linha.trimmed();
        if (limpa.isEmpty() || limpa.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype igual = limpa.indexOf(QLatin1Char('='));
        if (igual <= 0)
            continue;
        entradas.append({limpa.left(igual).trimmed(), limpa.mid(igual + 1).trimmed()});
    }
    return entradas;
}

std::optional<QString> ValorNoArquivo(const QString& arquivo, const QString& chave)
{
    std::optional<QString> valor;
    for (const auto& [nome, v] : Entradas(arquivo))
        if (nome == chave)
            valor = v;
    return valor;
}

} // namespace

QStringList PastasConfigDoUsuarioESistema(const QString& xdgConfigHome, const QString& home)
{
    QStringList pastas;
    // A relative XDG path is invalid and must be ignored.
    if (!xdgConfigHome.isEmpty() && xdgConfigHome.startsWith(QLatin1Char('/')))
        pastas << ComBarraFinal(xdgConfigHome) + QStringLiteral("quorvat/");
    else if (!home.isEmpty())
        pastas << ComBarraFinal(home) + QStringLiteral(".config/quorvat/");
    pastas << QStringLiteral("/etc/quorvat/");
    return pastas;
}

QStringList ArquivosConfig()
{
    {
        Estado& estado = EstadoConfig();
        QMutexLocker trava(&estado.Trava);
        if (!estado.Arquivos.isEmpty())
            return estado.Arquivos;
    }
    QStringList arquivos{PastaExecutavel() + QStringLiteral("quorvat.conf")};
    for (const QString& pasta :
         PastasConfigDoUsuarioESistema(qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME")))
        arquivos << pasta + QStringLiteral("quorvat.conf");
    return arquivos;
}

QString ArquivoConfig()
{
    const QStringList arquivos = ArquivosConfig();
    for (const QString& arquivo : arquivos)
        if (QFileInfo(arquivo).isFile())
            return arquivo;
    return arquivos.first();
}

void DefinirArquivosConfig(const QStringList& caminhos)
{
    Estado& estado = EstadoConfig();
    QMutexLocker trava(&estado.Trava);
    estado.Arquivos = caminhos;
}

void DefinirArquivoConfig(const QString& caminho)
{
    DefinirArquivosConfig(caminho.isEmpty() ? QStringList() : QStringList{caminho});
}

std::optional<TOrigemConfig> OrigemConfig(const QString& chave)
{
    const QByteArray nome = chave.toLatin1();
    if (qEnvironmentVariableIsSet(nome.constData()))
        return TOrigemConfig{qEnvironmentVariable(nome.constData()), chave, true};
    for (const QString& arquivo : ArquivosConfig())
        if (auto valor = ValorNoArquivo(arquivo, chave))
            return TOrigemConfig{*valor, arquivo, false};
    return std::nullopt;
}

std::optional<QString> ValorConfigOpcional(const QString& chave)
{
    if (auto origem = OrigemConfig(chave))
        return origem->Valor;
    return std::nullopt;
}

QString ValorConfig(const QString& chave)
{
    if (auto valor = ValorConfigOpcional(chave))
        return *valor;
    throw EConfiguracao(
        QStringLiteral("A configuração %1 não foi definida (arquivos %2 ou variável de ambiente %1).")
            .arg(chave, QStringLiteral("\"") + ArquivosConfig().join(QStringLiteral("\", \"")) + QStringLiteral("\"")));
}

QStringList ChavesConfig()
{
    QStringList chaves = ChavesDoPrograma;
    for (const QString& arquivo : ArquivosConfig())
        for (const auto& entrada : Entradas(arquivo))
            if (!chaves.contains(entrada.first))
                chaves << entrada.first;
    return chaves;
}

} // namespace quorvat
