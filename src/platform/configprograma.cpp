#include "platform/configprograma.h"

#include "platform/erro.h"
#include "platform/caminhos.h"
#include "platform/contas.h"
#include "platform/textfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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
    QStringList Avisados; // files whose exposed secret was reported
    QStringList Avisos;   // not yet shown
};

Estado& EstadoConfig()
{
    static Estado estado;
    return estado;
}

// A settings file this user may not read holds the database password for
// the members of its group: the message says who may read it and how to join,
// instead of a failed connection later.
void ExigirLeitura(const QString& arquivo)
{
    const QByteArray local = QFile::encodeName(arquivo);
    struct stat st { };
    if (::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(local.constData(), R_OK) == 0 ||
        errno != EACCES)
        return;
    if ((st.st_mode & S_IRGRP) != 0 && st.st_gid != 0)
        throw EConfiguracao(
            QStringLiteral("Sem permissão para ler o arquivo de configuração \"%1\", que guarda a senha "
                           "do banco de dados: só os usuários do grupo %2 podem lê-lo. Peça ao "
                           "administrador para incluir seu usuário no grupo (sudo adduser %3 %2) e "
                           "entre de novo na sessão.")
                .arg(arquivo, NomeGrupo(st.st_gid).value_or(QString::number(st.st_gid)),
                     NomeUsuario(::geteuid()).value_or(QStringLiteral("USUARIO"))));
    throw EConfiguracao(QStringLiteral("Sem permissão para ler o arquivo de configuração \"%1\". Peça ao "
                                       "administrador acesso de leitura a ele.")
                            .arg(arquivo));
}

bool Segredo(const QString& chave)
{
    return chave == QLatin1String("QUORVAT_FB_PASSWORD") || chave == QLatin1String("QUORVAT_CIPHER_PHRASE");
}

// A secret taken from a file others may read is reported once per file: the
// system's file is meant for its group (0640), any other for its owner alone.
void VerificarExposicao(const QString& arquivo)
{
    struct stat st { };
    if (::stat(QFile::encodeName(arquivo).constData(), &st) != 0)
        return;
    const bool sistema = arquivo.startsWith(QLatin1String("/etc/"));
    const mode_t exposto = sistema ? S_IROTH : (S_IRGRP | S_IROTH);
    if ((st.st_mode & exposto) == 0)
        return;
    Estado& estado = EstadoConfig();
    QMutexLocker trava(&estado.Trava);
    if (estado.Avisados.contains(arquivo))
        return;
    estado.Avisados << arquivo;
    const QString correcao = sistema ? QStringLiteral("sudo chown root:quorvat \"%1\" && sudo chmod 640 \"%1\"")
                                     : QStringLiteral("chmod 600 \"%1\"");
    estado.Avisos << QStringLiteral("Atenção: o arquivo \"%1\" guarda uma senha e pode ser lido por outros usuários "
                                    "(permissões %2). Proteja-o com: %3")
                         .arg(arquivo, QString::number(st.st_mode & 0777, 8), correcao.arg(arquivo));
}

std::optional<TextoArquivo> LinhasConfig(const QString& arquivo)
{
    ExigirLeitura(arquivo);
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
        if (auto valor = ValorNoArquivo(arquivo, chave)) {
            if (Segredo(chave) && !valor->isEmpty())
                VerificarExposicao(arquivo);
            return TOrigemConfig{*valor, arquivo, false};
        }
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

QStringList AvisosConfig()
{
    Estado& estado = EstadoConfig();
    QMutexLocker trava(&estado.Trava);
    QStringList avisos;
    avisos.swap(estado.Avisos);
    return avisos;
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
