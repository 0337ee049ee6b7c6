/*
 * Reads the command line before any window exists. A first pass answers help or version wherever
 * they stand. A second pass accepts only Qt's own options, skips their values, and refuses
 * anything else with exit code 2. An option naming a platform or display counts as a display. With
 * no display at all, the answer is code 1 and a message on standard error.
 */
#include "app/opcoesprograma.h"

#include "platform/opcoes.h"

#include <array>

namespace quorvat {

namespace {

// The exit code of every refusal. The help text lists it as wrong use.
constexpr int SaidaUso = 2;

// The help text. It goes to standard output with code 0.
const char* const Uso = "Uso: quorvat [OPÇÕES DO QT]\n"
                        "     quorvat --help | --version\n"
                        "\n"
                        "Atualiza a alíquota de ICMS de 18% e 19% para 20,5% no cadastro do TEV\n"
                        "(Lei 14.629/2023 da Bahia). O programa procura as instalações do TEV nos\n"
                        "discos locais, pede a escolha da empresa e faz tudo em janelas; não recebe\n"
                        "argumentos. Aceita as opções de todo programa Qt, como -platform e -display.\n"
                        "\n"
                        "Opções:\n"
                        "  -h, --help   mostra este texto\n"
                        "  --version    mostra a versão\n"
                        "\n"
                        "Configurações: quorvat.conf (ao lado do programa, em ~/.config/quorvat/ ou em\n"
                        "/etc/quorvat/); veja \"man quorvat\".\n"
                        "Saída: 0 quando a janela principal é fechada; 1 quando nenhuma instalação é\n"
                        "encontrada, nenhuma empresa é confirmada ou não há tela gráfica; 2 uso\n"
                        "incorreto.\n";

// Qt's own options (QGuiApplication, QApplication and the X11 platform), as
// the application object takes them out of the command line: with one dash
// or two, those with a value as "-opção valor" or "-opção=valor".
constexpr std::array OpcoesQtComValor{"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qwindowgeometry",
                                      "qwindowicon",
                                      "qwindowtitle",
                                      "session",
                                      "display",
                                      "geometry",
                                      "title",
                                      "name",
                                      "style",
                                      "stylesheet",
                                      "visual",
                                      "ncols",
                                      "cmap",
                                      "qmljsdebugger"};
// These are accepted only without "=": "-sync=1" is refused as unknown, because "sync" is not in
// the list of options that take a value.
constexpr std::array OpcoesQtSemValor{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// A linear scan with exact, case-sensitive comparison, so "-Style" is unknown.
template <std::size_t N> bool Contem(const std::array<const char*, N>& lista, const QString& nome)
{
    for (const char* item : lista)
        if (nome == QLatin1String(item))
            return true;
    return false;
}

// The options that say where the windows go, in place of the environment.
bool NomeiaTela(const QString& opcao)
{
    // An explicit "-platform offscreen" lets the program start even when the environment names no
    // display.
    return opcao == QLatin1String("platform") || opcao == QLatin1String("display");
}

// Code 2, nothing for standard output, and for standard error the reason followed by the help hint
// line.
TRespostaOpcoes Recusa(const QString& motivo)
{
    return {SaidaUso, {}, QStringLiteral("quorvat: %1\n%2\n").arg(motivo, DicaAjuda(QStringLiteral("quorvat")))};
}

} // namespace

std::optional<TRespostaOpcoes> ResponderOpcoes(const QStringList& argumentos, bool haTela)
{
    // Help and version win wherever they stand, as in the other programs.
    for (const QString& arg : argumentos) {
        // Only these exact spellings count: "-help" reaches the second pass and is refused as
        // unknown.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return TRespostaOpcoes{0, QString::fromUtf8(Uso), {}};
        if (arg == QLatin1String("--version"))
            return TRespostaOpcoes{0, TextoVersao(QStringLiteral("quorvat")) + QLatin1Char('\n'), {}};
    }
    // The index advances by hand, because an option whose value is the next argument consumes that
    // argument as well.
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& arg = argumentos[i];
        // A bare word such as "foo", or a lone "-", is refused.
        if (!arg.startsWith(QLatin1Char('-')) || arg.size() < 2)
            return Recusa(QStringLiteral("argumento inesperado: %1 (o programa não recebe argumentos)").arg(arg));
        // One or two dashes are stripped: "--style=fusion" becomes "style=fusion".
        QString nome = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype igual = nome.indexOf(QLatin1Char('='));
        const bool comIgual = igual >= 0;
        // Cut at the first "=", so "style=fusion" becomes "style".
        if (comIgual)
            nome.truncate(igual);
        if (Contem(OpcoesQtSemValor, nome) && !comIgual)
            continue;
        if (!Contem(OpcoesQtComValor, nome))
            return Recusa(QStringLiteral("opção desconhecida: %1").arg(arg));
        // The value is inside this argument, so no further argument is consumed.
        if (comIgual) {
            haTela = haTela || NomeiaTela(nome);
            continue;
        }
        // A trailing "-display" with nothing after it is refused.
        if (i + 1 >= argumentos.size())
            return Recusa(QStringLiteral("falta o valor da opção %1").arg(arg));
        haTela = haTela || NomeiaTela(nome);
        // The next argument is taken as the value whatever it holds, even a leading dash: "-style
        // -x" takes "-x".
        ++i;
    }
    // Without a display Qt would abort with a message of its own (in English,
    // and a core dump); a technician over SSH is told what to do instead.
    if (!haTela)
        return TRespostaOpcoes{1,
                               {},
                               QStringLiteral("quorvat: não há tela gráfica (DISPLAY e WAYLAND_DISPLAY não estão "
                                              "definidas). O Quorvat funciona em janelas: execute-o numa sessão "
                                              "gráfica, ou por SSH com \"ssh -X\".\n")};
    // Nothing to answer: the caller goes on to create the application and its windows.
    return std::nullopt;
}

} // namespace quorvat
