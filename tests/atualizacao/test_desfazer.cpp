// The undo file's format: what is written reads back the same, and a file
// that was altered or cut short is refused.

#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/saidacsv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvat;

namespace {

// Builds a file with the awkward cases the format must carry: quotes and commas in header texts, a
// key with a quote, a comma and a line break, NULL values beside empty texts, a table with no key
// columns and no rows, and a two-column key.
ArquivoDesfazer Exemplo()
{
    ArquivoDesfazer a;
    a.Banco = QStringLiteral("servidor:/dados/loja \"nova\",1.fdb");
    a.Instalacao = QStringLiteral("/mnt/c/sistemaskor/loja/");
    a.Documento = QStringLiteral("12.345.678/0001-95");
    a.Empresa = QStringLiteral("Açougue \"Boi\", Ltda");
    // The milliseconds must survive the round trip too.
    a.DataHora = QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3, 42));
    a.Transacao = 4711;
    a.Produtos = 2;
    TabelaDesfazer p{QStringLiteral("PRODUTOS"),
                     {QStringLiteral("IDPRODUTO")},
                     {QStringLiteral("ALIQUOTAPRO"), QStringLiteral("REDUCAOPRO"), QStringLiteral("CARGATRIBPRO")},
                     {},
                     {}};
    p.Linhas.push_back({{QStringLiteral("A,\"1\"\nB")},
                        {QStringLiteral("18"), QString(), QStringLiteral("7.0999999999999996")},
                        {QStringLiteral("20.5"), QStringLiteral("65.3659"), QStringLiteral("7.0999999999999996")}});
    // QString("") is an empty but not null key; QString's == treats it as equal to a null one,
    // which is why Igual also compares isNull.
    p.Linhas.push_back({{QString("")},
                        {QStringLiteral("19"), QStringLiteral("0.0000"), QStringLiteral("19")},
                        {QStringLiteral("20.5"), QStringLiteral("0.0000"), QStringLiteral("20.5")}});
    a.Tabelas.push_back(p);
    a.Tabelas.push_back({QStringLiteral("TRIBUTACAOESPECIAL"), {}, {QStringLiteral("ALIQUOTA")}, {}, {}});
    TabelaDesfazer s{
        QStringLiteral("SUBGRUPOS"),
        {QStringLiteral("EMPRESA"), QStringLiteral("IDSUBGRUPO")},
        {QStringLiteral("ALIQUOTASUBGRU"), QStringLiteral("REDUCAOSUBGRU"), QStringLiteral("CARGATRIBSUBGRU")},
        {},
        {}};
    // A tiny value, and a NULL at the end of the row's values.
    s.Linhas.push_back({{QStringLiteral("1"), QStringLiteral("7")},
                        {QStringLiteral("1e-300"), QStringLiteral("0"), QString()},
                        {QStringLiteral("20.5"), QStringLiteral("0"), QStringLiteral("19")}});
    a.Tabelas.push_back(s);
    return a;
}

void Igual(const ArquivoDesfazer& a, const ArquivoDesfazer& b)
{
    EXPECT_EQ(a.Banco, b.Banco);
    EXPECT_EQ(a.Instalacao, b.Instalacao);
    EXPECT_EQ(a.Documento, b.Documento);
    EXPECT_EQ(a.Empresa, b.Empresa);
    EXPECT_EQ(a.DataHora, b.DataHora);
    EXPECT_EQ(a.Transacao, b.Transacao);
    EXPECT_EQ(a.Produtos, b.Produtos);
    // Sizes are asserted before indexing so a shorter list is never read past; a failed ASSERT
    // here returns from Igual only, not from the test.
    ASSERT_EQ(a.Tabelas.size(), b.Tabelas.size());
    for (std::size_t i = 0; i < a.Tabelas.size(); ++i) {
        EXPECT_EQ(a.Tabelas[i].Nome, b.Tabelas[i].Nome);
        EXPECT_EQ(a.Tabelas[i].Chave, b.Tabelas[i].Chave);
        EXPECT_EQ(a.Tabelas[i].Coberta(), b.Tabelas[i].Coberta());
        ASSERT_EQ(a.Tabelas[i].Linhas.size(), b.Tabelas[i].Linhas.size());
        for (std::size_t j = 0; j < a.Tabelas[i].Linhas.size(); ++j) {
            const LinhaDesfazer& x = a.Tabelas[i].Linhas[j];
            const LinhaDesfazer& y = b.Tabelas[i].Linhas[j];
            EXPECT_EQ(x.Chave, y.Chave);
            EXPECT_EQ(x.Antes, y.Antes);
            EXPECT_EQ(x.Depois, y.Depois);
            // NULL stays NULL, an empty key stays an empty text.
            for (qsizetype k = 0; k < x.Antes.size(); ++k)
                EXPECT_EQ(x.Antes[k].isNull(), y.Antes[k].isNull());
            for (qsizetype k = 0; k < x.Chave.size(); ++k)
                EXPECT_EQ(x.Chave[k].isNull(), y.Chave[k].isNull());
        }
    }
}

// Replaces the checksum line with the one of the (altered) contents: a
// well-formed sum over a malformed body.
QByteArray ComSoma(QByteArray bytes)
{
    // Finds the last "sha256," (the checksum record ends the file), cuts it and what follows, and
    // appends the lower-case hex SHA-256 of the rest, so the reader gets past the sum and fails on
    // the content.
    const qsizetype i = bytes.lastIndexOf("sha256,");
    bytes.truncate(i);
    return bytes + "sha256," + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
}

// Truncates any earlier contents and asserts that every byte was written.
void Gravar(const QString& caminho, const QByteArray& bytes)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(ArquivoDesfazer, LidoComoFoiGravado)
{
    const ArquivoDesfazer a = Exemplo();
    const QByteArray bytes = SerializarDesfazer(a);
    Igual(LerDesfazer(bytes), a);
    // Readable text: UTF-8, one record per line, the company named as is.
    EXPECT_TRUE(bytes.contains(QStringLiteral("empresa,\"Açougue \"\"Boi\"\", Ltda\"\n").toUtf8()));
    // The second PRODUTOS row as written: the key "" quoted, then the three before values and the
    // three after values unquoted, "0.0000" kept as its text.
    EXPECT_TRUE(bytes.contains("linha,\"PRODUTOS\",\"\",19,0.0000,19,20.5,0.0000,20.5\n"));
}

// The records a capture writes straight from the values read are the ones
// the text of each value would give (Qt's own number formatting is the
// reference), and they read back.
TEST(ArquivoDesfazer, LinhasGravadasDosValoresLidos)
{
    using db::TValor;
    // Fills all five fields; the rest default to zero or empty.
    auto valor = [](TValor::Tipo tipo, std::int64_t i, int escala = 0, double d = 0, QString s = {}) {
        TValor v;
        v.T = tipo;
        v.I = i;
        v.Escala = static_cast<std::int8_t>(escala);
        v.D = d;
        v.S = std::move(s);
        return v;
    };
    const std::vector<TValor> chaves = {
        valor(TValor::Tipo::Inteiro, -42),
        valor(TValor::Tipo::Texto, 0, 0, 0, QStringLiteral("P\"3,x\nç")),
        valor(TValor::Tipo::Texto, 0, 0, 0, QStringLiteral("")),
    };
    // Kinds and edges: NULL, an integer, scaled values with negative and positive scales and a
    // zero, INT64_MIN at scale -18, doubles from the subnormal 5e-324 to 1e21 with 0.0 and -0.0,
    // and a text with a leading space.
    std::vector<TValor> valores = {
        valor(TValor::Tipo::Nulo, 0),
        valor(TValor::Tipo::Inteiro, 19),
        valor(TValor::Tipo::Escalado, 653659, -4),
        valor(TValor::Tipo::Escalado, -5, -4),
        valor(TValor::Tipo::Escalado, 0, -2),
        valor(TValor::Tipo::Escalado, std::numeric_limits<std::int64_t>::min(), -18),
        valor(TValor::Tipo::Escalado, 12, 2),
        valor(TValor::Tipo::Real, 0, 0, 7.1000000000000001),
        valor(TValor::Tipo::Real, 0, 0, 20.5),
        valor(TValor::Tipo::Real, 0, 0, 1e-300),
        valor(TValor::Tipo::Real, 0, 0, 5e-324),
        valor(TValor::Tipo::Real, 0, 0, 1e21),
        valor(TValor::Tipo::Real, 0, 0, 123456789012345680.0),
        valor(TValor::Tipo::Real, 0, 0, -65.365853658536594),
        valor(TValor::Tipo::Real, 0, 0, 0.0),
        valor(TValor::Tipo::Real, 0, 0, -0.0),
        valor(TValor::Tipo::Texto, 0, 0, 0, QStringLiteral(" 18.25")),
    };
    // More distinct doubles than a writer keeps texts of, each written more
    // than once, among others.
    for (int i = 1; i <= 150; ++i)
        valores.push_back(valor(TValor::Tipo::Real, 0, 0, i / 7.0));
    // The expected text: NULL stays a null QString, values db::ValorExato accepts take
    // db::TextoValor, and any other is written with 17 significant digits, enough for a double to
    // read back to the same bits.
    auto comoTexto = [](const TValor& v) {
        if (v.T == TValor::Tipo::Nulo)
            return QString();
        if (db::ValorExato(v))
            return db::TextoValor(v);
        return QString::number(db::DoubleValor(v, QStringLiteral("V")), 'g', 17);
    };

    ArquivoDesfazer a = Exemplo();
    TabelaDesfazer t{
        QStringLiteral("TRIBUTACAOESPECIFICA"), {QStringLiteral("K")}, {QStringLiteral("ALIQUOTA")}, {}, {}};
    TSaidaCsv saida;
    std::vector<LinhaDesfazer> esperadas;
    for (const TValor& k : chaves)
        for (std::size_t i = 0; i < valores.size(); ++i) {
            // Before runs from the front and after from the back, so each value is written in both
            // places; with 167 values, index 0 pairs with 166 and index 83 with itself.
            const TValor& antes = valores[i];
            const TValor& depois = valores[valores.size() - 1 - i];
            // A record in the order the row line uses: the name "linha", the table, the key, then
            // the before and after values; Fim closes it.
            saida.Nome("linha")
                .Texto(t.Nome)
                .Chave(k)
                .Valor(antes, QStringLiteral("V"))
                .Valor(depois, QStringLiteral("V"));
            saida.Fim();
            // 3 keys times 167 values gives 501 expected rows.
            esperadas.push_back({{db::TextoValor(k)}, {comoTexto(antes)}, {comoTexto(depois)}});
        }
    // The table carries the captured bytes and no Linhas.
    t.LinhasGravadas = saida.Bytes();
    a.Tabelas.push_back(t);

    // The same rows given as text write the same bytes.
    ArquivoDesfazer comoTextos = Exemplo();
    TabelaDesfazer t2 = t;
    t2.LinhasGravadas.clear();
    t2.Linhas = esperadas;
    comoTextos.Tabelas.push_back(t2);
    EXPECT_EQ(SerializarDesfazer(a), SerializarDesfazer(comoTextos));

    // Read back, the captured rows come out as the expected texts, in order.
    const ArquivoDesfazer lido = LerDesfazer(SerializarDesfazer(a));
    ASSERT_EQ(lido.Tabelas.size(), a.Tabelas.size());
    const TabelaDesfazer& relida = lido.Tabelas.back();
    ASSERT_EQ(relida.Linhas.size(), esperadas.size());
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
        EXPECT_EQ(relida.Linhas[i].Chave, esperadas[i].Chave) << i;
        EXPECT_EQ(relida.Linhas[i].Antes, esperadas[i].Antes) << i;
        EXPECT_EQ(relida.Linhas[i].Depois, esperadas[i].Depois) << i;
    }
}

TEST(ArquivoDesfazer, DanificadoRecusado)
{
    // Each case damages the valid bytes and names a fragment the refusal message must contain.
    const QByteArray bom = SerializarDesfazer(Exemplo());
    struct Caso {
        const char* Nome;
        QByteArray Bytes;
        const char* Trecho;
    };
    QByteArray trocado = bom;
    // "65.3659" appears once in Exemplo, among the first row's after values; a same-length change
    // leaves the sum wrong, so the checksum refusal is expected.
    trocado.replace("65.3659", "65.3658");
    // Half the bytes: the sum record is lost with the tail.
    QByteArray cortado = bom.left(bom.size() / 2);
    // Cases passed through ComSoma carry a sum that matches, so they must fail on their content;
    // the others must fail on the sum, even an empty file or one missing only its last line break.
    const std::vector<Caso> casos = {
        {"um digito trocado", trocado, "SHA-256"},
        {"cortado ao meio", cortado, "SHA-256"},
        {"vazio", QByteArray(), "SHA-256"},
        {"sem a ultima quebra", bom.chopped(1), "SHA-256"},
        {"outro formato", ComSoma(QByteArray(bom).replace("quorvat-desfazer,2", "quorvat-desfazer,9")), "versão"},
        {"formato sem transacao", ComSoma(QByteArray(bom).replace("quorvat-desfazer,2", "quorvat-desfazer,1")),
         "transação da atualização"},
        {"transacao zero", ComSoma(QByteArray(bom).replace("transacao,4711", "transacao,0")), "transacao"},
        {"transacao ausente", ComSoma(QByteArray(bom).replace("transacao,4711\n", "")), "cabeçalho"},
        // Only the four tables and their value columns: a file edited to
        // name anything else is no file a run wrote.
        {"outra tabela",
         ComSoma(QByteArray(bom)
                     .replace("tabela,\"SUBGRUPOS\"", "tabela,\"USUARIOS\"")
                     .replace("linha,\"SUBGRUPOS\"", "linha,\"USUARIOS\"")),
         "USUARIOS"},
        {"outra coluna", ComSoma(QByteArray(bom).replace("\"REDUCAOSUBGRU\"", "\"CNPJ\"")), "colunas de valores"},
        {"colunas a menos",
         ComSoma(QByteArray(bom).replace(",3,\"ALIQUOTAPRO\",\"REDUCAOPRO\",\"CARGATRIBPRO\"", ",1,\"ALIQUOTAPRO\"")),
         "colunas de valores"},
        {"sem chave de outra tabela",
         ComSoma(QByteArray(bom).replace("semchave,\"TRIBUTACAOESPECIAL\"", "semchave,\"X\"")), "não é alterada"},
        {"valor nao numerico", ComSoma(QByteArray(bom).replace(",65.3659,", ",abc,")), "numérico"},
        {"campos a menos", ComSoma(QByteArray(bom).replace(",0.0000,19,20.5,", ",0.0000,19,")), "campos"},
        {"linha sem tabela", ComSoma(QByteArray(bom).replace("linha,\"SUBGRUPOS\"", "linha,\"OUTRA\"")), "tabela"},
        {"aspas abertas", ComSoma(QByteArray(bom).replace("\"/mnt/c", "\"/mnt/c\"x")), "aspas"},
        {"sem banco", ComSoma(QByteArray(bom).replace("banco,", "bancox,")), "desconhecido"},
        {"texto depois das aspas", ComSoma(QByteArray(bom).replace("\"/mnt/c", "\"\"x/mnt/c")), "depois das aspas"},
        // A record that does not split outweighs an earlier one that does
        // not read, and a damaged sum outweighs both.
        {"valor e aspas", ComSoma(QByteArray(bom).replace(",65.3659,", ",abc,").replace("\"1\",\"7\"", "\"1\"x,\"7\"")),
         "depois das aspas"},
        {"aspas e soma", QByteArray(bom).replace("\"1\",\"7\"", "\"1\"x,\"7\""), "SHA-256"},
    };
    QTemporaryDir dir;
    // Each case is refused twice, from memory and from a file read as a stream, and both messages
    // must match; if the memory read is accepted, mensagem stays empty.
    for (const Caso& c : casos) {
        QString mensagem;
        try {
            LerDesfazer(c.Bytes);
            ADD_FAILURE() << c.Nome << ": accepted";
        } catch (const EArquivoDesfazer& e) {
            mensagem = e.Mensagem();
            EXPECT_TRUE(mensagem.contains(QString::fromUtf8(c.Trecho))) << c.Nome << ": " << e.what();
        }
        // Read from disk as a stream: the same refusal, word for word.
        const QString caminho = dir.filePath(QString::fromUtf8(c.Nome));
        Gravar(caminho, c.Bytes);
        try {
            // The constructor alone must throw: the check runs before any row is asked for.
            TLeitorDesfazer leitor(caminho);
            ADD_FAILURE() << c.Nome << ": accepted from disk";
        } catch (const EArquivoDesfazer& e) {
            EXPECT_EQ(e.Mensagem(), mensagem) << c.Nome;
        }
    }
}

// Read as a stream, a file gives the rows the whole-file reading gives, in
// the same order, with fields across the reader's blocks, line breaks and
// quotes inside keys, NULLs and empty keys.
TEST(ArquivoDesfazer, LeituraEmFluxoIgualAInteira)
{
    // Adds 20000 rows whose keys hold a quote, a comma, a line break and 0 to 36 "x", so record
    // lengths vary; rows with i divisible by 3 have "1.5" as the middle before value, the rest
    // NULL.
    ArquivoDesfazer a = Exemplo();
    TabelaDesfazer& p = a.Tabelas[0];
    for (int i = 0; i < 20000; ++i)
        p.Linhas.push_back({{QStringLiteral("chave \"%1\",\n%2").arg(i).arg(QString(i % 37, QLatin1Char('x')))},
                            {QStringLiteral("18"), i % 3 ? QString() : QStringLiteral("1.5"), QStringLiteral("12")},
                            {QStringLiteral("20.5"), QStringLiteral("0"), QStringLiteral("20.5")}});
    const QByteArray bytes = SerializarDesfazer(a);
    // Guards that the file is over 1 MiB, so the stream reading has that much to cross.
    ASSERT_GT(bytes.size(), 1024 * 1024);
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Desfazer.csv"));
    Gravar(caminho, bytes);

    TLeitorDesfazer leitor(caminho);
    // Arquivo gives the header and the tables; the rows come only through Linhas, which hands each
    // row over with its table's index.
    ArquivoDesfazer lido = leitor.Arquivo();
    for (const TabelaDesfazer& t : lido.Tabelas)
        EXPECT_TRUE(t.Linhas.empty()) << "rows kept by the check";
    // Twice: the rows read again are the same.
    for (int vez = 0; vez < 2; ++vez) {
        // Cleared on each pass so the second pass does not append to the first.
        for (TabelaDesfazer& t : lido.Tabelas)
            t.Linhas.clear();
        leitor.Linhas([&](std::size_t tabela, const LinhaDesfazer& l) { lido.Tabelas.at(tabela).Linhas.push_back(l); });
        Igual(lido, LerDesfazer(bytes));
    }
}

// The file changed after it was checked (a row's value, same length):
// reading its rows again is refused once the end is reached.
TEST(ArquivoDesfazer, MudancaDepoisDaConferenciaRecusada)
{
    const QByteArray bom = SerializarDesfazer(Exemplo());
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("Desfazer.csv"));
    Gravar(caminho, bom);
    // The reader checks the good file first; the rewrite that follows changes one digit and keeps
    // the length, so comparing sizes alone could not see it.
    TLeitorDesfazer leitor(caminho);
    Gravar(caminho, QByteArray(bom).replace("65.3659", "65.3658"));
    int linhas = 0;
    try {
        leitor.Linhas([&](std::size_t, const LinhaDesfazer&) { ++linhas; });
        ADD_FAILURE() << "changed file accepted";
    } catch (const EArquivoDesfazer& e) {
        EXPECT_TRUE(e.Mensagem().contains(QStringLiteral("mudou depois de conferido"))) << e.what();
    }
}

TEST(ArquivoDesfazer, NomeComDigitosDoDocumentoEHora)
{
    // Only the document's digits: "12.345.678/0001-95" gives "12345678000195", then the date as
    // yyyyMMdd and the time as HHmmss, zero-padded.
    EXPECT_EQ(NomeArquivoDesfazer(QStringLiteral("12.345.678/0001-95"), QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3))),
              QStringLiteral("Desfazer-12345678000195-20240207-090503.csv"));
}

TEST(ArquivoDesfazer, GravacaoDuravelSubstituiSemSobras)
{
    QTemporaryDir dir;
    // The folders nova/sub do not exist yet and must be made by the write.
    const QString caminho = dir.path() + QStringLiteral("/nova/sub/Desfazer.csv");
    GravarArquivoDuravel(caminho, "um\n");
    // The second write replaces the first, and the folder then lists only Desfazer.csv: no
    // temporary or backup file is left.
    GravarArquivoDuravel(caminho, "dois\n");
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("dois\n"));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/nova/sub")).entryList(QDir::Files), QStringList{"Desfazer.csv"});

    // A folder whose place is a file: refused, naming the folder.
    const QString bloqueio = dir.path() + QStringLiteral("/arquivo");
    // A plain file sits where a folder would be needed, so x.csv cannot be written below it.
    QFile b(bloqueio);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    try {
        GravarArquivoDuravel(bloqueio + QStringLiteral("/x.csv"), "x");
        ADD_FAILURE() << "written below a file";
    } catch (const EArquivo& e) {
        // The message must name the blocking path.
        EXPECT_TRUE(e.Mensagem().contains(bloqueio)) << e.what();
    }
}
