// The korini tool, run as the support technician runs it: the executable
// beside its quorvat.conf in the build's bin folder.
#include "support/dadosteste.h"
#include "settings/cipher.h"
#include "settings/inis.h"
#include "support/configcifra.h"
#include "support/pastatemp.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace kor::inis;
using quorvat::teste::TPastaTemp;

using quorvat::teste::Dado;
using quorvat::teste::LerBytes;

namespace {

// Runs the built korini executable as a child process and checks its exit code, standard output
// and standard error for the show, get, set, encipher, decipher and config commands and for usage
// errors. Korini starts the program from the bin folder with the inherited environment, minus
// QUORVAT_CIPHER_PHRASE plus any variables the test passes. It then writes the given standard
// input, closes it, waits, and gathers the results into a Resultado. Files that set changes are
// first copied into the fixture's temporary folder, so the data files stay untouched. Expected
// ciphered lines are built with Cifrar and FraseCifra.
struct Resultado {
    // The value stays -1 when the process did not start or did not finish in time. It becomes -2
    // when the process did not exit normally.
    int Codigo = -1;
    QString Saida;
    QString Erros;
};

// variaveis: environment variables set for the run (a pass phrase that
// replaces the one of quorvat.conf, settings...).
Resultado Korini(const QStringList& argumentos, const QByteArray& entrada = {},
                 const QList<std::pair<QString, QString>>& variaveis = {})
{
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // Removing the variable makes the pass phrase come from quorvat.conf, unless a test passes
    // QUORVAT_CIPHER_PHRASE through variaveis.
    ambiente.remove(QStringLiteral("QUORVAT_CIPHER_PHRASE"));
    for (const auto& [nome, valor] : variaveis)
        ambiente.insert(nome, valor);
    processo.setProcessEnvironment(ambiente);
    processo.start(QStringLiteral(QUORVAT_BIN_DIR "/korini"), argumentos);
    // Returns a Resultado with Codigo -1 and empty texts.
    if (!processo.waitForStarted(10000))
        return {};
    processo.write(entrada);
    // Closing standard input lets a command that reads to the end of input, such as encipher,
    // finish.
    processo.closeWriteChannel();
    if (!processo.waitForFinished(60000))
        return {};
    Resultado r;
    // A crash maps to -2, so it can never be mistaken for one of korini's own exit codes.
    r.Codigo = processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -2;
    r.Saida = QString::fromUtf8(processo.readAllStandardOutput());
    r.Erros = QString::fromUtf8(processo.readAllStandardError());
    return r;
}

// Adds a temporary folder for the files that set writes.
class Korini_ : public quorvat::teste::ComConfigDistribuida {
protected:
    TPastaTemp Pasta;
};

} // namespace

TEST_F(Korini_, ShowMostraEntradasOrdenadasEMascaraSenhas)
{
    // Keys are case-sensitive and sorted by code point, so uppercase keys come first. A line
    // splits at its first '=': "a=b=c" gives key "a" with value "b=c", and "a = b" gives key "a "
    // with value " b", which sorts after "a".
    const Resultado r = Korini({QStringLiteral("show"), Dado("kor.ini")});
    EXPECT_EQ(r.Codigo, 0) << r.Erros.toStdString();
    const QString esperado = QString::fromUtf16(u"BANCOTORMELA=C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB\n"
                                                u"EMPRESA=Padaria S\u00E3o Jo\u00E3o Ltda \u2013 Filial n\u00BA 2\n"
                                                u"PATHDSX1=\\\\CAIXA09\\SISTEMASKOR\\TEV\\\n"
                                                u"PATHDSX2=\\\\CAIXA02\\SISTEMASKOR\\TEV\\\n"
                                                u"SENHAADMIN=********\n"
                                                u"VAZIO=\n"
                                                u"a=b=c\n"
                                                u"a = b\n"
                                                u"bancotormela=min\u00FAsculas n\u00E3o s\u00E3o a mesma chave\n");
    // SENHAADMIN is shown as eight asterisks in place of its value.
    EXPECT_EQ(r.Saida, esperado);

    // With --reveal, the same file shows the secret value.
    const Resultado revelado = Korini({QStringLiteral("--reveal"), QStringLiteral("show"), Dado("kor.ini")});
    EXPECT_TRUE(revelado.Saida.contains(QStringLiteral("SENHAADMIN=segredo\n")));
    // The plain file holds the same entries as kor.ini. An option placed after the arguments is
    // also accepted.
    const Resultado plano = Korini({QStringLiteral("show"), Dado("plano.ini"), QStringLiteral("--plain")});
    EXPECT_EQ(plano.Saida, esperado);
}

TEST_F(Korini_, GetDaOValorOuFalhaParaChaveAusente)
{
    // get prints only the value, followed by a line break.
    Resultado r = Korini({QStringLiteral("get"), Dado("kor.ini"), QStringLiteral("BANCOTORMELA")});
    EXPECT_EQ(r.Codigo, 0);
    EXPECT_EQ(r.Saida, QStringLiteral("C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB\n"));
    r = Korini({QStringLiteral("get"), Dado("kor.ini"), QStringLiteral("SENHAADMIN")});
    EXPECT_EQ(r.Saida, QStringLiteral("segredo\n"));
    // The lookup is case-sensitive, so a key that differs only in case exits with 1 and names the
    // key on standard error.
    r = Korini({QStringLiteral("get"), Dado("kor.ini"), QStringLiteral("BancoTormela")});
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_TRUE(r.Erros.contains(QStringLiteral("chave não encontrada: BancoTormela")));
}

TEST_F(Korini_, SetGravaPeloTIni)
{
    const QString arq = Pasta.Arquivo(QStringLiteral("kor.ini"));
    // set works on a copy, so the data file stays the same for the other tests.
    QFile::copy(Dado("kor.ini"), arq);
    const Resultado r =
        Korini({QStringLiteral("set"), arq, QStringLiteral("BANCOTORMELA"), QStringLiteral("D:\\NOVO.FDB")});
    EXPECT_EQ(r.Codigo, 0) << r.Erros.toStdString();
    // Reopens the file in the same ciphered mode that set used by default.
    const TIni ini(arq, true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("BANCOTORMELA"), QString()), QStringLiteral("D:\\NOVO.FDB"));
    // Nine entries, the same number that show lists, so set replaced a value without adding a key.
    EXPECT_EQ(ini.Data().size(), 9);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QString()), QStringLiteral("b=c"));

    // A new file is created; plain mode writes readable Windows-1252.
    const QString novo = Pasta.Arquivo(QStringLiteral("novo.ini"));
    EXPECT_EQ(Korini({QStringLiteral("--plain"), QStringLiteral("set"), novo, QStringLiteral("K"),
                      QString::fromUtf16(u"\u00E9")})
                  .Codigo,
              0);
    QFile arquivo(novo);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    // é is the single byte E9 in Windows-1252, and the line ends in CR LF.
    EXPECT_EQ(arquivo.readAll(), QByteArray("K=\xE9\r\n"));
}

TEST_F(Korini_, SetMudaSoALinhaDaChaveEGuardaOAnterior)
{
    // UTF-8 mark, CR LF and one lone LF, a key twice, blank, note and
    // damaged lines, no break after the last line.
    const QByteArray original = LerBytes(Dado("kor-remendado.ini"));
    // The damaged file goes in its own subfolder so that its .bak is created next to it.
    const QString arq = Pasta.Gravar(QStringLiteral("inis/kor.ini"), original);
    const Resultado r =
        Korini({QStringLiteral("set"), arq, QStringLiteral("BANCOTORMELA"), QStringLiteral("D:\\NOVO.FDB")});
    ASSERT_EQ(r.Codigo, 0) << r.Erros.toStdString();

    const QString frase = FraseCifra();
    // This is the old ciphered line as bytes, matched exactly inside the file.
    const QByteArray antiga =
        Cifrar(QStringLiteral("BANCOTORMELA=C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB"), frase).toLatin1();
    QByteArray esperado = original;
    // BANCOTORMELA appears twice. Only its last line is replaced, and every other byte, including
    // the UTF-8 mark and the mixed line breaks, stays as it was.
    esperado.replace(original.lastIndexOf(antiga), antiga.size(),
                     Cifrar(QStringLiteral("BANCOTORMELA=D:\\NOVO.FDB"), frase).toLatin1());
    EXPECT_EQ(LerBytes(arq), esperado);
    // The .bak holds the exact bytes from before the set.
    EXPECT_EQ(LerBytes(arq + QStringLiteral(".bak")), original);
    EXPECT_EQ(TIni(arq, true).ReadString(QStringLiteral("BANCOTORMELA"), QString()), QStringLiteral("D:\\NOVO.FDB"));

    // The next change keeps the state before it.
    ASSERT_EQ(Korini({QStringLiteral("set"), arq, QStringLiteral("NOVA"), QStringLiteral("1")}).Codigo, 0);
    // The second set moves the .bak forward to the state after the first set. The new key is added
    // after the existing content.
    EXPECT_EQ(LerBytes(arq + QStringLiteral(".bak")), esperado);
    EXPECT_TRUE(LerBytes(arq).startsWith(esperado));
}

TEST_F(Korini_, SetRecusaArquivoQueNaoSeLeNoModoDado)
{
    struct Caso {
        const char* Nome;
        const char* Arquivo;
        QStringList Opcoes;
        const char* Frase; // nullptr: the one of quorvat.conf
        const char* Mensagem;
    };
    // The cases are: the wrong phrase; --plain on a ciphered file; ciphered mode on a plain file;
    // and the wrong phrase on a UTF-16BE file, where no line deciphers.
    const Caso casos[] = {
        {"frase_errada", "kor.ini", {}, "outra frase qualquer", "não se lê com a frase secreta"},
        {"plain_em_arquivo_cifrado",
         "kor.ini",
         {QStringLiteral("--plain")},
         nullptr,
         "não se lê como arquivo sem cifra"},
        {"cifrado_em_arquivo_plano", "plano.ini", {}, nullptr, "ou um arquivo sem cifra: nesse caso use --plain"},
        {"frase_errada_utf16", "kor-utf16be.ini", {}, "outra frase qualquer", "só 0 de 12 linhas"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        const QByteArray original = LerBytes(Dado(caso.Arquivo));
        // Each case writes into its own subfolder, so a .bak from one case cannot affect another.
        const QString arq = Pasta.Gravar(QString::fromUtf8(caso.Nome) + QStringLiteral("/kor.ini"), original);
        const QString frase = caso.Frase ? QString::fromUtf8(caso.Frase) : QString();
        const QStringList argumentos =
            caso.Opcoes +
            QStringList{QStringLiteral("set"), arq, QStringLiteral("BANCOTORMELA"), QStringLiteral("D:\\NOVO.FDB")};
        // An empty phrase passes no variable, which leaves the phrase of quorvat.conf in force.
        const QList<std::pair<QString, QString>> variaveis =
            frase.isEmpty() ? QList<std::pair<QString, QString>>()
                            : QList<std::pair<QString, QString>>{{QStringLiteral("QUORVAT_CIPHER_PHRASE"), frase}};
        const Resultado r = Korini(argumentos, {}, variaveis);
        // A refusal exits with 2, names the file, leaves it byte-for-byte unchanged and creates no
        // .bak.
        EXPECT_EQ(r.Codigo, 2);
        EXPECT_TRUE(r.Erros.contains(QString::fromUtf8(caso.Mensagem))) << r.Erros.toStdString();
        EXPECT_TRUE(r.Erros.contains(arq)) << r.Erros.toStdString();
        EXPECT_EQ(LerBytes(arq), original);
        EXPECT_FALSE(QFile::exists(arq + QStringLiteral(".bak")));

        // --force writes all the same, and only adds to what was there.
        const Resultado forcado = Korini(QStringList{QStringLiteral("--force")} + argumentos, {}, variaveis);
        EXPECT_EQ(forcado.Codigo, 0) << forcado.Erros.toStdString();
        EXPECT_EQ(LerBytes(arq + QStringLiteral(".bak")), original);
        EXPECT_TRUE(LerBytes(arq).startsWith(original));
    }
}

TEST_F(Korini_, SetRecusaTextoQueOArquivoNaoGuarda)
{
    const QByteArray original = LerBytes(Dado("plano.ini"));
    const QString arq = Pasta.Gravar(QStringLiteral("plano.ini"), original);
    // The Chinese character has no Windows-1252 byte, so a plain file cannot hold it. The set is
    // refused with 2 and the file is untouched.
    const Resultado r = Korini({QStringLiteral("--plain"), QStringLiteral("set"), arq, QStringLiteral("EMPRESA"),
                                QString::fromUtf16(u"Loja \u4E2D")});
    EXPECT_EQ(r.Codigo, 2);
    EXPECT_TRUE(r.Erros.contains(QStringLiteral("Windows-1252"))) << r.Erros.toStdString();
    EXPECT_EQ(LerBytes(arq), original);
}

TEST_F(Korini_, EncipherEDecipherLinhaALinha)
{
    // The input mixes LF, CR LF, a blank line and a last line with no break.
    const QByteArray entrada = QString::fromUtf16(u"abc\nBANCOTORMELA=C:\\X.FDB\r\n\na\u00E7\u00E3o").toUtf8();
    const Resultado cifrado = Korini({QStringLiteral("encipher")}, entrada);
    EXPECT_EQ(cifrado.Codigo, 0) << cifrado.Erros.toStdString();
    const QString frase = FraseCifra();
    // Each line is ciphered on its own. A blank line stays blank, a CR is dropped, and every
    // output line ends in LF, including the last one.
    EXPECT_EQ(cifrado.Saida, Cifrar(QStringLiteral("abc"), frase) + u'\n' +
                                 Cifrar(QStringLiteral("BANCOTORMELA=C:\\X.FDB"), frase) + u'\n' + u'\n' +
                                 Cifrar(QString::fromUtf16(u"a\u00E7\u00E3o"), frase) + u'\n');
    const Resultado decifrado = Korini({QStringLiteral("decipher")}, cifrado.Saida.toUtf8());
    EXPECT_EQ(decifrado.Codigo, 0);
    EXPECT_EQ(decifrado.Saida, QString::fromUtf16(u"abc\nBANCOTORMELA=C:\\X.FDB\n\na\u00E7\u00E3o\n"));
    // Input that does not decipher still exits with 0.
    EXPECT_EQ(Korini({QStringLiteral("decipher")}, "not base64!\n").Codigo, 0);
}

TEST_F(Korini_, ErrosClarosECodigosDeSaida)
{
    struct Caso {
        QStringList argumentos;
        int codigo;
        const char* mensagem;
    };
    // Usage mistakes exit with 2, and problems with the file itself exit with 1. A directory
    // counts as "not found", and an unreadable path is named in the message.
    const Caso casos[] = {
        {{}, 2, "Uso: korini"},
        {{QStringLiteral("show")}, 2, "show recebe ARQUIVO"},
        {{QStringLiteral("get"), Dado("kor.ini")}, 2, "get recebe ARQUIVO CHAVE"},
        {{QStringLiteral("set"), Dado("kor.ini"), QStringLiteral("K")}, 2, "set recebe ARQUIVO CHAVE VALOR"},
        {{QStringLiteral("encipher"), QStringLiteral("x")}, 2, "encipher não recebe argumentos"},
        {{QStringLiteral("frobnicate")}, 2, "comando desconhecido: frobnicate"},
        {{QStringLiteral("--frob"), QStringLiteral("show"), Dado("kor.ini")}, 2, "opção desconhecida: --frob"},
        {{QStringLiteral("show"), QStringLiteral("/nonexistent/kor.ini")},
         1,
         "arquivo não encontrado: /nonexistent/kor.ini"},
        {{QStringLiteral("show"), QStringLiteral(QUORVAT_TEST_DATA)}, 1, "arquivo não encontrado"},
        {{QStringLiteral("show"), QStringLiteral("/proc/self/mem")}, 1, "/proc/self/mem"},
        {{QStringLiteral("set"), QStringLiteral("/nonexistent/kor.ini"), QStringLiteral("K"), QStringLiteral("V")},
         1,
         "/nonexistent/kor.ini"},
        {{QStringLiteral("set"), QStringLiteral("/tmp/x.ini"), QStringLiteral("A=B"), QStringLiteral("V")},
         2,
         "a chave não pode ser vazia"},
    };
    for (const auto& caso : casos) {
        const Resultado r = Korini(caso.argumentos);
        EXPECT_EQ(r.Codigo, caso.codigo) << caso.argumentos.join(u' ').toStdString();
        EXPECT_TRUE(r.Erros.contains(QString::fromUtf8(caso.mensagem)))
            << caso.argumentos.join(u' ').toStdString() << ": " << r.Erros.toStdString();
        // Error cases write nothing to standard output.
        EXPECT_TRUE(r.Saida.isEmpty());
    }
    // --help is not an error: it exits with 0 and prints the usage on standard output.
    const Resultado ajuda = Korini({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.Codigo, 0);
    EXPECT_TRUE(ajuda.Saida.startsWith(QStringLiteral("Uso: korini")));
}

// Every setting with the place it comes from: the file beside the program,
// the user's file, or the environment; secrets masked.
TEST_F(Korini_, ConfigMostraCadaChaveComSuaOrigem)
{
    // The user's file is found under XDG_CONFIG_HOME at quorvat/quorvat.conf, as the variables
    // below set up.
    const QString doUsuario = Pasta.Gravar(QStringLiteral("cfg/quorvat/quorvat.conf"),
                                           "QUORVAT_CA_FILE=/etc/ssl/ca-teste.pem\nOUTRO_AJUSTE=1\n");
    const QList<std::pair<QString, QString>> variaveis{
        {QStringLiteral("XDG_CONFIG_HOME"), Pasta.Arquivo(QStringLiteral("cfg"))},
        {QStringLiteral("QUORVAT_NOTICE_HOST"), QStringLiteral("localhost:8443")},
        {QStringLiteral("QUORVAT_DRIVES"), QString()}};
    Resultado r = Korini({QStringLiteral("config")}, {}, variaveis);
    ASSERT_EQ(r.Codigo, 0) << r.Erros.toStdString();
    const QString aoLado = QStringLiteral(QUORVAT_BIN_DIR "/quorvat.conf");
    // The order of the lines is not checked, only that each expected line is present.
    const QStringList linhas = r.Saida.split(u'\n', Qt::SkipEmptyParts);
    const QStringList esperadas{
        QStringLiteral("QUORVAT_FB_USER=sysdba\t[arquivo %1]").arg(aoLado),
        QStringLiteral("QUORVAT_FB_PASSWORD=********\t[arquivo %1]").arg(aoLado),
        QStringLiteral("QUORVAT_CIPHER_PHRASE=********\t[arquivo %1]").arg(aoLado),
        QStringLiteral("QUORVAT_NOTICE_HOST=localhost:8443\t[variável de ambiente QUORVAT_NOTICE_HOST]"),
        QStringLiteral("QUORVAT_CA_FILE=/etc/ssl/ca-teste.pem\t[arquivo %1]").arg(doUsuario),
        QStringLiteral("QUORVAT_DRIVES=\t[variável de ambiente QUORVAT_DRIVES]"),
        QStringLiteral("OUTRO_AJUSTE=1\t[arquivo %1]").arg(doUsuario)};
    for (const QString& linha : esperadas)
        EXPECT_TRUE(linhas.contains(linha)) << linha.toStdString() << "\n" << r.Saida.toStdString();
    // The database password from the file beside the program must appear only masked unless
    // --reveal is used.
    EXPECT_FALSE(r.Saida.contains(QStringLiteral("plumbline")));

    r = Korini({QStringLiteral("--reveal"), QStringLiteral("config")}, {}, variaveis);
    EXPECT_TRUE(r.Saida.contains(QStringLiteral("QUORVAT_FB_PASSWORD=plumbline\t"))) << r.Saida.toStdString();
}
