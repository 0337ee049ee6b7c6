// korini: reads and changes the ERP's settings files (inis/kor.ini) from the
// command line, for support technicians. Run without arguments for usage.

#include "saidatexto.h"
#include "platform/erro.h"
#include "platform/configprograma.h"
#include "platform/gravacao.h"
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

constexpr int SaidaFalha = 1;
constexpr int SaidaUso = 2;
// A request refused to protect the file: the same status as bad usage.
constexpr int SaidaRecusa = 2;

const char* const Uso = "Usage: korini [--plain] [--reveal] [--force] COMMAND [ARGUMENTS]\n"
                        "\n"
                        "Reads and changes the ERP's settings files (inis/kor.ini), whose lines are\n"
                        "enciphered one by one.\n"
                        "\n"
                        "Commands:\n"
                        "  show FILE            print the file's key=value entries, sorted by key;\n"
                        "                       values of password-like keys are masked\n"
                        "  get FILE KEY         print the value of KEY (exit 1 when the key is absent)\n"
                        "  set FILE KEY VALUE   set KEY to VALUE in place: only the line that gives KEY\n"
                        "                       its value (the last one when KEY repeats) changes, or\n"
                        "                       one line is appended; every other byte stays as it was.\n"
                        "                       The file is created when missing; an existing one is\n"
                        "                       kept as FILE.bak. Refused when most of the file's lines\n"
                        "                       do not read as KEY=value in the mode given (a wrong pass\n"
                        "                       phrase, --plain on an enciphered file or the reverse)\n"
                        "  encipher             encipher each line of standard input, one per output line\n"
                        "  decipher             decipher each line of standard input, one per output line\n"
                        "  config               print every setting of quorvat.conf with the file (or\n"
                        "                       environment variable) it comes from; secrets masked\n"
                        "\n"
                        "Options:\n"
                        "  --plain              the file's lines are not enciphered\n"
                        "  --reveal             show: print password-like values too\n"
                        "  --force              set: write even to a file that does not read\n"
                        "  --help               this text\n"
                        "\n"
                        "The pass phrase is the setting QUORVAT_CIPHER_PHRASE of quorvat.conf (beside\n"
                        "this program, in ~/.config/quorvat/ or in /etc/quorvat/) or the environment\n"
                        "variable of the same name.\n"
                        "Exit status: 0 success, 1 failure (missing file or key, unreadable file),\n"
                        "2 bad usage or a file that does not read in the mode given (left untouched).\n";

int Falha(const QString& mensagem, int codigo = SaidaFalha)
{
    Escrever(stderr, QStringLiteral("korini: %1\n").arg(mensagem));
    if (codigo == SaidaUso)
        Escrever(stderr, QStringLiteral("Run \"korini --help\" for usage.\n"));
    return codigo;
}

int Recusa(const QString& mensagem)
{
    Escrever(stderr, QStringLiteral("korini: %1\n").arg(mensagem));
    return SaidaRecusa;
}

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
        return Falha(QStringLiteral("file not found: %1").arg(arquivo));
    return 0;
}

int Mostrar(const QString& arquivo, bool cifrado, bool revelar)
{
    if (const int erro = ExigirArquivo(arquivo))
        return erro;
    const TIni ini(arquivo, cifrado);
    QStringList chaves = ini.Data().keys();
    std::sort(chaves.begin(), chaves.end());
    for (const QString& chave : std::as_const(chaves)) {
        QString valor = ini.ReadString(chave, {});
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
    if (!ini.Data().contains(chave))
        return Falha(QStringLiteral("key not found: %1").arg(chave));
    Escrever(stdout, ini.ReadString(chave, {}) + QLatin1Char('\n'));
    return 0;
}

QString MotivoIlegivel(const QString& arquivo, const TLegibilidade& leitura, bool cifrado)
{
    const QString contagem = QStringLiteral("only %1 of %2 lines read as KEY=value")
                                 .arg(leitura.Legiveis)
                                 .arg(leitura.Legiveis + leitura.Ilegiveis);
    const QString causa =
        cifrado ? QStringLiteral("%1 does not read with the pass phrase of quorvat.conf: %2 (a wrong "
                                 "QUORVAT_CIPHER_PHRASE, or a plain file: then use --plain)")
                : QStringLiteral("%1 does not read as a plain file: %2 (an enciphered file: then drop --plain)");
    return causa.arg(arquivo, contagem) + QStringLiteral(". Nothing was changed; --force writes anyway.");
}

int Definir(const QString& arquivo, const QString& chave, const QString& valor, bool cifrado, bool forcar)
{
    if (chave.isEmpty() || chave.contains(QLatin1Char('=')) || chave.contains(QLatin1Char('\r')) ||
        chave.contains(QLatin1Char('\n')))
        return Falha(QStringLiteral("a key must be non-empty and hold no \"=\" or line break"), SaidaUso);
    if (!cifrado && (valor.contains(QLatin1Char('\r')) || valor.contains(QLatin1Char('\n'))))
        return Falha(QStringLiteral("a value of a plain file cannot hold a line break"), SaidaUso);

    // Held until the file is written: another set waits, then reads what
    // this one wrote, so neither change is lost.
    const quorvat::TTravaArquivo trava(arquivo);
    TArquivoIniBruto ini(arquivo);
    std::optional<TCifraLinhas> cifra;
    if (cifrado)
        cifra.emplace(FraseCifra());
    const TCifraLinhas* com = cifra ? &*cifra : nullptr;
    // A wrong pass phrase or mode deciphers every line to junk without any
    // error: the lines themselves tell, before anything is written.
    const TLegibilidade leitura = AvaliarLinhas(ini.Linhas(), com);
    if (!forcar && !leitura.Legivel())
        return Recusa(MotivoIlegivel(arquivo, leitura, cifrado));
    const QString entrada = chave + QLatin1Char('=') + valor;
    if (!ini.Representavel(entrada, cifrado))
        return Recusa(QStringLiteral("the key or the value holds characters that Windows-1252, the code page "
                                     "of %1, cannot hold")
                          .arg(cifrado ? QStringLiteral("enciphered lines") : arquivo));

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
    gravacao.Escrever(ini.Bytes());
    gravacao.Concluir();
    return 0;
}

// The program's settings, each with where it was found: beside the program,
// in the user's or the system's quorvat.conf, or in the environment.
int MostrarConfig(bool revelar)
{
    for (const QString& chave : quorvat::ChavesConfig()) {
        const auto origem = quorvat::OrigemConfig(chave);
        if (!origem) {
            Escrever(stdout, QStringLiteral("%1 is not set\n").arg(chave));
            continue;
        }
        QString valor = origem->Valor;
        if (!revelar && !valor.isEmpty() && ChaveDeSenha(chave))
            valor = QStringLiteral("********");
        Escrever(stdout, QStringLiteral("%1=%2\t[%3 %4]\n")
                             .arg(chave, valor,
                                  origem->Variavel ? QStringLiteral("environment variable") : QStringLiteral("file"),
                                  origem->Origem));
    }
    return 0;
}

// The whole of standard input as UTF-8, without one line break at its end
// (echo and here-strings add one).
std::optional<QString> LerValorEntrada()
{
    QByteArray entrada;
    char bloco[4096];
    std::size_t lidos = 0;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, stdin)) > 0)
        entrada.append(bloco, qsizetype(lidos));
    if (std::ferror(stdin))
        return std::nullopt;
    if (entrada.endsWith("\r\n"))
        entrada.chop(2);
    else if (entrada.endsWith('\n'))
        entrada.chop(1);
    return QString::fromUtf8(entrada);
}

// Standard input as UTF-8 lines; each result on a line of its own.
int Filtrar(bool cifrar)
{
    QByteArray entrada;
    char bloco[65536];
    std::size_t lidos = 0;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, stdin)) > 0)
        entrada.append(bloco, qsizetype(lidos));
    if (std::ferror(stdin))
        return Falha(QStringLiteral("cannot read standard input"));
    const TCifraLinhas cifra(FraseCifra());
    for (const QString& linha : quorvat::DividirLinhas(QString::fromUtf8(entrada)))
        Escrever(stdout, (cifrar ? cifra.Cifrar(linha) : cifra.Decifrar(linha)) + QLatin1Char('\n'));
    return 0;
}

int Executar(const QStringList& argumentos)
{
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
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            return Falha(QStringLiteral("unknown option: %1").arg(arg), SaidaUso);
        else
            posicionais.append(arg);
    }
    if (posicionais.isEmpty()) {
        std::fputs(Uso, stderr);
        return SaidaUso;
    }
    const QString comando = posicionais.takeFirst();
    const auto exigir = [&](qsizetype n, const char* forma) {
        return posicionais.size() == n
                   ? 0
                   : Falha(QStringLiteral("%1 takes %2").arg(comando, QString::fromUtf8(forma)), SaidaUso);
    };
    if (comando == QLatin1String("show")) {
        if (const int erro = exigir(1, "FILE"))
            return erro;
        return Mostrar(posicionais.at(0), cifrado, revelar);
    }
    if (comando == QLatin1String("get")) {
        if (const int erro = exigir(2, "FILE KEY"))
            return erro;
        return Obter(posicionais.at(0), posicionais.at(1), cifrado);
    }
    if (comando == QLatin1String("set")) {
        if (const int erro = exigir(3, "FILE KEY VALUE"))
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
        return Definir(posicionais.at(0), posicionais.at(1), valor, cifrado, forcar);
    }
    if (comando == QLatin1String("config")) {
        if (const int erro = exigir(0, "no arguments"))
            return erro;
        return MostrarConfig(revelar);
    }
    if (comando == QLatin1String("encipher") || comando == QLatin1String("decipher")) {
        if (const int erro = exigir(0, "no arguments (it reads standard input)"))
            return erro;
        return Filtrar(comando == QLatin1String("encipher"));
    }
    return Falha(QStringLiteral("unknown command: %1").arg(comando), SaidaUso);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const int codigo = Executar(QCoreApplication::arguments().mid(1));
        for (const QString& aviso : quorvat::AvisosConfig())
            Escrever(stderr, QStringLiteral("korini: %1\n").arg(aviso));
        return codigo;
    } catch (const quorvat::Erro& erro) {
        return Falha(erro.Mensagem());
    } catch (const std::exception& erro) {
        return Falha(QString::fromUtf8(erro.what()));
    }
}
