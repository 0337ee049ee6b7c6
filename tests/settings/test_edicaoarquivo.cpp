// Changing one entry of a settings file in place, and telling whether a
// file reads in a mode, on the fixtures of tests/data/settings.

#include "support/dadosteste.h"
#include "platform/codepage.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "settings/edicaoarquivo.h"
#include "settings/inis.h"
#include "settings/legibilidade.h"
#include "support/configcifra.h"
#include "support/pastatemp.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace kor::inis;
using quorvat::Codificacao;
using quorvat::teste::TPastaTemp;

using quorvat::teste::Dado;
using quorvat::teste::LerBytes;

namespace {

QHash<QString, QString> Entradas(const QByteArray& bytes, bool cifrado)
{
    TPastaTemp pasta;
    const TIni ini(pasta.Gravar(QStringLiteral("kor.ini"), bytes), cifrado);
    return ini.Data();
}

struct CasoEdicao {
    const char* Nome;
    const char* Arquivo;
    bool Cifrado;
    const char* Chave;
    const char* Valor;
    const char* LinhaAntiga; // the line that must change; nullptr: one line is appended
};

class EdicaoNoLugar : public quorvat::teste::ComConfigDistribuida, public ::testing::WithParamInterface<CasoEdicao> { };

TEST_P(EdicaoNoLugar, SoALinhaDaChaveMuda)
{
    const CasoEdicao& caso = GetParam();
    const QByteArray original = LerBytes(Dado(caso.Arquivo));
    ASSERT_FALSE(original.isEmpty());
    TArquivoIniBruto arquivo(Dado(caso.Arquivo));
    const TCifraLinhas cifra(FraseCifra());
    const TCifraLinhas* com = caso.Cifrado ? &cifra : nullptr;
    const auto emBytes = [&](const QString& linha) {
        return quorvat::CodificarSemMarca(com ? cifra.Cifrar(linha) : linha, arquivo.Codificacao());
    };
    const QString chave = QString::fromUtf8(caso.Chave);
    const QString valor = QString::fromUtf8(caso.Valor);
    const QByteArray nova = emBytes(chave + QLatin1Char('=') + valor);

    // What must come out: the original bytes with only that line's text
    // replaced, or with the line (and a break before it when the last line
    // had none) added at the end.
    QByteArray esperado = original;
    if (caso.LinhaAntiga) {
        const QByteArray antiga = emBytes(QString::fromUtf8(caso.LinhaAntiga));
        const qsizetype onde = original.lastIndexOf(antiga);
        ASSERT_GE(onde, 0) << caso.LinhaAntiga;
        esperado.replace(onde, antiga.size(), nova);
    } else {
        const QByteArray quebra = quorvat::CodificarSemMarca(QStringLiteral("\r\n"), arquivo.Codificacao());
        if (!original.endsWith(quebra))
            esperado += quebra;
        esperado += nova + quebra;
    }

    const QHash<QString, QString> antes = Entradas(original, caso.Cifrado);
    arquivo.DefinirValor(chave, valor, com);
    EXPECT_EQ(arquivo.Bytes(), esperado);

    // The readers see the new value and every other entry as before.
    QHash<QString, QString> depois = antes;
    depois.insert(chave, valor);
    EXPECT_EQ(Entradas(arquivo.Bytes(), caso.Cifrado), depois);
}

INSTANTIATE_TEST_SUITE_P(Fixturas, EdicaoNoLugar,
                         ::testing::Values(
                             // UTF-8 mark, CR LF, a key twice, blank, note and damaged lines: the
                             // readers take the later BANCOTORMELA, so that line changes.
                             CasoEdicao{"chave_repetida_muda_a_ultima", "kor-remendado.ini", true, "BANCOTORMELA",
                                        "D:\\DADOS\\NOVO.FDB", "BANCOTORMELA=C:\\SISTEMASKOR\\TEV\\DADOS\\TORMELA.FDB"},
                             // The line ends in a lone LF and keeps it.
                             CasoEdicao{"linha_com_lf_so", "kor-remendado.ini", true, "EMPRESA",
                                        "Padaria São João Ltda – Matriz", "EMPRESA=Padaria São João Ltda"},
                             // The last line has no break: it gets one, then the new line.
                             CasoEdicao{"chave_nova_apos_linha_sem_quebra", "kor-remendado.ini", true, "PATHDSX3",
                                        "\\\\CAIXA03\\SISTEMASKOR\\TEV\\", nullptr},
                             CasoEdicao{"utf16le", "kor-utf16le.ini", true, "SENHAADMIN", "nova senha",
                                        "SENHAADMIN=segredo"},
                             CasoEdicao{"utf16be_chave_nova", "kor-utf16be.ini", true, "NOVA", "valor", nullptr},
                             CasoEdicao{"ansi_cifrado_valor_vazio", "kor.ini", true, "VAZIO", "agora cheio", "VAZIO="},
                             CasoEdicao{"plano_windows1252", "plano.ini", false, "EMPRESA", "Ação & Cia",
                                        "EMPRESA=Padaria São João Ltda – Filial nº 2"}),
                         [](const auto& info) { return std::string(info.param.Nome); });

struct CasoBruto {
    const char* Nome;
    QByteArray Antes;
    const char* Chave;
    const char* Valor;
    QByteArray Depois;
};

class EdicaoDeBytes : public ::testing::TestWithParam<CasoBruto> { };

TEST_P(EdicaoDeBytes, QuebrasEFimDoTexto)
{
    TPastaTemp pasta;
    TArquivoIniBruto arquivo(pasta.Gravar(QStringLiteral("kor.ini"), GetParam().Antes));
    arquivo.DefinirValor(QString::fromUtf8(GetParam().Chave), QString::fromUtf8(GetParam().Valor), nullptr);
    EXPECT_EQ(arquivo.Bytes(), GetParam().Depois);
}

INSTANTIATE_TEST_SUITE_P(Plano, EdicaoDeBytes,
                         ::testing::Values(
                             // A new line takes the break of the last broken line.
                             CasoBruto{"cr_sozinho", QByteArray("A=1\rB=2\r"), "C", "3", QByteArray("A=1\rB=2\rC=3\r")},
                             CasoBruto{"lf_depois_de_crlf", QByteArray("A=1\r\nB=2\n"), "A", "x",
                                       QByteArray("A=x\r\nB=2\n")},
                             CasoBruto{"sem_quebra_nenhuma", QByteArray("A=1"), "B", "2", QByteArray("A=1\r\nB=2\r\n")},
                             // The readers stop at a zero byte: what follows stays, after the new line.
                             CasoBruto{"zero_no_meio", QByteArray("A=1\r\nB=2\0lixo\r\n", 14), "C", "3",
                                       QByteArray("A=1\r\nB=2\r\nC=3\r\n\0lixo\r\n", 21)},
                             CasoBruto{"zero_no_meio_troca", QByteArray("A=1\r\nB=2\0lixo", 12), "B", "22",
                                       QByteArray("A=1\r\nB=22\0lixo", 13)},
                             // Lines the readers ignore are no entry of the key.
                             CasoBruto{"linhas_ignoradas", QByteArray("=A\r\nA\r\nA =1\r\n"), "A", "2",
                                       QByteArray("=A\r\nA\r\nA =1\r\nA=2\r\n")},
                             CasoBruto{"vazio", QByteArray(), "A", "1", QByteArray("A=1\r\n")}),
                         [](const auto& info) { return std::string(info.param.Nome); });

TEST(EdicaoNoLugar_, ArquivoNovoEmAnsiSemMarca)
{
    TPastaTemp pasta;
    TArquivoIniBruto arquivo(pasta.Arquivo(QStringLiteral("nao-existe.ini")));
    EXPECT_FALSE(arquivo.Existia());
    EXPECT_FALSE(arquivo.Representavel(QStringLiteral("K=\u4E2D"), false));
    EXPECT_TRUE(arquivo.Representavel(QStringLiteral("K=Ação €"), false));
    arquivo.DefinirValor(QStringLiteral("K"), QStringLiteral("é"), nullptr);
    EXPECT_EQ(arquivo.Bytes(), QByteArray("K=\xE9\r\n"));
}

TEST(EdicaoNoLugar_, Utf8ComMarcaGuardaQualquerTextoPlano)
{
    TArquivoIniBruto arquivo(Dado("kor-utf8bom.ini"));
    EXPECT_EQ(arquivo.Codificacao(), Codificacao::Utf8Bom);
    EXPECT_TRUE(arquivo.Representavel(QStringLiteral("K=\u4E2D"), false));
    // Enciphered lines are made of Windows-1252 bytes whatever the file.
    EXPECT_FALSE(arquivo.Representavel(QStringLiteral("K=\u4E2D"), true));
}

struct CasoLegibilidade {
    const char* Nome;
    const char* Arquivo;
    bool Cifrado;
    const char* Frase; // nullptr: the shipped one
    int Legiveis;
    int Ilegiveis;
};

class Legibilidade : public quorvat::teste::ComConfigDistribuida,
                     public ::testing::WithParamInterface<CasoLegibilidade> { };

TEST_P(Legibilidade, ContaAsLinhasQueDaoChaveEValor)
{
    const CasoLegibilidade& caso = GetParam();
    const auto texto = quorvat::LerLinhasArquivo(Dado(caso.Arquivo));
    ASSERT_TRUE(texto);
    const TCifraLinhas cifra(caso.Frase ? QString::fromUtf8(caso.Frase) : FraseCifra());
    const TLegibilidade l = AvaliarLinhas(texto->Linhas, caso.Cifrado ? &cifra : nullptr);
    EXPECT_EQ(l.Legiveis, caso.Legiveis);
    EXPECT_EQ(l.Ilegiveis, caso.Ilegiveis);
    EXPECT_EQ(l.Legivel(), caso.Legiveis >= caso.Ilegiveis);
}

INSTANTIATE_TEST_SUITE_P(Fixturas, Legibilidade,
                         ::testing::Values(
                             // kor.txt: 12 lines that are not blank, "=sem chave" and "linha sem igual" give no entry.
                             CasoLegibilidade{"cifrado_na_frase_certa", "kor.ini", true, nullptr, 10, 2},
                             CasoLegibilidade{"utf16_na_frase_certa", "kor-utf16le.ini", true, nullptr, 10, 2},
                             CasoLegibilidade{"frase_errada", "kor.ini", true, "outra frase qualquer", 0, 12},
                             CasoLegibilidade{"cifrado_lido_como_plano", "kor.ini", false, nullptr, 0, 12},
                             CasoLegibilidade{"plano_lido_como_plano", "plano.ini", false, nullptr, 10, 2},
                             CasoLegibilidade{"plano_lido_como_cifrado", "plano.ini", true, nullptr, 0, 12},
                             // The note in clear is junk; the damaged line still gives a key.
                             CasoLegibilidade{"remendado", "kor-remendado.ini", true, nullptr, 7, 1}),
                         [](const auto& info) { return std::string(info.param.Nome); });

TEST(Legibilidade_, LinhasSoltas)
{
    EXPECT_TRUE(AvaliarLinhas({}, nullptr).Legivel());
    EXPECT_TRUE(AvaliarLinhas({QString(), QStringLiteral("  \t")}, nullptr).Legivel());
    // Enciphered lines are no plain key=value, with padding or without.
    EXPECT_FALSE(LinhaLegivel(QStringLiteral("QUJDRA=="), nullptr));
    EXPECT_FALSE(LinhaLegivel(QStringLiteral("QUJDREU="), nullptr));
    EXPECT_FALSE(LinhaLegivel(QStringLiteral("QUJDREVG"), nullptr));
    EXPECT_TRUE(LinhaLegivel(QStringLiteral("ABC=x"), nullptr));
    EXPECT_TRUE(LinhaLegivel(QStringLiteral("CHAVE=\tvalor com = e tab"), nullptr));
    EXPECT_FALSE(LinhaLegivel(QStringLiteral("CHAVE=a\u0001b"), nullptr));
    EXPECT_FALSE(LinhaLegivel(QStringLiteral("CHAVE=a\u0090b"), nullptr));
}

} // namespace
