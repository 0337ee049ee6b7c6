#include "common/instalacoes.h"

#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/configprograma.h"
#include "platform/montagens.h"
#include "settings/inis.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>
#include <set>
#include <utility>

namespace quorvat {

namespace {

QString& CaminhoAtual()
{
    static QString caminho;
    return caminho;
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

QStringList ListarDiscosLocais()
{
    if (const auto definidos = ValorConfigOpcional(QStringLiteral("QUORVAT_DRIVES"))) {
        QStringList discos;
        for (const QString& pasta : definidos->split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (!pasta.trimmed().isEmpty())
                discos.append(ComBarraFinal(pasta.trimmed()));
        return discos;
    }
    QFile tabela(QStringLiteral("/proc/self/mountinfo"));
    if (!tabela.open(QIODevice::ReadOnly))
        return {};
    return DiscosDaTabelaMontagem(QString::fromUtf8(tabela.readAll()), QStringLiteral("/sys/dev/block"));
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
