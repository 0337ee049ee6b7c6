#pragma once
// Which mounted file systems stand for the machine's local fixed disks.
//
// The decision is taken from the mount table alone (the text of
// /proc/self/mountinfo), with one question put to the system: whether the
// device under a mount can be removed. Tests replace that question.
//
// A mount counts as a disk when it is a file system on a local block device
// (any device under /dev except loop, RAM, optical and network block devices,
// so also device-mapper volumes such as LVM and LUKS, md RAID and NVMe) or a
// ZFS dataset, and it mounts the top of that file system or, on btrfs, the
// top of a subvolume (Fedora's and openSUSE's "/root", "/@"...). Never:
// network file systems (nfs, cifs, sshfs and other FUSE file systems),
// pseudo file systems (proc, sysfs, tmpfs, overlay, squashfs images of snaps,
// ...), ZFS snapshots, bind mounts of a sub-folder, removable devices.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quorvat {

// One line of the mount table, escapes (\040 for a blank...) undone.
struct TMontagem {
    QString Dispositivo; // "major:minor"; anonymous ("0:N") for btrfs subvolumes, ZFS...
    QString Raiz;        // the folder of the file system that is mounted here
    QString Ponto;       // the mount point
    QString Tipo;        // file system type ("ext4", "btrfs", "fuse.sshfs"...)
    QString Origem;      // "/dev/nvme0n1p3", "rpool/ROOT/ubuntu", "server:/export", "proc"...
    QString Opcoes;      // the file system's own options ("rw,subvol=/root"...)
};

// The lines of a mount table in /proc/self/mountinfo format; malformed lines
// are skipped.
std::vector<TMontagem> LerTabelaMontagem(const QString& tabela);

// True when the device under the mount can be removed (USB, memory card...)
// or is unknown to the system's block layer, so it must not count as a disk.
using TDispositivoRemovivel = std::function<bool(const TMontagem&)>;

// The mount points that stand for local fixed disks, each ending in "/",
// without repeats, in alphabetical order.
QStringList DiscosDaTabelaMontagem(const QString& tabela, const TDispositivoRemovivel& removivel);

// The same, asking the block-device folder of sysfs ("/sys/dev/block" on a
// running system) which devices are removable.
QStringList DiscosDaTabelaMontagem(const QString& tabela, const QString& pastaDispositivos);

// The system's answer, from the block-device folder of sysfs: a device is
// removable when it or its disk says so, when it hangs off a USB bus, when
// it is an SD card, or when any device it is built on (the disks under an
// LVM, LUKS or RAID volume) is removable. A device without an entry there is
// unknown. The device is found by the mount's number, or, for the anonymous
// numbers of btrfs subvolumes, by the name of the mount's source. ZFS pools
// are not looked into: their datasets count as fixed.
bool DispositivoRemovivel(const TMontagem& montagem, const QString& pastaDispositivos);

} // namespace quorvat
