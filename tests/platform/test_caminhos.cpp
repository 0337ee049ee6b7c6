/*
 * Tests path and configuration helpers: resolving paths without regard to letter case, reading
 * configuration files in order with the environment taking precedence, choosing the user and
 * system configuration folders, the configuration file shipped with the build, and locale-driven
 * date and number text. Several tests change global state (the configuration file list,
 * environment variables, the locale) and put it back at the end, so later tests see the defaults.
 */
#include "platform/caminhos.h"
#include "platform/configprograma.h"
#include "platform/regional.h"
#include "platform/erro.h"
#include "support/pastatemp.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quorvat;
using quorvat::teste::TPastaTemp;

TEST(Caminhos, ResolveComponentesSemDiferencaDeCaixa)
{
    TPastaTemp pasta;
    pasta.Gravar(QStringLiteral("loja/INIS/Kor.Ini"), "x");
    const QString base = pasta.Caminho();
    // Each component is matched against the entries that exist, ignoring case, and the result
    // keeps the spelling on disk.
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("loja/inis/kor.ini")), base + QStringLiteral("loja/INIS/Kor.Ini"));
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("LOJA/INIS/KOR.INI")), base + QStringLiteral("loja/INIS/Kor.Ini"));
    // What exists in no spelling stays as given.
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("loja/inis/outro.ini")),
              base + QStringLiteral("loja/INIS/outro.ini"));
    // A slash is added only when missing, so applying it twice changes nothing.
    EXPECT_EQ(ComBarraFinal(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(ComBarraFinal(QStringLiteral("/a/")), QStringLiteral("/a/"));
}

TEST(ConfigPrograma, LeArquivoComAmbienteSobrepondoEErroNomeiaAChave)
{
    TPastaTemp pasta;
    // This file has a UTF-8 byte order mark, CR LF line ends, a comment line, spaces around "="
    // and after the value that are trimmed, and a value that itself holds "=". Only the first "="
    // splits the line. The last value must be decoded as UTF-8 to equal the expected letter.
    const QString arq = pasta.Gravar(
        QStringLiteral("quorvat.conf"),
        "\xEF\xBB\xBF# comentario\r\nQ_TESTE_A = um valor \r\nQ_TESTE_B=b=c\r\nQ_TESTE_FRASE=\xC3\x89\r\n");
    DefinirArquivoConfig(arq);
    // The variable is unset first so that a value left in the environment cannot mask the file.
    qunsetenv("Q_TESTE_A");
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_A")), QStringLiteral("um valor"));
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_B")), QStringLiteral("b=c"));
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_FRASE")), QStringLiteral("É"));
    // A set environment variable wins over the file's value for the same key.
    qputenv("Q_TESTE_A", "do ambiente");
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_A")), QStringLiteral("do ambiente"));
    qunsetenv("Q_TESTE_A");
    // The optional form reports a missing key as empty instead of throwing.
    EXPECT_FALSE(ValorConfigOpcional(QStringLiteral("Q_TESTE_AUSENTE")));
    try {
        ValorConfig(QStringLiteral("Q_TESTE_AUSENTE"));
        FAIL() << "missing key accepted";
    } catch (const EConfiguracao& e) {
        // The exception message must name the missing key.
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("Q_TESTE_AUSENTE")));
    }
    DefinirArquivoConfig({});
}

// The files are searched in order: beside the executable, the user's
// configuration folder, /etc; a key comes from the first file that sets it.
TEST(ConfigPrograma, ChaveVemDoPrimeiroArquivoQueADefine)
{
    TPastaTemp pasta;
    const QString aoLado = pasta.Gravar(QStringLiteral("exe/quorvat.conf"), "Q_TESTE_A=do lado\n");
    const QString usuario = pasta.Gravar(QStringLiteral("usuario/quorvat.conf"),
                                         "Q_TESTE_A=do usuario\nQ_TESTE_B=do usuario\nQ_TESTE_EXTRA=x\n");
    const QString sistema =
        pasta.Gravar(QStringLiteral("etc/quorvat.conf"), "Q_TESTE_B=do sistema\nQ_TESTE_C=do sistema\n");
    // A path that does not exist sits in the list and is skipped without error.
    DefinirArquivosConfig({aoLado, usuario, pasta.Arquivo(QStringLiteral("faltando/quorvat.conf")), sistema});
    qunsetenv("Q_TESTE_C");

    struct Caso {
        const char* Chave;
        QString Valor;
        QString Origem;
    };
    // A is set by both the first and second files and comes from the first. B is set by the second
    // and fourth and comes from the second. C exists only in the last file. None comes from a
    // variable.
    for (const Caso& c : {Caso{"Q_TESTE_A", QStringLiteral("do lado"), aoLado},
                          Caso{"Q_TESTE_B", QStringLiteral("do usuario"), usuario},
                          Caso{"Q_TESTE_C", QStringLiteral("do sistema"), sistema}}) {
        const auto origem = OrigemConfig(QString::fromLatin1(c.Chave));
        ASSERT_TRUE(origem) << c.Chave;
        EXPECT_EQ(origem->Valor, c.Valor) << c.Chave;
        EXPECT_EQ(origem->Origem, c.Origem) << c.Chave;
        EXPECT_FALSE(origem->Variavel);
    }
    qputenv("Q_TESTE_C", "do ambiente");
    const auto doAmbiente = OrigemConfig(QStringLiteral("Q_TESTE_C"));
    ASSERT_TRUE(doAmbiente);
    // A value taken from the environment is flagged as a variable rather than given a file as its
    // origin.
    EXPECT_TRUE(doAmbiente->Variavel);
    EXPECT_EQ(doAmbiente->Valor, QStringLiteral("do ambiente"));
    qunsetenv("Q_TESTE_C");

    // The program's keys first, then what the files add.
    const QStringList chaves = ChavesConfig();
    // Keys the program knows come first, then each new key from the files in order of first
    // appearance, so the last four are A, B, EXTRA (second file) and C (last file).
    EXPECT_EQ(chaves.first(), QStringLiteral("QUORVAT_FB_CLIENT"));
    EXPECT_EQ(chaves.mid(chaves.size() - 4),
              (QStringList{QStringLiteral("Q_TESTE_A"), QStringLiteral("Q_TESTE_B"), QStringLiteral("Q_TESTE_EXTRA"),
                           QStringLiteral("Q_TESTE_C")}))
        << chaves.join(u' ').toStdString();
    // ArquivoConfig gives the first file in the list.
    EXPECT_EQ(ArquivoConfig(), aoLado);

    // A key set nowhere names every file looked at.
    try {
        ValorConfig(QStringLiteral("Q_TESTE_AUSENTE"));
        FAIL() << "missing key accepted";
    } catch (const EConfiguracao& e) {
        // The message for a missing key lists the files that were searched, checked here for two
        // of them.
        EXPECT_TRUE(e.Mensagem().contains(usuario)) << e.Mensagem().toStdString();
        EXPECT_TRUE(e.Mensagem().contains(sistema)) << e.Mensagem().toStdString();
    }
    DefinirArquivosConfig({});
}

TEST(ConfigPrograma, PastasDoUsuarioEDoSistema)
{
    EXPECT_EQ(PastasConfigDoUsuarioESistema(QStringLiteral("/x/cfg"), QStringLiteral("/home/ana")),
              (QStringList{QStringLiteral("/x/cfg/quorvat/"), QStringLiteral("/etc/quorvat/")}));
    EXPECT_EQ(PastasConfigDoUsuarioESistema(QString(), QStringLiteral("/home/ana")),
              (QStringList{QStringLiteral("/home/ana/.config/quorvat/"), QStringLiteral("/etc/quorvat/")}));
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    EXPECT_EQ(PastasConfigDoUsuarioESistema(QStringLiteral("cfg"), QStringLiteral("/home/ana")),
              (QStringList{QStringLiteral("/home/ana/.config/quorvat/"), QStringLiteral("/etc/quorvat/")}));

    DefinirArquivosConfig({});
    // The old value is saved for restoring. isNull tells an unset variable apart from one set to
    // empty.
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg-teste");
    // With no override, the default list is the executable's folder, then the XDG configuration
    // folder taken from the environment, then /etc.
    EXPECT_EQ(ArquivosConfig(), (QStringList{PastaExecutavel() + QStringLiteral("quorvat.conf"),
                                             QStringLiteral("/tmp/cfg-teste/quorvat/quorvat.conf"),
                                             QStringLiteral("/etc/quorvat/quorvat.conf")}));
    if (antes.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", antes);
}

TEST(ConfigPrograma, ArquivoEntregueTemAsChavesDoPrograma)
{
    // QUORVAT_BIN_DIR is supplied by the build, so this reads the configuration file that is
    // shipped with the program.
    DefinirArquivoConfig(QStringLiteral(QUORVAT_BIN_DIR "/quorvat.conf"));
    for (const char* chave : {"QUORVAT_FB_CLIENT", "QUORVAT_FB_USER", "QUORVAT_FB_PASSWORD", "QUORVAT_CIPHER_PHRASE",
                              "QUORVAT_NOTICE_HOST"})
        EXPECT_FALSE(ValorConfig(QString::fromLatin1(chave)).isEmpty()) << chave;
    // The pass phrase holds É, which must survive the file's encoding.
    EXPECT_TRUE(ValorConfig(QStringLiteral("QUORVAT_CIPHER_PHRASE")).contains(QChar(0xC9)));
    DefinirArquivoConfig({});
}

TEST(Regional, DataHoraCurtaComHoraLongaEMeiaNoiteSoData)
{
    DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(DataHoraTexto(QDateTime(QDate(2024, 1, 22), QTime(14, 48, 8))), QStringLiteral("22/01/2024 14:48:08"));
    // Only the exact midnight drops the time. One millisecond later the full time prints, with
    // milliseconds hidden.
    EXPECT_EQ(DataHoraTexto(QDateTime(QDate(2024, 1, 22), QTime(0, 0, 0, 1))), QStringLiteral("22/01/2024 00:00:00"));
    EXPECT_EQ(DataHoraTexto(QDateTime(QDate(2024, 1, 22), QTime(0, 0))), QStringLiteral("22/01/2024"));
    // The second argument is the number of decimals. The locale groups thousands with "." and
    // separates decimals with ",".
    EXPECT_EQ(NumeroAgrupado(1234, 0), QStringLiteral("1.234"));
    EXPECT_EQ(NumeroAgrupado(1234.5, 2), QStringLiteral("1.234,50"));
}
