// Finding installations: the drive list, the file search and the scan,
// against real folder trees in temporary folders.

#include "common/instalacoes.h"
#include "platform/montagens.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace quorvat;

namespace {

// Creates the files (and their folders) below the root; an entry ending in
// "/" is an empty folder, "name -> target" a symbolic link.
void CriarArvore(const QString& raiz, const QStringList& entradas)
{
    // Each entry is relative to the root. A link target is written as given, so a relative target
    // resolves from the link's own folder, as "../fora" does in the cases below.
    for (const QString& entrada : entradas) {
        const qsizetype seta = entrada.indexOf(QStringLiteral(" -> "));
        if (seta >= 0) {
            const QString link = raiz + entrada.left(seta);
            QDir().mkpath(QFileInfo(link).absolutePath());
            // An ASSERT failure inside a void helper returns from the helper only, so the calling
            // test goes on with whatever part of the tree was built.
            ASSERT_EQ(
                ::symlink(QFile::encodeName(entrada.mid(seta + 4)).constData(), QFile::encodeName(link).constData()), 0)
                << entrada.toStdString();
        } else if (entrada.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(raiz + entrada));
        } else {
            QDir().mkpath(QFileInfo(raiz + entrada).absolutePath());
            QFile arquivo(raiz + entrada);
            ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
            arquivo.write("MZ");
        }
    }
}

// Strips the root prefix so results compare against the table; any path outside the root is
// reported as a failure.
QStringList Relativos(const QString& raiz, QStringList pastas)
{
    for (QString& p : pastas) {
        EXPECT_TRUE(p.startsWith(raiz)) << p.toStdString();
        p = p.mid(raiz.size());
    }
    return pastas;
}

QStringList Ordenada(QStringList l)
{
    l.sort();
    return l;
}

struct CasoBusca {
    const char* Nome;
    std::vector<const char*> Arvore;
    std::vector<const char*> Esperadas; // relative to the searched folder, any order
};

QStringList Lista(const std::vector<const char*>& textos)
{
    QStringList lista;
    for (const char* t : textos)
        lista.append(QString::fromUtf8(t));
    return lista;
}

class BuscarArquivoTeste : public ::testing::TestWithParam<CasoBusca> { };

// BuscarArquivo appends each folder that holds the file, with a trailing "/". Its order is not
// part of the contract, so both sides are sorted before comparing.
TEST_P(BuscarArquivoTeste, AchaAsPastasQueContemOArquivo)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString raiz = temp.path() + QStringLiteral("/sistemaskor/");
    QDir().mkpath(raiz);
    CriarArvore(raiz, Lista(GetParam().Arvore));

    QStringList achadas;
    BuscarArquivo(raiz, QStringLiteral("TEV.exe"), achadas);

    EXPECT_EQ(Ordenada(Relativos(raiz, achadas)), Ordenada(Lista(GetParam().Esperadas)));
    for (const QString& pasta : achadas)
        EXPECT_TRUE(pasta.endsWith(QLatin1Char('/'))) << pasta.toStdString();
}

// Names match ignoring ASCII case but are otherwise exact, and a folder named like the file is
// descended into. Hidden entries and any depth are searched, and a linked folder is reported under
// the link's own path. A link back to an ancestor adds nothing twice, and a broken link is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Arvores, BuscarArquivoTeste,
    ::testing::Values(
        CasoBusca{"raiz_e_subpasta", {"TEV.exe", "loja/TEV.exe", "loja/outros/leiame.txt"}, {"", "loja/"}},
        CasoBusca{"caixa_ascii_ignorada", {"a/tev.EXE", "b/Tev.Exe"}, {"a/", "b/"}},
        CasoBusca{"nome_parecido_nao_conta", {"a/TEV.exe.bak", "b/XTEV.exe", "c/TEV.ex"}, {}},
        CasoBusca{"pasta_com_o_nome_e_percorrida", {"TEV.exe/dentro/TEV.exe"}, {"TEV.exe/dentro/"}},
        CasoBusca{"entradas_ocultas", {".oculta/TEV.exe", ".x/.y/tev.exe"}, {".oculta/", ".x/.y/"}},
        CasoBusca{"profundidade_sem_limite", {"1/2/3/4/5/6/7/8/9/10/TEV.exe"}, {"1/2/3/4/5/6/7/8/9/10/"}},
        CasoBusca{"link_de_pasta_seguido", {"../fora/TEV.exe", "atalho -> ../fora"}, {"atalho/"}},
        CasoBusca{"link_para_ancestral_nao_repete",
                  {"TEV.exe", "a/TEV.exe", "a/volta -> ..", "a/b/raiz -> ../../"},
                  {"", "a/"}},
        CasoBusca{"link_quebrado_ignorado", {"x/TEV.exe", "quebrado -> ../nao-existe"}, {"x/"}},
        CasoBusca{"pasta_vazia", {"vazia/"}, {}}),
    [](const auto& info) { return std::string(info.param.Nome); });

// A missing folder adds nothing and leaves the entries already in the list, since the search only
// appends.
TEST(BuscarArquivo, PastaInexistenteNaoAcrescentaNadaEMantemALista)
{
    QTemporaryDir temp;
    QStringList lista{QStringLiteral("/ja/estava/")};
    BuscarArquivo(temp.path() + QStringLiteral("/nao-existe/"), QStringLiteral("TEV.exe"), lista);
    EXPECT_EQ(lista, QStringList{QStringLiteral("/ja/estava/")});
}

TEST(BuscarArquivo, PastaIlegivelEPulada)
{
    // The super-user reads folders whatever their permissions, so the unreadable case cannot be
    // built for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    QTemporaryDir temp;
    const QString raiz = temp.path() + QLatin1Char('/');
    CriarArvore(raiz, {QStringLiteral("fechada/TEV.exe"), QStringLiteral("aberta/TEV.exe")});
    QFile::setPermissions(raiz + QStringLiteral("fechada"), QFileDevice::Permissions());
    QStringList achadas;
    BuscarArquivo(raiz, QStringLiteral("TEV.exe"), achadas);
    // Permissions are restored right after the search so the temporary folder can be deleted
    // afterwards, whatever the checks find.
    QFile::setPermissions(raiz + QStringLiteral("fechada"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The closed folder is skipped without an error, while its sibling is still found.
    EXPECT_EQ(Relativos(raiz, achadas), QStringList{QStringLiteral("aberta/")});
}

// A sysfs block-device folder: "maj:min" links to the device's folder, whose
// uevent names it; whole disks carry "removable".
class SysfsFalso {
public:
    SysfsFalso() { QDir().mkpath(Dispositivos()); }
    QString Dispositivos() const { return temp.path() + QStringLiteral("/dev/block"); }
    // numero is the "major:minor" link name. removivel is the text of the removable file, or null
    // for a partition, which has none. disco is the whole disk whose folder holds the partition's
    // folder, nested as in sysfs.
    void Disco(const QString& numero, const QString& nome, const char* removivel, const QString& disco = QString())
    {
        const QString pasta = disco.isEmpty()
                                  ? temp.path() + QStringLiteral("/devices/") + nome
                                  : temp.path() + QStringLiteral("/devices/") + disco + QLatin1Char('/') + nome;
        QDir().mkpath(pasta);
        Gravar(pasta + QStringLiteral("/uevent"), "MAJOR=8\nDEVNAME=" + nome.toUtf8() + "\nDEVTYPE=disk\n");
        if (removivel)
            Gravar(pasta + QStringLiteral("/removable"), QByteArray(removivel) + "\n");
        ASSERT_EQ(::symlink(QFile::encodeName(pasta).constData(),
                            QFile::encodeName(Dispositivos() + QLatin1Char('/') + numero).constData()),
                  0);
    }

private:
    static void Gravar(const QString& caminho, const QByteArray& bytes)
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir temp;
};

// Traced: 8:1 (/), 253:0 (/home) and the second 8:2 mount are kept. sdb1 sits on a disk whose
// removable is 1, and sr0 is removable. loop0 and nbd0 are dropped although their removable is 0.
// proc, tmpfs and nfs have no block entry, the 8:2 mount of /sub is a subfolder, the repeated /
// appears once and the broken line is skipped.
TEST(ListarDiscos, SoDiscosLocaisFixosEmOrdemAlfabetica)
{
    SysfsFalso sys;
    sys.Disco(QStringLiteral("8:0"), QStringLiteral("sda"), "0");
    sys.Disco(QStringLiteral("8:1"), QStringLiteral("sda1"), nullptr, QStringLiteral("sda"));
    sys.Disco(QStringLiteral("8:2"), QStringLiteral("sda2"), nullptr, QStringLiteral("sda"));
    sys.Disco(QStringLiteral("8:16"), QStringLiteral("sdb"), "1");
    sys.Disco(QStringLiteral("8:17"), QStringLiteral("sdb1"), nullptr, QStringLiteral("sdb"));
    sys.Disco(QStringLiteral("253:0"), QStringLiteral("dm-0"), "0");
    sys.Disco(QStringLiteral("7:0"), QStringLiteral("loop0"), "0");
    sys.Disco(QStringLiteral("11:0"), QStringLiteral("sr0"), "1");
    sys.Disco(QStringLiteral("43:0"), QStringLiteral("nbd0"), "0");

    // Each line follows the mountinfo layout: ID, parent, major:minor, root within the file system
    // and mount point, then after " - " the type and source.
    const QString tabela = QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                          "30 22 253:0 / /home rw,relatime shared:2 - xfs /dev/mapper/vg-home rw\n"
                                          "31 22 8:17 / /media/pendrive rw,nosuid - vfat /dev/sdb1 rw\n"
                                          "32 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                                          "33 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                                          "34 22 43:0 / /mnt/nbd rw - ext4 /dev/nbd0 rw\n"
                                          "35 22 0:5 / /proc rw - proc proc rw\n"
                                          "36 22 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                                          "37 22 0:40 / /mnt/rede rw - nfs4 servidor:/export rw\n"
                                          "38 22 8:2 /sub /srv/ligada rw - ext4 /dev/sda2 rw\n"
                                          "39 22 8:2 / /mnt/com\\040espa\\303\\247o rw - ext4 /dev/sda2 rw\n"
                                          "40 22 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                          "linha estragada\n");

    // Results are sorted and end in "/", and the octal escapes of the mount point (\040 and the
    // UTF-8 bytes) are decoded.
    EXPECT_EQ(DiscosDaTabelaMontagem(tabela, sys.Dispositivos()),
              (QStringList{QStringLiteral("/"), QStringLiteral("/home/"), QStringLiteral("/mnt/com espaço/")}));
}

// A block number without an entry in the sysfs folder is not counted.
TEST(ListarDiscos, DispositivoSemEntradaNoSysfsNaoConta)
{
    SysfsFalso sys;
    EXPECT_TRUE(
        DiscosDaTabelaMontagem(QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"), sys.Dispositivos()).isEmpty());
}

// Sets QUORVAT_DRIVES for the object's lifetime and removes the variable when the scope ends.
class AmbienteDrives {
public:
    explicit AmbienteDrives(const QByteArray& valor) { qputenv("QUORVAT_DRIVES", valor); }
    ~AmbienteDrives() { qunsetenv("QUORVAT_DRIVES"); }
};

TEST(ListarDiscos, ConfiguracaoSubstituiOsDiscosNaOrdemDada)
{
    // The value is split on ":" and empty entries are skipped. Each entry gets a trailing "/", the
    // given order is kept, and the paths need not exist.
    AmbienteDrives drives("/b/dois:/a/um/::/c");
    EXPECT_EQ(ListarDiscosLocais(),
              (QStringList{QStringLiteral("/b/dois/"), QStringLiteral("/a/um/"), QStringLiteral("/c/")}));
}

// A folder named sistemaskor is searched whatever its letter case, while outra/TEV.exe, outside
// any such folder, is ignored. Results keep the disk order d, e, c, and e contributes nothing.
TEST(BuscarInstalacoes, DiscoPorDiscoNaOrdemDosDiscos)
{
    QTemporaryDir temp;
    const QString c = temp.path() + QStringLiteral("/c/");
    const QString d = temp.path() + QStringLiteral("/d/");
    const QString e = temp.path() + QStringLiteral("/e/");
    CriarArvore(c, {QStringLiteral("sistemaskor/TEV.exe"), QStringLiteral("outra/TEV.exe")});
    // Copied from Windows: the folder's letter case differs.
    CriarArvore(d, {QStringLiteral("SistemasKor/loja/tev.exe")});
    CriarArvore(e, {QStringLiteral("nada/")});
    AmbienteDrives drives((d + QLatin1Char(':') + e + QLatin1Char(':') + c).toUtf8());

    EXPECT_EQ(BuscarInstalacoes(),
              (QStringList{d + QStringLiteral("SistemasKor/loja/"), c + QStringLiteral("sistemaskor/")}));
}

// TEV.exe outside any sistemaskor folder does not count, even at the top of the disk.
TEST(BuscarInstalacoes, SemSistemaskorNenhumaPasta)
{
    QTemporaryDir temp;
    CriarArvore(temp.path() + QLatin1Char('/'), {QStringLiteral("TEV.exe"), QStringLiteral("x/TEV.exe")});
    AmbienteDrives drives(temp.path().toUtf8());
    EXPECT_TRUE(BuscarInstalacoes().isEmpty());
}

// The path is kept for the whole process, so the test puts back the previous value.
TEST(Caminho, GuardadoParaOProcesso)
{
    const QString antes = Caminho();
    DefinirCaminho(QStringLiteral("/x/sistemaskor/loja/"));
    EXPECT_EQ(Caminho(), QStringLiteral("/x/sistemaskor/loja/"));
    DefinirCaminho(antes);
}

} // namespace
