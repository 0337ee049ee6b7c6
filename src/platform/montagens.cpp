#include "platform/montagens.h"

#include "platform/caminhos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quorvat {

namespace {

// The mount table escapes blanks, tabs, newlines and backslashes as \ooo
// octal sequences.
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

// Block devices that are no local disk: loop images (snaps, ISO files), RAM
// disks, optical drives, floppies and block devices served over the network.
bool NomeDeDispositivoExcluido(const QString& nome)
{
    static const char* const excluidos[] = {"loop", "ram", "zram", "sr", "scd", "fd", "nbd", "rbd", "drbd"};
    for (const char* prefixo : excluidos)
        if (nome.startsWith(QLatin1String(prefixo)))
            return true;
    return false;
}

// File systems that may sit on a /dev device and still are no disk of this
// machine: read-only images and optical formats, cluster file systems on
// shared storage. Every FUSE file system but fuseblk (ntfs-3g on a local
// partition) is served by a program, often over the network.
bool TipoExcluido(const QString& tipo)
{
    static const QSet<QString> excluidos{QStringLiteral("squashfs"), QStringLiteral("erofs"),  QStringLiteral("cramfs"),
                                         QStringLiteral("iso9660"),  QStringLiteral("udf"),    QStringLiteral("gfs2"),
                                         QStringLiteral("ocfs2"),    QStringLiteral("fuse"),   QStringLiteral("nfs"),
                                         QStringLiteral("nfs4"),     QStringLiteral("cifs"),   QStringLiteral("smb3"),
                                         QStringLiteral("9p"),       QStringLiteral("overlay")};
    return excluidos.contains(tipo) || tipo.startsWith(QLatin1String("fuse."));
}

QString Opcao(const QString& opcoes, const QString& nome)
{
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString& opcao : opcoes.split(QLatin1Char(',')))
        if (opcao.startsWith(prefixo))
            return opcao.mid(prefixo.size());
    return {};
}

// The mount shows the top of its file system: "/" everywhere, and on btrfs
// also the top of a subvolume, which the kernel names in "subvol=". A deeper
// folder is a bind mount of part of a disk that is listed on its own.
bool MontaOTopo(const TMontagem& m)
{
    if (m.Raiz == QLatin1String("/"))
        return true;
    if (m.Tipo != QLatin1String("btrfs"))
        return false;
    const QString subvolume = Opcao(m.Opcoes, QStringLiteral("subvol"));
    return subvolume.isEmpty() || subvolume == m.Raiz;
}

bool EhDiscoLocal(const TMontagem& m)
{
    if (TipoExcluido(m.Tipo))
        return false;
    if (m.Tipo == QLatin1String("zfs"))
        // A dataset name; "pool/dataset@name" is a snapshot shown read-only.
        return !m.Origem.isEmpty() && !m.Origem.contains(QLatin1Char('@'));
    if (!m.Origem.startsWith(QLatin1String("/dev/")))
        return false;
    return !NomeDeDispositivoExcluido(m.Origem.mid(5));
}

QByteArray LerArquivoPequeno(const QString& caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return arquivo.read(4096);
}

QString NomeNoUevent(const QString& pasta)
{
    for (const QByteArray& linha : LerArquivoPequeno(pasta + QStringLiteral("/uevent")).split('\n'))
        if (linha.startsWith("DEVNAME="))
            return QString::fromUtf8(linha.mid(8)).trimmed();
    return {};
}

bool TemEntrada(const QString& pasta) { return QFileInfo::exists(pasta + QStringLiteral("/uevent")); }

// The sysfs folder of the device a source path names, found by its kernel
// name ("/dev/nvme0n1p3", or "/dev/mapper/x" through the link to "dm-N" or
// the device-mapper name).
QString PastaPelaOrigem(const QString& pastaDispositivos, const QString& origem)
{
    if (!origem.startsWith(QLatin1String("/dev/")))
        return {};
    const QString real = QFileInfo(origem).canonicalFilePath();
    const QString caminho = real.isEmpty() ? origem : real;
    const QString nome = caminho.mid(caminho.lastIndexOf(QLatin1Char('/')) + 1);
    const bool mapeado = origem.startsWith(QLatin1String("/dev/mapper/"));
    const QDir dir(pastaDispositivos);
    for (const QString& numero : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        QString pasta = dir.filePath(numero);
        if (NomeNoUevent(pasta) == nome)
            return pasta;
        if (mapeado && QString::fromUtf8(LerArquivoPequeno(pasta + QStringLiteral("/dm/name"))).trimmed() == nome)
            return pasta;
    }
    return {};
}

bool PastaRemovivel(const QString& pasta, int profundidade)
{
    if (profundidade > 8)
        return true; // a loop of links: not a disk anyone built
    if (NomeDeDispositivoExcluido(NomeNoUevent(pasta)))
        return true;
    const QString real = QDir(pasta).canonicalPath();
    for (const QString& parte : real.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (parte.startsWith(QLatin1String("usb")))
            return true;
    // A partition carries no "removable" of its own; its disk (the parent
    // folder) does. USB disks often say 0 there: the bus above tells.
    QByteArray removivel = LerArquivoPequeno(pasta + QStringLiteral("/removable"));
    if (removivel.isEmpty())
        removivel = LerArquivoPequeno(pasta + QStringLiteral("/../removable"));
    if (removivel.trimmed() != "0")
        return true;
    // Card readers built into the machine say 0 for the SD card in them.
    for (const char* tipo : {"/device/type", "/../device/type"})
        if (LerArquivoPequeno(pasta + QLatin1String(tipo)).trimmed() == "SD")
            return true;
    // LVM, LUKS and RAID volumes are as removable as the devices they are
    // built on.
    const QDir escravos(pasta + QStringLiteral("/slaves"));
    for (const QString& escravo : escravos.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (PastaRemovivel(escravos.filePath(escravo), profundidade + 1))
            return true;
    return false;
}

} // namespace

std::vector<TMontagem> LerTabelaMontagem(const QString& tabela)
{
    std::vector<TMontagem> montagens;
    for (const QString& linha : tabela.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> campos = linha.toUtf8().split(' ');
        if (campos.size() < 10)
            continue;
        const qsizetype separador = campos.indexOf("-", 6);
        if (separador < 0 || separador + 3 >= campos.size())
            continue;
        TMontagem m;
        m.Dispositivo = QString::fromUtf8(campos.at(2));
        m.Raiz = DesfazerEscapes(campos.at(3));
        m.Ponto = DesfazerEscapes(campos.at(4));
        m.Tipo = DesfazerEscapes(campos.at(separador + 1));
        m.Origem = DesfazerEscapes(campos.at(separador + 2));
        m.Opcoes = DesfazerEscapes(campos.at(separador + 3));
        montagens.push_back(std::move(m));
    }
    return montagens;
}

QStringList DiscosDaTabelaMontagem(const QString& tabela, const TDispositivoRemovivel& removivel)
{
    QStringList discos;
    for (const TMontagem& m : LerTabelaMontagem(tabela)) {
        if (!EhDiscoLocal(m) || !MontaOTopo(m) || removivel(m))
            continue;
        const QString ponto = ComBarraFinal(m.Ponto);
        if (!discos.contains(ponto))
            discos.append(ponto);
    }
    discos.sort();
    return discos;
}

QStringList DiscosDaTabelaMontagem(const QString& tabela, const QString& pastaDispositivos)
{
    return DiscosDaTabelaMontagem(tabela,
                                  [&](const TMontagem& m) { return DispositivoRemovivel(m, pastaDispositivos); });
}

bool DispositivoRemovivel(const TMontagem& montagem, const QString& pastaDispositivos)
{
    if (montagem.Tipo == QLatin1String("zfs"))
        return false;
    QString pasta = pastaDispositivos + QLatin1Char('/') + montagem.Dispositivo;
    if (montagem.Dispositivo.isEmpty() || !TemEntrada(pasta))
        pasta = PastaPelaOrigem(pastaDispositivos, montagem.Origem);
    if (pasta.isEmpty())
        return true;
    return PastaRemovivel(pasta, 0);
}

} // namespace quorvat
