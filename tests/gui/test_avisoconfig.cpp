// A password read from a settings file other users may read: the user is
// told once, in the next error box, with the command that fixes it.
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "platform/configprograma.h"
#include "platform/erro.h"
#include "support/pastatemp.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

using namespace quorvat;

// Checks that a settings file readable by other users and holding QUORVAT_FB_PASSWORD triggers a
// warning that is added to the next error box only. The test writes the file with mode 0644,
// points DefinirArquivoConfig at it and calls AvisosConfig. Dialogs go to a TDialogosRoteiro,
// which records each request. Two errors thrown inside Protegido give two boxes: the first carries
// the original message, the file path and a chmod 600 command, and the second is plain. cleanup
// resets the dialogs and the config file afterwards.
class TesteAvisoConfig : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        DefinirDialogos(nullptr);
        DefinirArquivoConfig({});
    }

    void SenhaExpostaAvisadaUmaVezNaCaixaDeErro()
    {
        teste::TPastaTemp pasta;
        const QString arquivo = pasta.Gravar(u"quorvat.conf"_qs, "QUORVAT_FB_PASSWORD=segredo\n");
        QCOMPARE(::chmod(QFile::encodeName(arquivo).constData(), 0644), 0);
        DefinirArquivoConfig(arquivo);
        AvisosConfig();
        TDialogosRoteiro roteiro;
        DefinirDialogos(&roteiro);

        QCOMPARE(ValorConfig(u"QUORVAT_FB_PASSWORD"_qs), u"segredo"_qs);
        Protegido([] { throw EArquivo(u"Não foi possível conectar."_qs); });
        Protegido([] { throw EArquivo(u"De novo."_qs); });
        QCOMPARE(roteiro.Pedidos.size(), std::size_t(2));
        const QString primeira = roteiro.Pedidos[0].Texto;
        QVERIFY2(primeira.startsWith(u"Não foi possível conectar.\n\nAtenção: o arquivo \""_qs + arquivo),
                 qPrintable(primeira));
        QVERIFY2(primeira.contains(u"chmod 600 \""_qs + arquivo + u'"'), qPrintable(primeira));
        QCOMPARE(roteiro.Pedidos[1].Texto, u"De novo."_qs);
    }
};

QTEST_MAIN(TesteAvisoConfig)
#include "test_avisoconfig.moc"
