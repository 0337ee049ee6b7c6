#include "common/instalacoes.h"

#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/configprograma.h"
#include "settings/inis.h"

#include <QFile>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>
#include <set>
#include <utility>
#include <vector>

namespace quorvat {

namespace {

QString& CaminhoAtual()
{
    static QString caminho;
    return caminho;
}


// Mount points in the mount table escape blanks, tabs, newlines and
// backslashes as \ooo octal sequences.
QString DesfazerEscapes(const QByteArray& campo)
{
    QByteArray saida;
    for (qsizetype i = 0; i < campo.size(); ++i) {
        if (campo.at(i) == '\\' && i + 3 < campo.size()) {
            bool ok = false;
            const int valor = campo.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                saida.append(char(valor));
                i += 3;
                continue;
            }
        }
        saida.append(campo.at(i));
    }
    return QFile::decodeName(saida);
}

QByteArray LerArquivoPequeno(const QString& caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return arquivo.readAll();
}

// True when the block device major:minor is a local disk that cannot be
// removed: it has a sysfs entry, is not a loop, RAM, optical or network block
// device, and neither it nor its whole disk is flagged removable.
bool DispositivoFixo(const QString& pastaDispositivos, const QString& numero)
{
    const QString pasta = pastaDispositivos + QLatin1Char('/') + numero;
    const QByteArray uevent = LerArquivoPequeno(pasta + QStringLiteral("/uevent"));
    if (uevent.isEmpty())
        return false;
    QString nome;
    for (const QByteArray& linha : uevent.split('\n'))
        if (linha.startsWith("DEVNAME="))
            nome = QString::fromUtf8(linha.mid(8)).trimmed();
    static const char* const excluidos[] = {"loop", "ram", "zram", "sr", "nbd", "rbd", "drbd", "fd"};
    for (const char* prefixo : excluidos)
        if (nome.startsWith(QLatin1String(prefixo)))
            return false;
    // A partition carries no "removable" of its own; its disk (the parent
    // folder) does.
    QByteArray removivel = LerArquivoPequeno(pasta + QStringLiteral("/removable"));
    if (removivel.isEmpty())
        removivel = LerArquivoPequeno(pasta + QStringLiteral("/../removable"));
    return removivel.trimmed() == "0";
}

struct Identidade {
    dev_t Dispositivo;
    ino_t No;
    bool operator<(const Identidade& o) const
    {
        return std::pair(Dispositivo, No) < std::pair(o.Dispositivo, o.No);
    }
};

void Buscar(const QString& pasta, const QString& nome, QStringList& lista,
            std::set<Identidade>& ancestrais)
{
    const QByteArray local = QFile::encodeName(pasta);
    struct stat info {};
    if (::stat(local.constData(), &info) != 0)
        return;
    const Identidade eu{info.st_dev, info.st_ino};
    // A link back into the walk's own ancestry would never end.
    if (!ancestrais.insert(eu).second)
        return;

    DIR* dir = ::opendir(local.constData());
    if (!dir) {
        ancestrais.erase(eu);
        return;
    }
    while (dirent* entrada = ::readdir(dir)) {
        const QByteArray bruto(entrada->d_name);
        if (bruto == "." || bruto == "..")
            continue;
        const QString nomeEntrada = QFile::decodeName(bruto);
        const QString completo = pasta + nomeEntrada;
        struct stat alvo {};
        const bool ehPasta = ::stat(QFile::encodeName(completo).constData(), &alvo) == 0
                            && S_ISDIR(alvo.st_mode);
        if (ehPasta)
            Buscar(ComBarraFinal(completo), nome, lista, ancestrais);
        else if (IguaisSemCaixaAscii(nomeEntrada, nome))
            lista.append(pasta);
    }
    ::closedir(dir);
    ancestrais.erase(eu);
}

} // namespace

QString Caminho()
{
    return CaminhoAtual();
}

void DefinirCaminho(const QString& pasta)
{
    CaminhoAtual() = pasta;
}

QStringList DiscosDaTabelaMontagem(const QString& tabela, const QString& pastaDispositivos)
{
    QStringList discos;
    const QStringList linhas = tabela.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& linha : linhas) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> campos = linha.toUtf8().split(' ');
        if (campos.size() < 10)
            continue;
        const qsizetype separador = campos.indexOf("-", 6);
        if (separador < 0 || separador + 2 >= campos.size())
            continue;
        // A bind mount of a sub-folder is not a drive of its own.
        if (campos.at(3) != "/")
            continue;
        const QString origem = DesfazerEscapes(campos.at(separador + 2));
        if (!origem.startsWith(QStringLiteral("/dev/")))
            continue;
        if (!DispositivoFixo(pastaDispositivos, QString::fromUtf8(campos.at(2))))
            continue;
        const QString ponto = ComBarraFinal(DesfazerEscapes(campos.at(4)));
        if (!discos.contains(ponto))
            discos.append(ponto);
    }
    discos.sort();
    return discos;
}

QStringList ListarDiscosLocais()
{
    if (const auto definidos = ValorConfigOpcional(QStringLiteral("QUORVAT_DRIVES"))) {
        QStringList discos;
        for (const QString& pasta : definidos->split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (!pasta.trimmed().isEmpty())
                discos.append(ComBarraFinal(pasta.trimmed()));
        return discos;
    }
    return DiscosDaTabelaMontagem(QString::fromUtf8(LerArquivoPequeno(QStringLiteral("/proc/self/mountinfo"))),
                                  QStringLiteral("/sys/dev/block"));
}

void BuscarArquivo(const QString& pasta, const QString& nome, QStringList& lista)
{
    std::set<Identidade> ancestrais;
    Buscar(pasta, nome, lista, ancestrais);
}

QStringList BuscarInstalacoes()
{
    QStringList encontradas;
    for (const QString& disco : ListarDiscosLocais()) {
        // Installations copied from Windows may spell the folder in any case.
        const QString raiz = ComBarraFinal(ResolverSemCaixa(disco + QStringLiteral("sistemaskor")));
        BuscarArquivo(raiz, QStringLiteral("TEV.exe"), encontradas);
    }
    return encontradas;
}

QString ArquivoIniInstalacao(const QString& pasta)
{
    return ResolverSemCaixa(pasta + QStringLiteral("inis/kor.ini"));
}

TEmpresa LerEmpresa(const QString& pasta, db::TConexao& conexao)
{
    TEmpresa empresa;
    kor::inis::TIni ini(ArquivoIniInstalacao(pasta), true);
    conexao.DefinirBanco(ini.ReadString(QStringLiteral("BANCOTORMELA"), QString()));
    // The next attachment must reach this database, not one an earlier call
    // left attached.
    conexao.Desconectar();
    if (conexao.Banco().isEmpty())
        return empresa;

    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral("Select U.CNPJ, U.NOMEUSUARIO From USUARIOS U"));
    try {
        consulta.Abrir();
    } catch (const Erro&) {
        // An installation whose database cannot be reached (client library,
        // server, file, credentials, tables) simply has no company to offer.
        return empresa;
    }
    if (!consulta.Fim()) {
        empresa.CpfCnpj = consulta.CampoTexto(QStringLiteral("CNPJ"));
        empresa.Razao = consulta.CampoTexto(QStringLiteral("NOMEUSUARIO"));
    }
    consulta.Fechar();
    return empresa;
}

} // namespace quorvat
