// korini: reads and changes the ERP's settings files (inis/kor.ini) from the
// command line, for support technicians. "korini --help" prints the usage.

#include "saidatexto.h"
#include "platform/erro.h"
#include "platform/configprograma.h"
#include "platform/gravacao.h"
#include "platform/opcoes.h"
#include "platform/textfile.h"
#include "platform/travaarquivo.h"
#include "settings/cipher.h"
#include "settings/edicaoarquivo.h"
#include "settings/inis.h"
#include "settings/legibilidade.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

using namespace kor::inis;

namespace {

// Exit status for a failed operation: a missing file or key, unreadable standard input, or any
// exception that main catches.
constexpr int SaidaFalha = 1;
// Exit status for bad usage. Falha adds the help hint only when it is given this value, so the
// refusals in Recusa return the same number without the hint.
constexpr int SaidaUso = 2;
// A request refused to protect the file: the same status as bad usage.
constexpr int SaidaRecusa = 2;

// The usage text is written as raw bytes by fputs, not through Escrever. It goes to stdout with
// status 0 for --help, and to stderr with status 2 when no command is given.
const char* const Uso = "Uso: korini [--plain] [--reveal] [--force] COMANDO [ARGUMENTOS]\n"
                        "     korini --help | --version\n"
                        "\n"
                        "Lê e altera os arquivos de configuração do TEV (inis/kor.ini), cujas linhas\n"
                        "são cifradas uma a uma.\n"
                        "\n"
                        "Comandos:\n"
                        "  show ARQUIVO             mostra as entradas CHAVE=valor do arquivo, em ordem de\n"
                        "                           chave; os valores das chaves de senha ficam mascarados\n"
                        "  get ARQUIVO CHAVE        mostra o valor de CHAVE (saída 1 se a chave não existe)\n"
                        "  set ARQUIVO CHAVE VALOR  grava VALOR em CHAVE no próprio arquivo: muda só a linha\n"
                        "                           que dá o valor de CHAVE (a última, se CHAVE se repete),\n"
                        "                           ou acrescenta uma linha; todo o resto fica como estava.\n"
                        "                           O arquivo é criado se não existir; o anterior fica em\n"
                        "                           ARQUIVO.bak. Com VALOR \"-\", o valor é lido da entrada\n"
                        "                           padrão (uma senha não aparece na lista de processos).\n"
                        "                           Recusado quando a maioria das linhas do arquivo não se\n"
                        "                           lê como CHAVE=valor no modo indicado (frase secreta\n"
                        "                           errada, --plain num arquivo cifrado ou o contrário)\n"
                        "  encipher                 cifra cada linha da entrada padrão, uma por linha\n"
                        "  decipher                 decifra cada linha da entrada padrão, uma por linha\n"
                        "  config                   mostra cada configuração do quorvat.conf e o arquivo\n"
                        "                           (ou variável de ambiente) de onde ela vem; segredos\n"
                        "                           mascarados\n"
                        "\n"
                        "Opções:\n"
                        "  --plain                  as linhas do arquivo não são cifradas\n"
                        "  --reveal                 show e config: mostra também os valores de senha\n"
                        "  --force                  set: grava mesmo num arquivo que não se lê\n"
                        "  -h, --help               mostra este texto\n"
                        "  --version                mostra a versão\n"
                        "\n"
                        "A frase secreta é a configuração QUORVAT_CIPHER_PHRASE do quorvat.conf (ao lado\n"
                        "deste programa, em ~/.config/quorvat/ ou em /etc/quorvat/) ou a variável de\n"
                        "ambiente de mesmo nome.\n"
                        "Saída: 0 sucesso, 1 falha (arquivo ou chave inexistente, arquivo ilegível),\n"
                        "2 uso incorreto ou arquivo que não se lê no modo indicado (nada é alterado).\n";

// Prints the message with the program prefix and returns codigo, so callers can write return
// Falha(...). The help hint follows only for SaidaUso: an unknown option gives the message, then
// the hint, then status 2.
int Falha(const QString& mensagem, int codigo = SaidaFalha)
{
    Escrever(stderr, QStringLiteral("korini: %1\n").arg(mensagem));
    if (codigo == SaidaUso)
        Escrever(stderr, quorvat::DicaAjuda(QStringLiteral("korini")) + QLatin1Char('\n'));
    return codigo;
}

// Same prefix as Falha but never the help hint. The request was well formed and only the file's
// state refused it, yet it still ends with status 2.
int Recusa(const QString& mensagem)
{
    Escrever(stderr, QStringLiteral("korini: %1\n").arg(mensagem));
    return SaidaRecusa;
}

// Masking is decided by the key's name alone. Any name containing one of these words in any case
// counts, such as DB_Password or chaveAcesso, including names where the word is only part of
// another. The pattern is static, so it is compiled once per process.
bool ChaveDeSenha(const QString& chave)
{
    static const QRegularExpression senha(QStringLiteral("SENHA|PASS|PWD|SECRET|TOKEN|CHAVE|PHRASE|FRASE"),
                                          QRegularExpression::CaseInsensitiveOption);
    return senha.match(chave).hasMatch();
}

// show and get read an existing file only: the library would give an empty
// store for a missing one, which would hide a mistyped path.
int ExigirArquivo(const QString& arquivo)
{
    if (!quorvat::ArquivoExiste(arquivo))
        return Falha(QStringLiteral("arquivo não encontrado: %1").arg(arquivo));
    return 0;
}

int Mostrar(const QString& arquivo, bool cifrado, bool revelar)
{
    if (const int erro = ExigirArquivo(arquivo))
        return erro;
    const TIni ini(arquivo, cifrado);
    // The keys are taken from Data() and sorted, so the listing is in key order whatever order the
    // map yields.
    QStringList chaves = ini.Data().keys();
    std::sort(chaves.begin(), chaves.end());
    for (const QString& chave : std::as_const(chaves)) {
        QString valor = ini.ReadString(chave, {});
        // Only non-empty values are masked, so an empty password still shows as KEY= and reads as
        // unset.
        if (!revelar && !valor.isEmpty() && ChaveDeSenha(chave))
            valor = QStringLiteral("********");
        Escrever(stdout, chave + QLatin1Char('=') + valor + QLatin1Char('\n'));
    }
    return 0;
}

int Obter(const QString& arquivo, const QString& chave, bool cifrado)
{
    if (const int erro = ExigirArquivo(arquivo))
        return erro;
    const TIni ini(arquivo, cifrado);
    // Membership is checked in Data() because ReadString with an empty default cannot tell a
    // missing key from an empty value. A key present with an empty value prints an empty line and
    // exits 0.
    if (!ini.Data().contains(chave))
        return Falha(QStringLiteral("chave não encontrada: %1").arg(chave));
    Escrever(stdout, ini.ReadString(chave, {}) + QLatin1Char('\n'));
    return 0;
}

QString MotivoIlegivel(const QString& arquivo, const TLegibilidade& leitura, bool cifrado)
{
    // The total counts lines both ways: 3 readable and 7 unreadable give "só 3 de 10 linhas".
    const QString contagem = QStringLiteral("só %1 de %2 linhas se leem como CHAVE=valor")
                                 .arg(leitura.Legiveis)
                                 .arg(leitura.Legiveis + leitura.Ilegiveis);
    const QString causa =
        cifrado
            ? QStringLiteral("%1 não se lê com a frase secreta do quorvat.conf: %2 (QUORVAT_CIPHER_PHRASE "
                             "errada, ou um arquivo sem cifra: nesse caso use --plain)")
            : QStringLiteral("%1 não se lê como arquivo sem cifra: %2 (um arquivo cifrado: nesse caso tire o --plain)");
    // causa has two placeholders, filled with the file name and then the count, so both branches
    // must keep %1 and %2 in that order.
    return causa.arg(arquivo, contagem) + QStringLiteral(". Nada foi alterado; --force grava mesmo assim.");
}

int Definir(const QString& arquivo, const QString& chave, const QString& valor, bool cifrado, bool forcar)
{
    // The key becomes the left side of one KEY=value line. An '=' would move the split when the
    // line is read back, and a line break would start a new line. This is checked before the lock
    // is taken, so bad usage touches nothing.
    if (chave.isEmpty() || chave.contains(QLatin1Char('=')) || chave.contains(QLatin1Char('\r')) ||
        chave.contains(QLatin1Char('\n')))
        return Falha(QStringLiteral("a chave não pode ser vazia nem conter \"=\" ou quebra de linha"), SaidaUso);
    // Without the cipher the value goes into the line as it is, so a break would split the entry.
    // In cipher mode the value is not checked here.
    if (!cifrado && (valor.contains(QLatin1Char('\r')) || valor.contains(QLatin1Char('\n'))))
        return Falha(QStringLiteral("o valor de um arquivo sem cifra não pode conter quebra de linha"), SaidaUso);

    // Held until the file is written: another set waits, then reads what
    // this one wrote, so neither change is lost.
    const quorvat::TTravaArquivo trava(arquivo);
    TArquivoIniBruto ini(arquivo);
    // The optional means no cipher is built, and no pass phrase is fetched, under --plain. The
    // same pointer com goes to both AvaliarLinhas and DefinirValor, so the check and the write use
    // one mode.
    std::optional<TCifraLinhas> cifra;
    if (cifrado)
        cifra.emplace(FraseCifra());
    const TCifraLinhas* com = cifra ? &*cifra : nullptr;
    // A wrong pass phrase or mode deciphers every line to junk without any
    // error: the lines themselves tell, before anything is written.
    const TLegibilidade leitura = AvaliarLinhas(ini.Linhas(), com);
    // --force skips only this readability check. The code-page check below still refuses.
    if (!forcar && !leitura.Legivel())
        return Recusa(MotivoIlegivel(arquivo, leitura, cifrado));
    // The line is checked whole, exactly as it will be stored, before any change, so a refusal
    // leaves the file as it was.
    const QString entrada = chave + QLatin1Char('=') + valor;
    if (!ini.Representavel(entrada, cifrado))
        return Recusa(QStringLiteral("a chave ou o valor tem caracteres que o Windows-1252, a página de código "
                                     "%1, não representa")
                          .arg(cifrado ? QStringLiteral("das linhas cifradas") : QStringLiteral("de ") + arquivo));

    // These bytes are taken before DefinirValor changes the content, and they are what goes into
    // the .bak.
    const QByteArray antes = ini.Bytes();
    ini.DefinirValor(chave, valor, com);
    // The file is checked (a symlink, several names, no permission, an owner
    // this user cannot keep) before the .bak is touched: a refused set
    // leaves both as they were.
    quorvat::TGravacaoArquivo gravacao(arquivo);
    // The copy holds the same secrets: it gets the file's owner, group and
    // mode, and replaces whatever is at its name without writing through it.
    if (ini.Existia())
        quorvat::GravarArquivo(arquivo + QStringLiteral(".bak"), antes,
                               quorvat::TOpcoesGravacao{.ModoNovo = 0600, .Copia = gravacao.Atributos()});
    // Escrever and Concluir are separate calls, and an exception from either goes up to main,
    // which reports it with status 1. The lock in trava is held until this function returns, after
    // Concluir.
    gravacao.Escrever(ini.Bytes());
    gravacao.Concluir();
    return 0;
}

// The program's settings, each with where it was found: beside the program,
// in the user's or the system's quorvat.conf, or in the environment.
int MostrarConfig(bool revelar)
{
    // Every setting gets a line even when unset, so a missing pass phrase shows up instead of
    // being left out.
    for (const QString& chave : quorvat::ChavesConfig()) {
        const auto origem = quorvat::OrigemConfig(chave);
        if (!origem) {
            Escrever(stdout, QStringLiteral("%1 não está definida\n").arg(chave));
            continue;
        }
        QString valor = origem->Valor;
        // Same masking rule as show, applied to the setting's name.
        if (!revelar && !valor.isEmpty() && ChaveDeSenha(chave))
            valor = QStringLiteral("********");
        // A tab separates the value from its source. For example: QUORVAT_CIPHER_PHRASE=********,
        // a tab, then [arquivo followed by the path].
        Escrever(stdout, QStringLiteral("%1=%2\t[%3 %4]\n")
                             .arg(chave, valor,
                                  origem->Variavel ? QStringLiteral("variável de ambiente") : QStringLiteral("arquivo"),
                                  origem->Origem));
    }
    return 0;
}

// The whole of standard input; nothing when it could not be read.
std::optional<QByteArray> LerEntradaPadrao()
{
    QByteArray entrada;
    // A 64 KiB buffer on the stack. The loop keeps reading until fread returns 0, which happens at
    // end of input or on an error.
    char bloco[65536];
    std::size_t lidos = 0;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, stdin)) > 0)
        entrada.append(bloco, qsizetype(lidos));
    // A zero from fread alone cannot tell end from error, so ferror decides. Data read before an
    // error is discarded.
    if (std::ferror(stdin))
        return std::nullopt;
    return entrada;
}

// Standard input as UTF-8, without one line break at its end (echo and
// here-strings add one).
std::optional<QString> LerValorEntrada()
{
    std::optional<QByteArray> entrada = LerEntradaPadrao();
    if (!entrada)
        return std::nullopt;
    // Only one break is removed: "abc\n\n" becomes "abc\n". A value meant to end in a line break
    // must therefore be given with one extra.
    if (entrada->endsWith("\r\n"))
        entrada->chop(2);
    else if (entrada->endsWith('\n'))
        entrada->chop(1);
    // Invalid UTF-8 is not rejected here; QString::fromUtf8 puts replacement characters in its
    // place.
    return QString::fromUtf8(*entrada);
}

// Standard input as UTF-8 lines; each result on a line of its own.
int Filtrar(bool cifrar)
{
    const std::optional<QByteArray> entrada = LerEntradaPadrao();
    if (!entrada)
        return Falha(QStringLiteral("não foi possível ler a entrada padrão"));
    // The cipher is built once from the pass phrase and reused for every line.
    const TCifraLinhas cifra(FraseCifra());
    for (const QString& linha : quorvat::DividirLinhas(QString::fromUtf8(*entrada)))
        Escrever(stdout, (cifrar ? cifra.Cifrar(linha) : cifra.Decifrar(linha)) + QLatin1Char('\n'));
    return 0;
}

int Executar(const QStringList& argumentos)
{
    // Defaults are an enciphered file, masked secrets and no force. Options are recognised
    // anywhere, before or after the command, and arguments are examined in order, so --help takes
    // effect only if it comes before an unknown option.
    bool cifrado = true;
    bool revelar = false;
    bool forcar = false;
    QStringList posicionais;
    for (const QString& arg : argumentos) {
        if (arg == QLatin1String("--plain"))
            cifrado = false;
        else if (arg == QLatin1String("--reveal"))
            revelar = true;
        else if (arg == QLatin1String("--force"))
            forcar = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(Uso, stdout);
            return 0;
        } else if (arg == QLatin1String("--version")) {
            Escrever(stdout, quorvat::TextoVersao(QStringLiteral("korini")) + QLatin1Char('\n'));
            return 0;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            return Falha(QStringLiteral("opção desconhecida: %1").arg(arg), SaidaUso);
        else
            posicionais.append(arg);
    }
    // With no command, the usage goes to stderr with status 2, unlike --help.
    if (posicionais.isEmpty()) {
        std::fputs(Uso, stderr);
        return SaidaUso;
    }
    // The first positional is the command wherever it stands, so "korini arquivo show" takes
    // "arquivo" as the command.
    const QString comando = posicionais.takeFirst();
    // `forma`: what the command takes, as the message says it.
    const auto exigir = [&](qsizetype n, const char* forma) {
        // An exact count is required, so extra arguments are refused as well as missing ones. For
        // example, "show a b" fails with "show recebe ARQUIVO" and status 2.
        return posicionais.size() == n ? 0 : Falha(comando + QString::fromUtf8(forma), SaidaUso);
    };
    if (comando == QLatin1String("show")) {
        if (const int erro = exigir(1, " recebe ARQUIVO"))
            return erro;
        return Mostrar(posicionais.at(0), cifrado, revelar);
    }
    if (comando == QLatin1String("get")) {
        if (const int erro = exigir(2, " recebe ARQUIVO CHAVE"))
            return erro;
        return Obter(posicionais.at(0), posicionais.at(1), cifrado);
    }
    if (comando == QLatin1String("set")) {
        if (const int erro = exigir(3, " recebe ARQUIVO CHAVE VALOR"))
            return erro;
        QString valor = posicionais.at(2);
        // "-": the value comes from standard input, out of sight of the
        // process list (a password).
        if (valor == QLatin1String("-")) {
            const auto lido = LerValorEntrada();
            if (!lido)
                return Falha(QStringLiteral("não foi possível ler o valor da entrada padrão"));
            valor = *lido;
        }
        // The key is validated inside Definir, so with "-" standard input is read before a bad key
        // is refused.
        return Definir(posicionais.at(0), posicionais.at(1), valor, cifrado, forcar);
    }
    if (comando == QLatin1String("config")) {
        if (const int erro = exigir(0, " não recebe argumentos"))
            return erro;
        return MostrarConfig(revelar);
    }
    if (comando == QLatin1String("encipher") || comando == QLatin1String("decipher")) {
        if (const int erro = exigir(0, " não recebe argumentos (lê a entrada padrão)"))
            return erro;
        return Filtrar(comando == QLatin1String("encipher"));
    }
    return Falha(QStringLiteral("comando desconhecido: %1").arg(comando), SaidaUso);
}

} // namespace

int main(int argc, char** argv)
{
    // QCoreApplication is built first so that arguments() is available; mid(1) drops the program
    // name.
    QCoreApplication app(argc, argv);
    int codigo = 1;
    try {
        codigo = Executar(QCoreApplication::arguments().mid(1));
    } catch (const quorvat::Erro& erro) {
        codigo = Falha(erro.Mensagem());
    } catch (const std::exception& erro) {
        codigo = Falha(QString::fromUtf8(erro.what()));
    }
    // A password others may read is told whatever the outcome.
    for (const QString& aviso : quorvat::AvisosConfig())
        Escrever(stderr, QStringLiteral("korini: %1\n").arg(aviso));
    return codigo;
}
