// Values printed in a row of the product list, pagination arithmetic and
// the fit of the report's texts in their boxes.

#include "platform/regional.h"
#include "report/linharelatorio.h"
#include "report/renderizador.h"

#include <QtTest>

using namespace quorvat;

Q_DECLARE_METATYPE(TValor)

namespace {
// R builds the value from a double, so it carries binary rounding; X keeps the exact decimal
// digits, which is why some rows below print the same number differently.
TValor R(double v) { return TNumero::Real(v); }
// An exact numeric as the database gives its digits.
TValor X(const char* texto) { return TNumero::DeTextoExato(QString::fromLatin1(texto)); }
} // namespace

class TesteValoresRelatorio : public QObject {
    Q_OBJECT
private slots:
    // Each TextosDaLinha row switches the regional setting, and the later tests expect Brazilian
    // separators, so the suite starts and ends on that setting.
    void initTestCase() { DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void cleanupTestCase() { DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // The row prints the values it is given: the current ones grouped, the
    // new ones (worked out by the database) without grouping.
    void TextosDaLinha_data()
    {
        // The row under test switches to this regional setting before formatting, so each row can
        // pick its own separators.
        QTest::addColumn<QLocale>("local");
        // current rate, reduction, burden, then the new ones
        QTest::addColumn<QList<TValor>>("valores");
        QTest::addColumn<QStringList>("esperado");

        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        using L = QList<TValor>;
        // The rates and burdens print with two decimals and the reductions with three: 7.5000
        // becomes 7,500 and 41.4634 becomes 41,463.
        QTest::newRow("18/12 with its new reduction")
            << br << L{R(18), X("7.5000"), R(12), R(20.5), X("41.4634"), R(12)}
            << QStringList{u"18,00"_qs, u"7,500"_qs, u"12,00"_qs, u"20,50"_qs, u"41,463"_qs, u"12,00"_qs};
        // 5.2635 taken from its exact digits has a 5 after the third decimal, so it rounds away
        // from zero to 5,264.
        QTest::newRow("exact reduction rounds from its digits, half away from zero")
            << br << L{R(19), X("5.2635"), R(18), R(20.5), X("0.0000"), R(20.5)}
            << QStringList{u"19,00"_qs, u"5,264"_qs, u"18,00"_qs, u"20,50"_qs, u"0,000"_qs, u"20,50"_qs};
        // At two decimals every column gives 1,00. At three decimals the exact value gives 1,001
        // and -1,001, while the double's stored value lies just under the half.
        QTest::newRow("1.0005 exact is 1,001; as a double it lies below the half")
            << br << L{R(1.0005), X("1.0005"), R(1.0005), X("1.0005"), X("-1.0005"), R(1.0005)}
            << QStringList{u"1,00"_qs, u"1,001"_qs, u"1,00"_qs, u"1,00"_qs, u"-1,001"_qs, u"1,00"_qs};
        // Same double as above in the three-decimal reduction columns: it prints 1,000, not 1,001.
        QTest::newRow("double 1.0005 in a three-decimal box")
            << br << L{R(18), R(1.0005), R(12), R(20.5), R(1.0005), R(12)}
            << QStringList{u"18,00"_qs, u"1,000"_qs, u"12,00"_qs, u"20,50"_qs, u"1,000"_qs, u"12,00"_qs};
        // -0.004 at two decimals and -0.0004 at three round to zero, and the minus sign is dropped
        // rather than printing -0,00.
        QTest::newRow("tiny negatives round to an unsigned zero in every column")
            << br << L{R(-0.004), R(-0.0004), X("-0.0004"), X("-0.004"), X("-0.0004"), R(-0.0004)}
            << QStringList{u"0,00"_qs, u"0,000"_qs, u"0,00"_qs, u"0,00"_qs, u"0,000"_qs, u"0,00"_qs};
        QTest::newRow("negative reduction")
            << br << L{R(12), X("-12.5000"), R(18), R(12), X("-70.8333"), R(20.5)}
            << QStringList{u"12,00"_qs, u"-12,500"_qs, u"18,00"_qs, u"12,00"_qs, u"-70,833"_qs, u"20,50"_qs};
        // The same 1234.5 gets a thousands dot in the three current columns and none in the three
        // new ones.
        QTest::newRow("1234.5: grouped in the current columns only")
            << br << L{R(1234.5), X("1234.5000"), R(1234.5), R(1234.5), X("1234.5000"), R(1234.5)}
            << QStringList{u"1.234,50"_qs, u"1.234,500"_qs, u"1.234,50"_qs,
                           u"1234,50"_qs,  u"1234,500"_qs,  u"1234,50"_qs};
        // X keeps digits a double would lose: 12345678901234.5678 prints ,568. -1234567.125 rounds
        // half away from zero to -1.234.567,13.
        QTest::newRow("large exact value grouped")
            << br << L{X("-1234567.125"), X("12345678901234.5678"), X("0"), X("7"), X("0.5"), X("-0.5")}
            << QStringList{u"-1.234.567,13"_qs, u"12.345.678.901.234,568"_qs, u"0,00"_qs, u"7,00"_qs, u"0,500"_qs,
                           u"-0,50"_qs};
        // With the United States setting the roles swap: a comma groups thousands and a dot marks
        // decimals, still grouped only in the current columns.
        QTest::newRow("other regional settings give their own separators")
            << us << L{R(1234.5), X("0.0000"), R(18), R(1234.5), X("0.0000"), R(20.5)}
            << QStringList{u"1,234.50"_qs, u"0.000"_qs, u"18.00"_qs, u"1234.50"_qs, u"0.000"_qs, u"20.50"_qs};
        // A default-constructed TValor is NULL and gives an empty text, while the non-NULL values
        // beside it still print.
        QTest::newRow("NULL values print empty boxes")
            << br << L{TValor(), TValor(), R(18), TValor(), TValor(), R(20.5)}
            << QStringList{QString(), QString(), u"18,00"_qs, QString(), QString(), u"20,50"_qs};
    }

    void TextosDaLinha()
    {
        QFETCH(QLocale, local);
        QFETCH(QList<TValor>, valores);
        QFETCH(QStringList, esperado);
        DefinirRegional(local);
        // The row is built in column order: code, name, then the six values in the order the data
        // columns list them.
        const TLinhaRelatorio linha{u"1001"_qs, u"PRODUTO"_qs, valores[0], valores[1],
                                    valores[2], valores[3],    valores[4], valores[5]};
        const TTextosLinha textos = TextosLinha(linha);
        QCOMPARE(textos[ColCodigo], u"1001"_qs);
        QCOMPARE(textos[ColNome], u"PRODUTO"_qs);
        // Only the six value columns are compared against the data; code and name are checked just
        // above, since they pass through unchanged.
        const QStringList obtido{textos[ColAliquota],     textos[ColReducao],     textos[ColCarga],
                                 textos[ColNovaAliquota], textos[ColNovaReducao], textos[ColNovaCarga]};
        QCOMPARE(obtido, esperado);
    }

    void NumeroFixoArredonda_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("casas");
        QTest::addColumn<QString>("esperado");
        // 0.125 is exact in binary, so this really is a half; rounding away from zero gives 0,13,
        // not 0,12.
        QTest::newRow("half away from zero") << 0.125 << 2 << u"0,13"_qs;
        QTest::newRow("negative half") << -0.125 << 2 << u"-0,13"_qs;
        // Same unsigned-zero rule as in the row: -0.0004 at three decimals prints 0,000.
        QTest::newRow("tiny negative rounds to unsigned zero") << -0.0004 << 3 << u"0,000"_qs;
        QTest::newRow("no padding beyond the digits") << 5.0 << 2 << u"5,00"_qs;
        // NumeroFixo never groups, unlike the current columns of a row, which print 1.234,50.
        QTest::newRow("no grouping") << 1234567.891 << 3 << u"1234567,891"_qs;
    }

    void NumeroFixoArredonda()
    {
        QFETCH(double, valor);
        QFETCH(int, casas);
        QFETCH(QString, esperado);
        QCOMPARE(NumeroFixo(TNumero::Real(valor), casas), esperado);
    }

    void Paginacao_data()
    {
        QTest::addColumn<qulonglong>("linhas");
        QTest::addColumn<int>("paginas");
        // Even a list with no rows gets one page, so the header and page line are still drawn.
        QTest::newRow("empty list still one page") << 0ull << 1;
        QTest::newRow("1") << 1ull << 1;
        // A page holds 39 rows: row 39, the 40th, opens page 2, and 78 rows fill exactly two
        // pages.
        QTest::newRow("39 fill one page") << 39ull << 1;
        QTest::newRow("40 spill one row") << 40ull << 2;
        QTest::newRow("78") << 78ull << 2;
        QTest::newRow("79") << 79ull << 3;
        // 100,000 = 39 × 2564 + 4, so 2564 full pages plus one page with 4 rows gives 2565.
        QTest::newRow("100,000") << 100000ull << 2565;
    }

    void Paginacao()
    {
        QFETCH(qulonglong, linhas);
        QFETCH(int, paginas);
        QCOMPARE(TRenderizadorRelatorio::PaginasPara(linhas), paginas);
        // The row count is unsigned, so linhas - 1 with zero rows would wrap to a huge index; the
        // guard skips the row checks for the empty list.
        if (linhas > 0) {
            // The last row lands on the last page, the first on page 0.
            QCOMPARE(TRenderizadorRelatorio::PaginaDaLinha(linhas - 1), paginas - 1);
            QCOMPARE(TRenderizadorRelatorio::PaginaDaLinha(0), 0);
        }
        // The renderer must agree with the static arithmetic: default rows, a null time and an
        // empty string are enough to count its pages.
        const TRenderizadorRelatorio relatorio{std::vector<TLinhaRelatorio>(linhas), QDateTime(), QString()};
        QCOMPARE(relatorio.TotalPaginas(), paginas);
        // On the last page both numbers in the page line equal the total.
        QCOMPARE(relatorio.TextoPagina(paginas - 1), QStringLiteral("Pág.: %1 de %1").arg(paginas));
    }

    void CabecalhoComDataEHora()
    {
        const TRenderizadorRelatorio relatorio({}, QDateTime(QDate(2024, 2, 5), QTime(9, 7, 3)), QString());
        // The date text is long-form, with a zero-padded day and a trailing bar that separates it
        // from the time.
        QCOMPARE(relatorio.TextoData(), u"segunda-feira, 05 de fevereiro de 2024 |"_qs);
        QCOMPARE(relatorio.TextoHora(), u"09:07:03"_qs);
        // A renderer with no rows still reports page 1 of 1, matching PaginasPara(0).
        QCOMPARE(relatorio.TextoPagina(0), u"Pág.: 1 de 1"_qs);
    }

    // The widest texts the report really prints stay on one line of their box.
    void TextosCabemNasCaixas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QFont>("fonte");
        QTest::addColumn<QSizeF>("caixa");
        // Each box pairs a text with the font the report draws it in; the sizes are the report's
        // boxes in millimetres.
        const QFont titulo = TRenderizadorRelatorio::FonteTitulo();
        const QFont normal = TRenderizadorRelatorio::FonteNormal();
        const QFont pequena = TRenderizadorRelatorio::FontePequena();
        QTest::newRow("title") << u"Lista de produtos a serem atualizados"_qs << titulo << QSizeF(188.08, 5);
        // The five-digit page numbers make this the widest page line expected here.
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
        // Walks every day of one year and keeps the longest date text; on ties the strict
        // comparison keeps the earliest day.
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
        // A list holding only the whole text means it was neither wrapped nor cut.
        QCOMPARE(TRenderizadorRelatorio::LinhasVisiveis(texto, fonte, caixa), QStringList{texto});
    }

    void NomeLongoCortado()
    {
        const QString nome = u"BISCOITO RECHEADO DE CHOCOLATE COM AVELÃ EMBALAGEM FAMÍLIA 400 G"_qs;
        const QStringList linhas =
            TRenderizadorRelatorio::LinhasVisiveis(nome, TRenderizadorRelatorio::FonteNormal(), QSizeF(65, 5));
        // One line fits the 5 mm box; it is the start of the name, broken at
        // a blank, and the rest is not drawn.
        QCOMPARE(linhas.size(), 1);
        // The leading space in the check proves the break fell at a blank, and that the blank
        // itself is not part of the drawn line.
        QVERIFY(nome.startsWith(linhas[0] + u' '));
        QVERIFY(linhas[0].size() < nome.size());
        // A taller box shows the wrapped rest, broken at blanks.
        const QStringList todas =
            TRenderizadorRelatorio::LinhasVisiveis(nome, TRenderizadorRelatorio::FonteNormal(), QSizeF(65, 30));
        // At least two lines appear in the taller box, and the first matches the single line of
        // the short box, so a taller box only adds lines below.
        QVERIFY(todas.size() >= 2);
        QCOMPARE(todas[0], linhas[0]);
        // Joining with single blanks gives back the exact name, so no word is lost or split and
        // each break used up exactly one blank.
        QCOMPARE(todas.join(u' '), nome);
    }
};

QTEST_MAIN(TesteValoresRelatorio)
#include "test_relatorio_valores.moc"
