// Which mounts are the machine's disks: real mount tables of several
// distributions (tests/data/mountinfo) with the removable-device question
// answered by the test, and that question answered from fake sysfs trees.

#include "platform/montagens.h"
#include "support/pastatemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace quorvat;
using quorvat::teste::TPastaTemp;

namespace {

QString Tabela(const char* arquivo)
{
    QFile f(QStringLiteral(QUORVAT_TEST_DATA "/mountinfo/") + QString::fromUtf8(arquivo));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo;
    return QString::fromUtf8(f.readAll());
}

QStringList Lista(const std::vector<const char*>& textos)
{
    QStringList lista;
    for (const char* t : textos)
        lista.append(QString::fromUtf8(t));
    return lista;
}

struct CasoTabela {
    const char* Nome;
    const char* Arquivo;
    std::vector<const char*> Removiveis; // sources the system calls removable
    std::vector<const char*> Discos;
};

class DiscosDaTabela : public ::testing::TestWithParam<CasoTabela> { };

TEST_P(DiscosDaTabela, SoDiscosLocaisFixos)
{
    const QStringList removiveis = Lista(GetParam().Removiveis);
    QStringList perguntados;
    const QStringList discos = DiscosDaTabelaMontagem(Tabela(GetParam().Arquivo), [&](const TMontagem& m) {
        perguntados.append(m.Origem);
        return removiveis.contains(m.Origem);
    });
    EXPECT_EQ(discos, Lista(GetParam().Discos));
    // The system is asked about block devices only, never about a network
    // share, a pseudo file system or a snap image.
    for (const QString& origem : perguntados)
        EXPECT_TRUE(origem.startsWith(QStringLiteral("/dev/")) || origem.startsWith(QStringLiteral("rpool/")) ||
                    origem.startsWith(QStringLiteral("bpool/")))
            << origem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Distribuicoes, DiscosDaTabela,
    ::testing::Values(
        // ext4 and xfs partitions; a USB stick, NFS, CIFS, sshfs, GVfs, a
        // Docker overlay and a network namespace are no disks.
        CasoTabela{"debian12_ext4", "debian12-ext4.txt", {"/dev/sdc1"}, {"/", "/boot/efi/", "/home/", "/srv/dados/"}},
        // Only the removable-device answer keeps the stick out.
        CasoTabela{"debian12_pendrive_dito_fixo",
                   "debian12-ext4.txt",
                   {},
                   {"/", "/boot/efi/", "/home/", "/media/ana/PENDRIVE/", "/srv/dados/"}},
        // btrfs subvolumes "/root" and "/home" on an anonymous device; a bind
        // mount of a folder of "/root" is no disk of its own; podman overlay.
        CasoTabela{"fedora39_btrfs", "fedora39-btrfs.txt", {"/dev/sda1"}, {"/", "/boot/", "/boot/efi/", "/home/"}},
        // "/@/..." subvolumes, "/" a read-only snapshot, a blank in a mount point.
        CasoTabela{"opensuse_btrfs",
                   "opensuse-tumbleweed-btrfs.txt",
                   {},
                   {"/", "/.snapshots/", "/boot/efi/", "/boot/grub2/x86_64-efi/", "/dados da loja/", "/home/", "/opt/",
                    "/root/", "/srv/", "/usr/local/", "/var/"}},
        // ZFS datasets named by pool, not by /dev path; snaps on loop
        // devices and a ZFS snapshot are no disks.
        CasoTabela{"ubuntu2204_zfs",
                   "ubuntu2204-zfs.txt",
                   {"/dev/sda1"},
                   {"/", "/boot/", "/boot/efi/", "/home/ana/", "/root/", "/srv/", "/usr/local/", "/var/lib/",
                    "/var/log/", "/var/snap/"}},
        // LVM on LUKS, md RAID, f2fs on NVMe; a LUKS volume on a USB disk.
        CasoTabela{"ubuntu2204_lvm_luks",
                   "ubuntu2204-lvm-luks.txt",
                   {"/dev/mapper/luks-6f1a2b3c-4d5e-6f70-8192-a3b4c5d6e7f8"},
                   {"/", "/boot/", "/boot/efi/", "/home/", "/srv/raid/", "/srv/rapido/"}},
        // Inside a container: an overlay and bind mounts of host folders.
        CasoTabela{"conteiner_docker", "docker-container.txt", {}, {}}),
    [](const auto& info) { return std::string(info.param.Nome); });

TEST(LerTabelaMontagem, CamposComEscapesDesfeitos)
{
    const std::vector<TMontagem> m = LerTabelaMontagem(QStringLiteral(
        "65 1 0:33 /root / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=257,subvol=/root\n"
        "linha estragada\n"
        "140 95 8:17 /a\\134b /dados\\040da\\040loja rw,relatime - xfs /dev/sdb1 rw,attr2\n"
        "141 95 8:18 / /sem-opcoes rw - ext4 /dev/sdb2\n"));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].Dispositivo, QStringLiteral("0:33"));
    EXPECT_EQ(m[0].Raiz, QStringLiteral("/root"));
    EXPECT_EQ(m[0].Ponto, QStringLiteral("/"));
    EXPECT_EQ(m[0].Tipo, QStringLiteral("btrfs"));
    EXPECT_EQ(m[0].Origem, QStringLiteral("/dev/nvme0n1p3"));
    EXPECT_EQ(m[0].Opcoes, QStringLiteral("rw,ssd,subvolid=257,subvol=/root"));
    EXPECT_EQ(m[1].Raiz, QStringLiteral("/a\\b"));
    EXPECT_EQ(m[1].Ponto, QStringLiteral("/dados da loja"));
}

// A sysfs tree as the kernel lays it out: device folders under "devices"
// (partitions inside their disk's folder), "dev/block/major:minor" links to
// them, "slaves" links from a volume to what it is built on.
class SysfsArvore {
public:
    QString Blocos() const { return Raiz() + QStringLiteral("dev/block"); }

    // caminho: the device's folder below "devices", its last component the
    // kernel name; removivel: the disk's flag (nullptr for a partition).
    QString Dispositivo(const QString& numero, const QString& caminho, const char* removivel,
                        const QStringList& escravos = {}, const char* tipoCartao = nullptr)
    {
        const QString pasta = Raiz() + QStringLiteral("devices/") + caminho;
        const QString nome = caminho.mid(caminho.lastIndexOf(QLatin1Char('/')) + 1);
        Pasta.Gravar(Relativo(pasta) + QStringLiteral("/uevent"), "MAJOR=8\nDEVNAME=" + nome.toUtf8() + "\n");
        if (removivel)
            Pasta.Gravar(Relativo(pasta) + QStringLiteral("/removable"), QByteArray(removivel) + "\n");
        if (tipoCartao)
            Pasta.Gravar(Relativo(pasta) + QStringLiteral("/device/type"), QByteArray(tipoCartao) + "\n");
        QDir().mkpath(pasta + QStringLiteral("/slaves"));
        for (const QString& escravo : escravos) {
            const QString alvo = Raiz() + QStringLiteral("devices/") + escravo;
            Ligar(alvo, pasta + QStringLiteral("/slaves/") + escravo.mid(escravo.lastIndexOf(QLatin1Char('/')) + 1));
        }
        QDir().mkpath(Blocos());
        Ligar(pasta, Blocos() + QLatin1Char('/') + numero);
        return pasta;
    }
    void NomeMapeado(const QString& pasta, const QByteArray& nome)
    {
        Pasta.Gravar(Relativo(pasta) + QStringLiteral("/dm/name"), nome + "\n");
    }

private:
    QString Raiz() const { return Pasta.Caminho() + QStringLiteral("sys/"); }
    QString Relativo(const QString& caminho) const { return caminho.mid(Pasta.Caminho().size()); }
    static void Ligar(const QString& alvo, const QString& link)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(alvo).constData(), QFile::encodeName(link).constData()), 0)
            << link.toStdString();
    }
    TPastaTemp Pasta;
};

struct CasoRemovivel {
    const char* Nome;
    const char* Dispositivo;
    const char* Tipo;
    const char* Origem;
    bool Removivel;
};

class RemovivelPeloSysfs : public ::testing::TestWithParam<CasoRemovivel> {
protected:
    static void SetUpTestSuite()
    {
        Sys = new SysfsArvore;
        const QString sata = QStringLiteral("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/");
        const QString usb = QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/");
        const QString nvme = QStringLiteral("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/");
        const QString mmc = QStringLiteral("pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa/block/");
        Sys->Dispositivo(QStringLiteral("8:0"), sata + QStringLiteral("sda"), "0");
        Sys->Dispositivo(QStringLiteral("8:1"), sata + QStringLiteral("sda/sda1"), nullptr);
        Sys->Dispositivo(QStringLiteral("8:2"), sata + QStringLiteral("sda/sda2"), nullptr);
        // A USB disk that calls itself fixed.
        Sys->Dispositivo(QStringLiteral("8:32"), usb + QStringLiteral("sdc"), "0");
        Sys->Dispositivo(QStringLiteral("8:33"), usb + QStringLiteral("sdc/sdc1"), nullptr);
        // A card reader slot that says removable.
        Sys->Dispositivo(QStringLiteral("8:48"), sata + QStringLiteral("sdd"), "1");
        Sys->Dispositivo(QStringLiteral("8:49"), sata + QStringLiteral("sdd/sdd1"), nullptr);
        Sys->Dispositivo(QStringLiteral("259:0"), nvme + QStringLiteral("nvme0n1"), "0");
        Sys->Dispositivo(QStringLiteral("259:3"), nvme + QStringLiteral("nvme0n1/nvme0n1p3"), nullptr);
        // SD card in the built-in reader (removable 0) and soldered eMMC.
        Sys->Dispositivo(QStringLiteral("179:0"), mmc + QStringLiteral("mmcblk0"), "0", {}, "SD");
        Sys->Dispositivo(QStringLiteral("179:1"), mmc + QStringLiteral("mmcblk0/mmcblk0p1"), nullptr);
        Sys->Dispositivo(QStringLiteral("179:8"), mmc + QStringLiteral("mmcblk1"), "0", {}, "MMC");
        Sys->Dispositivo(QStringLiteral("179:9"), mmc + QStringLiteral("mmcblk1/mmcblk1p2"), nullptr);
        // LVM on LUKS on the NVMe disk; LUKS on the USB disk; RAID of SATA partitions.
        const QString luks = Sys->Dispositivo(QStringLiteral("253:0"), QStringLiteral("virtual/block/dm-0"), "0",
                                              {nvme + QStringLiteral("nvme0n1/nvme0n1p3")});
        Sys->NomeMapeado(luks, "nvme0n1p3_crypt");
        const QString raiz = Sys->Dispositivo(QStringLiteral("253:1"), QStringLiteral("virtual/block/dm-1"), "0",
                                              {QStringLiteral("virtual/block/dm-0")});
        Sys->NomeMapeado(raiz, "vgubuntu-root");
        const QString copia = Sys->Dispositivo(QStringLiteral("253:3"), QStringLiteral("virtual/block/dm-3"), "0",
                                               {usb + QStringLiteral("sdc/sdc1")});
        Sys->NomeMapeado(copia, "luks-6f1a2b3c");
        Sys->Dispositivo(QStringLiteral("9:127"), QStringLiteral("virtual/block/md127"), "0",
                         {sata + QStringLiteral("sda/sda1"), sata + QStringLiteral("sda/sda2")});
        Sys->Dispositivo(QStringLiteral("7:0"), QStringLiteral("virtual/block/loop0"), "0");
    }
    static void TearDownTestSuite()
    {
        delete Sys;
        Sys = nullptr;
    }
    static SysfsArvore* Sys;
};

SysfsArvore* RemovivelPeloSysfs::Sys = nullptr;

TEST_P(RemovivelPeloSysfs, Responde)
{
    TMontagem m;
    m.Dispositivo = QString::fromUtf8(GetParam().Dispositivo);
    m.Tipo = QString::fromUtf8(GetParam().Tipo);
    m.Origem = QString::fromUtf8(GetParam().Origem);
    m.Raiz = QStringLiteral("/");
    EXPECT_EQ(DispositivoRemovivel(m, Sys->Blocos()), GetParam().Removivel);
}

INSTANTIATE_TEST_SUITE_P(
    Dispositivos, RemovivelPeloSysfs,
    ::testing::Values(CasoRemovivel{"particao_sata", "8:1", "ext4", "/dev/sda1", false},
                      CasoRemovivel{"disco_usb_que_se_diz_fixo", "8:33", "vfat", "/dev/sdc1", true},
                      CasoRemovivel{"leitor_de_cartao", "8:49", "vfat", "/dev/sdd1", true},
                      CasoRemovivel{"particao_nvme", "259:3", "ext4", "/dev/nvme0n1p3", false},
                      CasoRemovivel{"cartao_sd", "179:1", "exfat", "/dev/mmcblk0p1", true},
                      CasoRemovivel{"emmc_soldado", "179:9", "ext4", "/dev/mmcblk1p2", false},
                      CasoRemovivel{"lvm_sobre_luks_no_nvme", "253:1", "ext4", "/dev/mapper/vgubuntu-root", false},
                      CasoRemovivel{"luks_no_disco_usb", "253:3", "ext4", "/dev/mapper/luks-6f1a2b3c", true},
                      CasoRemovivel{"raid_md", "9:127", "ext4", "/dev/md127", false},
                      CasoRemovivel{"loop", "7:0", "ext4", "/dev/loop0", true},
                      // btrfs subvolumes: anonymous number, found by the source's name.
                      CasoRemovivel{"btrfs_subvolume", "0:33", "btrfs", "/dev/nvme0n1p3", false},
                      CasoRemovivel{"btrfs_em_disco_usb", "0:41", "btrfs", "/dev/sdc1", true},
                      CasoRemovivel{"btrfs_sobre_lvm", "0:35", "btrfs", "/dev/mapper/vgubuntu-root", false},
                      CasoRemovivel{"desconhecido", "8:80", "ext4", "/dev/sdf1", true},
                      CasoRemovivel{"dataset_zfs", "0:26", "zfs", "rpool/ROOT/ubuntu_x8k2f1", false}),
    [](const auto& info) { return std::string(info.param.Nome); });

} // namespace
