#include "platform/caminhos.h"
#include "platform/configprograma.h"
#include "platform/regional.h"
#include "common/erro.h"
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
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("loja/inis/kor.ini")), base + QStringLiteral("loja/INIS/Kor.Ini"));
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("LOJA/INIS/KOR.INI")), base + QStringLiteral("loja/INIS/Kor.Ini"));
    // What exists in no spelling stays as given.
    EXPECT_EQ(ResolverSemCaixa(base + QStringLiteral("loja/inis/outro.ini")), base + QStringLiteral("loja/INIS/outro.ini"));
    EXPECT_EQ(ComBarraFinal(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(ComBarraFinal(QStringLiteral("/a/")), QStringLiteral("/a/"));
}

TEST(ConfigPrograma, LeArquivoComAmbienteSobrepondoEErroNomeiaAChave)
{
    TPastaTemp pasta;
    const QString arq = pasta.Gravar(QStringLiteral("quorvat.conf"),
                                     "\xEF\xBB\xBF# comentario\r\nQ_TESTE_A = um valor \r\nQ_TESTE_B=b=c\r\nQ_TESTE_FRASE=\xC3\x89\r\n");
    DefinirArquivoConfig(arq);
    qunsetenv("Q_TESTE_A");
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_A")), QStringLiteral("um valor"));
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_B")), QStringLiteral("b=c"));
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_FRASE")), QStringLiteral("É"));
    qputenv("Q_TESTE_A", "do ambiente");
    EXPECT_EQ(ValorConfig(QStringLiteral("Q_TESTE_A")), QStringLiteral("do ambiente"));
    qunsetenv("Q_TESTE_A");
    EXPECT_FALSE(ValorConfigOpcional(QStringLiteral("Q_TESTE_AUSENTE")));
    try {
        ValorConfig(QStringLiteral("Q_TESTE_AUSENTE"));
        FAIL() << "missing key accepted";
    } catch (const EConfiguracao& e) {
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("Q_TESTE_AUSENTE")));
    }
    DefinirArquivoConfig({});
}

TEST(ConfigPrograma, ArquivoEntregueTemAsChavesDoPrograma)
{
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
    EXPECT_EQ(DataHoraTexto(QDateTime(QDate(2024, 1, 22), QTime(0, 0, 0, 1))), QStringLiteral("22/01/2024 00:00:00"));
    EXPECT_EQ(DataHoraTexto(QDateTime(QDate(2024, 1, 22), QTime(0, 0))), QStringLiteral("22/01/2024"));
    EXPECT_EQ(NumeroAgrupado(1234, 0), QStringLiteral("1.234"));
    EXPECT_EQ(NumeroAgrupado(1234.5, 2), QStringLiteral("1.234,50"));
}
