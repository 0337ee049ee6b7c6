#include "common/instalacoes.h"

#include "common/funcoes.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/caminhos.h"
#include "platform/configprograma.h"
#include "platform/montagens.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "settings/inis.h"
#include "settings/legibilidade.h"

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
    bool operator<(const Identidade& o) const { return std::pair(Dispositivo, No) < std::pair(o.Dispositivo, o.No); }
};

void Buscar(const QString& pasta, const QString& nome, QStringList& lista, std::set<Identidade>& ancestrais)
{
    const QByteArray local = QFile::encodeName(pasta);
    struct stat info { };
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
        struct stat alvo { };
        const bool ehPasta = ::stat(QFile::encodeName(completo).constData(), &alvo) == 0 && S_ISDIR(alvo.st_mode);
        if (ehPasta)
            Buscar(ComBarraFinal(completo), nome, lista, ancestrais);
        else if (IguaisSemCaixaAscii(nomeEntrada, nome))
            lista.append(pasta);
    }
    ::closedir(dir);
    ancestrais.erase(eu);
}

// Why an installation names no database: no settings file, no key, or an
// empty value. A key that is missing from a file whose lines do not
// decipher points at the pass phrase rather than at the file.
QString MotivoSemBanco(const QString& arquivo, bool temChave)
{
    if (!ArquivoExiste(arquivo))
        return QStringLiteral("O arquivo de configuração \"%1\" não existe.").arg(arquivo);
    if (temChave)
        return QStringLiteral("A chave BANCOTORMELA do arquivo de configuração \"%1\" está vazia.").arg(arquivo);
    QString motivo = QStringLiteral("O arquivo de configuração \"%1\" não tem a chave BANCOTORMELA.").arg(arquivo);
    const auto texto = LerLinhasArquivo(arquivo);
    if (texto && !texto->Linhas.isEmpty()) {
        const kor::inis::TCifraLinhas cifra(kor::inis::FraseCifra());
        if (!kor::inis::AvaliarLinhas(texto->Linhas, &cifra).Legivel())
            motivo += QStringLiteral(" A maioria de suas linhas não se decifra com a frase "
                                     "QUORVAT_CIPHER_PHRASE (quorvat.conf).");
    }
    return motivo;
}

} // namespace

QString Caminho() { return CaminhoAtual(); }

void DefinirCaminho(const QString& pasta) { CaminhoAtual() = pasta; }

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

QString ArquivoIniInstalacao(const QString& pasta) { return ResolverSemCaixa(pasta + QStringLiteral("inis/kor.ini")); }

TLeituraEmpresa LerEmpresaComMotivo(const QString& pasta, db::TConexao& conexao)
{
    TLeituraEmpresa leitura;
    const QString arquivo = ArquivoIniInstalacao(pasta);
    const QString chave = QStringLiteral("BANCOTORMELA");
    kor::inis::TIni ini(arquivo, true);
    conexao.DefinirBanco(ini.ReadString(chave, QString()));
    // The next attachment must reach this database, not one an earlier call
    // left attached.
    try {
        conexao.Desconectar();
    } catch (const Erro&) {
        // Detaching from the earlier database failed (its server went away,
        // a commit trigger refused): that company was read already, nothing
        // was pending, and the attachment is dropped all the same.
    }
    if (conexao.Banco().isEmpty()) {
        leitura.Motivo = MotivoSemBanco(arquivo, ini.Data().contains(chave));
        return leitura;
    }

    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral("Select U.CNPJ, U.NOMEUSUARIO From USUARIOS U"));
    try {
        consulta.Abrir();
    } catch (const Erro& erro) {
        // Client library, quorvat.conf, server, file, credentials, tables:
        // the message of whoever refused says which.
        leitura.Motivo = QStringLiteral("O banco de dados \"%1\" não pôde ser lido: %2")
                             .arg(conexao.Banco(), Aparar(erro.Mensagem()));
        return leitura;
    }
    if (consulta.Fim()) {
        leitura.Motivo =
            QStringLiteral("A tabela USUARIOS do banco de dados \"%1\" não tem nenhuma linha.").arg(conexao.Banco());
    } else {
        leitura.Empresa.CpfCnpj = consulta.CampoTexto(QStringLiteral("CNPJ"));
        leitura.Empresa.Razao = consulta.CampoTexto(QStringLiteral("NOMEUSUARIO"));
        if (leitura.Empresa.CpfCnpj.isEmpty())
            leitura.Motivo =
                QStringLiteral("A primeira linha da tabela USUARIOS do banco de dados \"%1\" não tem CNPJ.")
                    .arg(conexao.Banco());
    }
    consulta.Fechar();
    return leitura;
}

TEmpresa LerEmpresa(const QString& pasta, db::TConexao& conexao) { return LerEmpresaComMotivo(pasta, conexao).Empresa; }

} // namespace quorvat
