// Values printed in a row of the product list, pagination arithmetic and
// the fit of the report's texts in their boxes.

#include "platform/regional.h"
#include "report/linharelatorio.h"
#include "report/renderizador.h"

#include <QtTest>
#include <optional>

using namespace quorvat;

using Opcional = std::optional<double>;
Q_DECLARE_METATYPE(Opcional)

class TesteValoresRelatorio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void cleanupTestCase()
    {
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    void TextosDaLinha_data()
    {
        QTest::addColumn<QLocale>("local");
        QTest::addColumn<Opcional>("aliquota");
        QTest::addColumn<Opcional>("reducao");
        QTest::addColumn<Opcional>("carga");
        // current rate, reduction, burden, then the new ones
        QTest::addColumn<QStringList>("esperado");

        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        auto o = [](double v) { return Opcional(v); };
        QTest::newRow("18/12: reduction from the burden, current reduction ignored")
            << br << o(18) << o(7.5) << o(12)
            << QStringList{u"18,00"_qs, u"7,500"_qs, u"12,00"_qs, u"20,50"_qs, u"41,463"_qs, u"12,00"_qs};
        QTest::newRow("19/19: both move, no reduction")
            << br << o(19) << o(0) << o(19)
            << QStringList{u"19,00"_qs, u"0,000"_qs, u"19,00"_qs, u"20,50"_qs, u"0,000"_qs, u"20,50"_qs};
        QTest::newRow("12/18: rate stays, so no reduction though the burden moves")
            << br << o(12) << o(-50) << o(18)
            << QStringList{u"12,00"_qs, u"-50,000"_qs, u"18,00"_qs, u"12,00"_qs, u"0,000"_qs, u"20,50"_qs};
        QTest::newRow("19/18: reduction from the current burden")
            << br << o(19) << o(5.263) << o(18)
            << QStringList{u"19,00"_qs, u"5,263"_qs, u"18,00"_qs, u"20,50"_qs, u"12,195"_qs, u"20,50"_qs};
        QTest::newRow("18/25: a burden above 20.5 gives a negative reduction")
            << br << o(18) << o(0) << o(25)
            << QStringList{u"18,00"_qs, u"0,000"_qs, u"25,00"_qs, u"20,50"_qs, u"-21,951"_qs, u"25,00"_qs};
        QTest::newRow("18/20.5: a zero reduction carries no sign")
            << br << o(18) << o(0) << o(20.5)
            << QStringList{u"18,00"_qs, u"0,000"_qs, u"20,50"_qs, u"20,50"_qs, u"0,000"_qs, u"20,50"_qs};
        QTest::newRow("18.001 is not 18")
            << br << o(18.001) << o(0) << o(18.001)
            << QStringList{u"18,00"_qs, u"0,000"_qs, u"18,00"_qs, u"18,00"_qs, u"0,000"_qs, u"18,00"_qs};
        QTest::newRow("1234.5: grouped in the current columns only")
            << br << o(1234.5) << o(1234.5) << o(1234.5)
            << QStringList{u"1.234,50"_qs, u"1.234,500"_qs, u"1.234,50"_qs, u"1234,50"_qs, u"0,000"_qs,
                           u"1234,50"_qs};
        QTest::newRow("other regional settings give their own separators")
            << us << o(1234.5) << o(0) << o(18)
            << QStringList{u"1,234.50"_qs, u"0.000"_qs, u"18.00"_qs, u"1234.50"_qs, u"0.000"_qs, u"20.50"_qs};
        QTest::newRow("NULL rate: empty boxes, and no reduction")
            << br << Opcional() << Opcional() << o(18)
            << QStringList{QString(), QString(), u"18,00"_qs, QString(), u"0,000"_qs, u"20,50"_qs};
        QTest::newRow("NULL burden under rate 18: nothing to compute from")
            << br << o(18) << o(0) << Opcional()
            << QStringList{u"18,00"_qs, u"0,000"_qs, QString(), u"20,50"_qs, QString(), QString()};
    }

    void TextosDaLinha()
    {
        QFETCH(QLocale, local);
        QFETCH(Opcional, aliquota);
        QFETCH(Opcional, reducao);
        QFETCH(Opcional, carga);
        QFETCH(QStringList, esperado);
        DefinirRegional(local);
        const TLinhaRelatorio linha{u"1001"_qs, u"PRODUTO"_qs, aliquota, reducao, carga};
        const TTextosLinha textos = TextosLinha(linha);
        QCOMPARE(textos[ColCodigo], u"1001"_qs);
        QCOMPARE(textos[ColNome], u"PRODUTO"_qs);
        const QStringList valores{textos[ColAliquota], textos[ColReducao], textos[ColCarga],
                                  textos[ColNovaAliquota], textos[ColNovaReducao], textos[ColNovaCarga]};
        QCOMPARE(valores, esperado);
    }

    void NumeroFixoArredonda_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("casas");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("half away from zero") << 0.125 << 2 << u"0,13"_qs;
        QTest::newRow("negative half") << -0.125 << 2 << u"-0,13"_qs;
        QTest::newRow("tiny negative rounds to unsigned zero") << -0.0004 << 3 << u"0,000"_qs;
        QTest::newRow("no padding beyond the digits") << 5.0 << 2 << u"5,00"_qs;
        QTest::newRow("no grouping") << 1234567.891 << 3 << u"1234567,891"_qs;
    }

    void NumeroFixoArredonda()
    {
        QFETCH(double, valor);
        QFETCH(int, casas);
        QFETCH(QString, esperado);
        QCOMPARE(NumeroFixo(valor, casas), esperado);
    }

    void Paginacao_data()
    {
        QTest::addColumn<qulonglong>("linhas");
        QTest::addColumn<int>("paginas");
        QTest::newRow("empty list still one page") << 0ull << 1;
        QTest::newRow("1") << 1ull << 1;
        QTest::newRow("39 fill one page") << 39ull << 1;
        QTest::newRow("40 spill one row") << 40ull << 2;
        QTest::newRow("78") << 78ull << 2;
        QTest::newRow("79") << 79ull << 3;
        QTest::newRow("100,000") << 100000ull << 2565;
    }

    void Paginacao()
    {
        QFETCH(qulonglong, linhas);
        QFETCH(int, paginas);
        QCOMPARE(TRenderizadorRelatorio::PaginasPara(linhas), paginas);
        if (linhas > 0) {
            // The last row lands on the last page, the first on page 0.
            QCOMPARE(TRenderizadorRelatorio::PaginaDaLinha(linhas - 1), paginas - 1);
            QCOMPARE(TRenderizadorRelatorio::PaginaDaLinha(0), 0);
        }
        const TRenderizadorRelatorio relatorio{std::vector<TLinhaRelatorio>(linhas), QDateTime(), QString()};
        QCOMPARE(relatorio.TotalPaginas(), paginas);
        QCOMPARE(relatorio.TextoPagina(paginas - 1), QStringLiteral("Pág.: %1 de %1").arg(paginas));
    }

    void CabecalhoComDataEHora()
    {
        const TRenderizadorRelatorio relatorio({}, QDateTime(QDate(2024, 2, 5), QTime(9, 7, 3)), QString());
        QCOMPARE(relatorio.TextoData(), u"segunda-feira, 05 de fevereiro de 2024 |"_qs);
        QCOMPARE(relatorio.TextoHora(), u"09:07:03"_qs);
        QCOMPARE(relatorio.TextoPagina(0), u"Pág.: 1 de 1"_qs);
    }

    // The widest texts the report really prints stay on one line of their box.
    void TextosCabemNasCaixas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QFont>("fonte");
        QTest::addColumn<QSizeF>("caixa");
        const QFont titulo = TRenderizadorRelatorio::FonteTitulo();
        const QFont normal = TRenderizadorRelatorio::FonteNormal();
        const QFont pequena = TRenderizadorRelatorio::FontePequena();
        QTest::newRow("title") << u"Lista de produtos a serem atualizados"_qs << titulo << QSizeF(188.08, 5);
        QTest::newRow("page line") << u"Pág.: 99999 de 99999"_qs << pequena << QSizeF(59, 4);
        QTest::newRow("time") << u"23:59:59"_qs << pequena << QSizeF(15.48, 4);
        QTest::newRow("group caption") << u"Alíquotas atuais %"_qs << normal << QSizeF(47, 5);
        QTest::newRow("code caption") << u"Código"_qs << normal << QSizeF(18, 5);
        QTest::newRow("rate caption") << u"Alíquota"_qs << normal << QSizeF(15, 5);
        QTest::newRow("reduction caption") << u"Redução"_qs << normal << QSizeF(15, 5);
        QTest::newRow("eight-digit code") << u"12345678"_qs << normal << QSizeF(18, 5);
        QTest::newRow("grouped rate") << u"1.234,50"_qs << normal << QSizeF(15, 5);
        QTest::newRow("negative reduction") << u"-999,999"_qs << normal << QSizeF(15, 5);

        // The longest date of a year (weekday and month names both long).
        QString longa;
        for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
            const TRenderizadorRelatorio r({}, QDateTime(d, QTime(0, 0)), QString());
            if (r.TextoData().size() > longa.size())
                longa = r.TextoData();
        }
        QTest::newRow("longest date") << longa << pequena << QSizeF(62, 4);
    }

    void TextosCabemNasCaixas()
    {
        QFETCH(QString, texto);
        QFETCH(QFont, fonte);
        QFETCH(QSizeF, caixa);
        QCOMPARE(TRenderizadorRelatorio::LinhasVisiveis(texto, fonte, caixa), QStringList{texto});
    }

    void NomeLongoCortado()
    {
        const QString nome = u"BISCOITO RECHEADO DE CHOCOLATE COM AVELÃ EMBALAGEM FAMÍLIA 400 G"_qs;
        const QStringList linhas = TRenderizadorRelatorio::LinhasVisiveis(
            nome, TRenderizadorRelatorio::FonteNormal(), QSizeF(65, 5));
        // One line fits the 5 mm box; it is the start of the name, broken at
        // a blank, and the rest is not drawn.
        QCOMPARE(linhas.size(), 1);
        QVERIFY(nome.startsWith(linhas[0] + u' '));
        QVERIFY(linhas[0].size() < nome.size());
        // A taller box shows the wrapped rest, broken at blanks.
        const QStringList todas = TRenderizadorRelatorio::LinhasVisiveis(
            nome, TRenderizadorRelatorio::FonteNormal(), QSizeF(65, 30));
        QVERIFY(todas.size() >= 2);
        QCOMPARE(todas[0], linhas[0]);
        QCOMPARE(todas.join(u' '), nome);
    }
};

QTEST_MAIN(TesteValoresRelatorio)
#include "test_relatorio_valores.moc"
