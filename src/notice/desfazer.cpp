/*
 * Writes and reads the undo file of a rate update. The file is CSV: header records, then for each
 * changed table either a "semchave" record or a "tabela" record naming its key and value columns
 * followed by one "linha" record per row with old and written values, and last a SHA-256 line over
 * everything before it. SerializarDesfazer builds it with TSaidaCsv. LerDesfazer checks the sum,
 * splits the text with Registros and rebuilds an ArquivoDesfazer, refusing tables or value columns
 * absent from TabelasAlteradas. GravarArquivoDuravel stores the file in a private folder, and
 * ChavePrimaria reads a table's primary key from the database's system tables.
 */
#include "notice/desfazer.h"

#include "db/consulta.h"
#include "notice/saidacsv.h"
#include "platform/gravacao.h"

#include <QFileInfo>

#include <algorithm>

#include <openssl/evp.h>

namespace quorvat {

namespace {

// First field of the first record; the reader refuses any file whose first record differs.
const QByteArray Formato = "quorvat-desfazer";
// 2: the run's transaction number. A file of version 1 lacks it, and without
// it nothing tells whether the data is still what that run wrote.
constexpr int Versao = 2;

// OpenSSL's SHA-256 runs several times faster than Qt's own on the
// megabytes a large run writes.
QByteArray Sha256Hex(const QByteArray& bytes)
{
    unsigned char soma[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (!EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), soma, &tamanho, EVP_sha256(), nullptr))
        throw Erro(QStringLiteral("Não foi possível calcular a soma SHA-256 do arquivo de desfazer."));
    // toHex gives lowercase digits, and LerDesfazer compares the stored sum as exact text, so the
    // sum line must keep this form.
    return QByteArray(reinterpret_cast<const char*>(soma), static_cast<qsizetype>(tamanho)).toHex();
}

// One CSV field as read: its text and whether it was quoted.
struct Campo {
    QString Texto;
    // Separates a quoted empty field (empty text) from an unquoted empty one (NULL).
    bool Aspas = false;
};

// Splits the text into records of fields. A quoted field may hold commas,
// quotes ("" for one) and line breaks.
std::vector<std::vector<Campo>> Registros(const QString& texto)
{
    std::vector<std::vector<Campo>> registros;
    std::vector<Campo> atual;
    Campo campo;
    // A quote opens a quoted field only as a field's first character; in the middle of an unquoted
    // field it is kept as text.
    bool inicioCampo = true;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (inicioCampo && c == QLatin1Char('"')) {
            campo.Aspas = true;
            // Quoted, even empty, is text and never NULL.
            campo.Texto = QStringLiteral("");
            inicioCampo = false;
            // Reads up to the closing quote; a doubled quote stands for one, so "a""b" yields a"b.
            for (++i;; ++i) {
                if (i >= n)
                    throw EArquivoDesfazer(QStringLiteral("aspas sem fechamento"));
                if (texto[i] == QLatin1Char('"')) {
                    if (i + 1 < n && texto[i + 1] == QLatin1Char('"')) {
                        campo.Texto += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                campo.Texto += texto[i];
            }
            // Leaves i on the closing quote, so the next pass handles the comma or line break.
            if (i + 1 < n && texto[i + 1] != QLatin1Char(',') && texto[i + 1] != QLatin1Char('\n'))
                throw EArquivoDesfazer(QStringLiteral("texto depois das aspas de um campo"));
            continue;
        }
        inicioCampo = false;
        if (c == QLatin1Char(',')) {
            atual.push_back(campo);
            campo = Campo();
            inicioCampo = true;
        } else if (c == QLatin1Char('\n')) {
            atual.push_back(campo);
            registros.push_back(atual);
            atual.clear();
            campo = Campo();
            inicioCampo = true;
        } else {
            campo.Texto += c;
        }
    }
    // Records end only at '\n', so text not ending in one is refused; empty text gives no records.
    if (!inicioCampo || !atual.empty())
        throw EArquivoDesfazer(QStringLiteral("a última linha não termina"));
    return registros;
}

// A number as the file keeps it, read back for checking.
bool Numero(const Campo& campo)
{
    // Quoted text is never a number, even when its digits would parse.
    if (campo.Aspas)
        return false;
    // An unquoted empty field is NULL, which the file allows for any value.
    if (campo.Texto.isEmpty())
        return true; // NULL
    bool ok = false;
    campo.Texto.toDouble(&ok);
    return ok;
}

// A null QString is how NULL is passed on, so empty text becomes null.
QString ValorLido(const Campo& campo) { return campo.Texto.isEmpty() ? QString() : campo.Texto; }

const TabelaAlterada* Alterada(const QString& nome)
{
    // Linear search over the four tables; the pointer points into the static list and stays valid
    // for the whole run.
    for (const TabelaAlterada& t : TabelasAlteradas())
        if (t.Nome == nome)
            return &t;
    return nullptr;
}

} // namespace

const std::vector<TabelaAlterada>& TabelasAlteradas()
{
    // Value columns are compared with LerDesfazer's != as ordered lists, so their order here must
    // match the order the writer used.
    static const std::vector<TabelaAlterada> tabelas = {
        {QStringLiteral("PRODUTOS"),
         {QStringLiteral("ALIQUOTAPRO"), QStringLiteral("REDUCAOPRO"), QStringLiteral("CARGATRIBPRO")}},
        {QStringLiteral("SUBGRUPOS"),
         {QStringLiteral("ALIQUOTASUBGRU"), QStringLiteral("REDUCAOSUBGRU"), QStringLiteral("CARGATRIBSUBGRU")}},
        {QStringLiteral("TRIBUTACAOESPECIAL"), {QStringLiteral("ALIQUOTA")}},
        {QStringLiteral("TRIBUTACAOESPECIFICA"), {QStringLiteral("ALIQUOTA")}},
    };
    return tabelas;
}

QByteArray SerializarDesfazer(const ArquivoDesfazer& arquivo)
{
    TSaidaCsv s;
    s.Comentario("# Quorvat: valores anteriores e posteriores à atualização de alíquotas, para desfazê-la com "
                 "quorvat-desfazer.\n");
    s.Comentario("# Linhas \"linha\": tabela, chave, valores anteriores, valores gravados (vazio = nulo).\n");
    // Format record first: LerDesfazer accepts no other record before it.
    s.Nome(Formato.constData()).Inteiro(Versao).Fim();
    s.Nome("banco").Texto(arquivo.Banco).Fim();
    s.Nome("instalacao").Texto(arquivo.Instalacao).Fim();
    s.Nome("documento").Texto(arquivo.Documento).Fim();
    s.Nome("empresa").Texto(arquivo.Empresa).Fim();
    s.Nome("datahora").Bruto(arquivo.DataHora.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))).Fim();
    s.Nome("transacao").Inteiro(arquivo.Transacao).Fim();
    s.Nome("produtos").Inteiro(arquivo.Produtos).Fim();
    for (const TabelaDesfazer& tabela : arquivo.Tabelas) {
        // A table without a primary key gets only an explanatory record and no rows.
        if (!tabela.Coberta()) {
            s.Nome("semchave")
                .Texto(tabela.Nome)
                .Texto(QStringLiteral("A tabela não tem chave primária: suas alterações não podem ser desfeitas por "
                                      "este arquivo."))
                .Fim();
            continue;
        }
        // Name, key count, key names, value count, value names: with one key and three values that
        // is 8 fields, the count LerDesfazer checks.
        s.Nome("tabela").Texto(tabela.Nome).Inteiro(tabela.Chave.size());
        for (const QString& c : tabela.Chave)
            s.Texto(c);
        s.Inteiro(tabela.Valores.size());
        for (const QString& c : tabela.Valores)
            s.Texto(c);
        s.Fim();
        for (const LinhaDesfazer& linha : tabela.Linhas) {
            s.Nome("linha").Texto(tabela.Nome);
            for (const QString& k : linha.Chave)
                s.Texto(k);
            for (const QString& v : linha.Antes)
                s.Bruto(v);
            for (const QString& v : linha.Depois)
                s.Bruto(v);
            s.Fim();
        }
        // The table's already prepared bytes are appended unchanged, so the sum below covers them
        // too.
        s.Bytes() += tabela.LinhasGravadas;
    }
    QByteArray& bytes = s.Bytes();
    // The sum covers the comment lines as well; editing any byte above makes LerDesfazer refuse
    // the file.
    bytes += "sha256," + Sha256Hex(bytes) + '\n';
    return bytes;
}

ArquivoDesfazer LerDesfazer(const QByteArray& bytes)
{
    // The last occurrence is taken, so only the final line counts as the sum.
    const qsizetype inicioSoma = bytes.lastIndexOf("\nsha256,");
    if (inicioSoma < 0 || !bytes.endsWith('\n'))
        throw EArquivoDesfazer(QStringLiteral("O arquivo não termina com a soma SHA-256: está incompleto ou não é um "
                                              "arquivo para desfazer."));
    // Keeps the line break before "sha256,", exactly the bytes the writer summed.
    const QByteArray conteudo = bytes.left(inicioSoma + 1);
    // Skips the eight characters of "\nsha256,"; trimming drops the final line break.
    const QByteArray soma = bytes.mid(inicioSoma + 8).trimmed();
    if (Sha256Hex(conteudo) != soma)
        throw EArquivoDesfazer(
            QStringLiteral("A soma SHA-256 do arquivo não confere: ele foi alterado ou está danificado."));

    ArquivoDesfazer a;
    bool formato = false;
    int n = 0;
    // n counts records after the leading comment lines, starting at 1.
    auto falha = [&](const QString& motivo) {
        return EArquivoDesfazer(QStringLiteral("Registro %1 inválido: %2.").arg(n).arg(motivo));
    };
    // Comments for the reader come only before the first record.
    qsizetype inicio = 0;
    // conteudo always ends with '\n', so indexOf finds a line break and the loop advances.
    while (inicio < conteudo.size() && conteudo.at(inicio) == '#')
        inicio = conteudo.indexOf('\n', inicio) + 1;
    const std::vector<std::vector<Campo>> registros = Registros(QString::fromUtf8(conteudo.mid(inicio)));
    for (const std::vector<Campo>& r : registros) {
        ++n;
        // A blank line is one unquoted empty field and is skipped.
        if (r.size() == 1 && r[0].Texto.isEmpty() && !r[0].Aspas)
            continue; // the empty record after the last line break
        const QString tipo = r[0].Texto;
        if (!formato) {
            // A version 1 file gets its own message before the general refusal below.
            if (tipo == QString::fromLatin1(Formato) && r.size() == 2 && r[1].Texto == QLatin1String("1"))
                throw EArquivoDesfazer(QStringLiteral("O arquivo foi gravado por uma versão anterior do Quorvat, que "
                                                      "não registrava a transação da atualização: sem ela não se "
                                                      "pode saber se os dados ainda são os que a atualização "
                                                      "gravou."));
            if (tipo != QString::fromLatin1(Formato) || r.size() != 2 || r[1].Texto != QString::number(Versao))
                throw EArquivoDesfazer(QStringLiteral("Não é um arquivo para desfazer desta versão do Quorvat."));
            formato = true;
            continue;
        }
        if (tipo == QLatin1String("banco") || tipo == QLatin1String("instalacao") ||
            tipo == QLatin1String("documento") || tipo == QLatin1String("empresa")) {
            // These four must be quoted text; a repeated record replaces the earlier value.
            if (r.size() != 2 || !r[1].Aspas)
                throw falha(tipo);
            QString& destino = tipo == QLatin1String("banco")        ? a.Banco
                               : tipo == QLatin1String("instalacao") ? a.Instalacao
                               : tipo == QLatin1String("documento")  ? a.Documento
                                                                     : a.Empresa;
            destino = r[1].Texto;
        } else if (tipo == QLatin1String("datahora")) {
            a.DataHora = QDateTime::fromString(r.size() == 2 ? r[1].Texto : QString(),
                                               QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            if (!a.DataHora.isValid())
                throw falha(tipo);
        } else if (tipo == QLatin1String("transacao")) {
            bool ok = false;
            // Must be unquoted and positive; ok stays false when the field count is wrong.
            a.Transacao = r.size() == 2 && !r[1].Aspas ? r[1].Texto.toLongLong(&ok) : 0;
            if (!ok || a.Transacao <= 0)
                throw falha(tipo);
        } else if (tipo == QLatin1String("produtos")) {
            bool ok = false;
            // Quoting is not checked here, only a non-negative integer.
            a.Produtos = r.size() == 2 ? r[1].Texto.toInt(&ok) : 0;
            if (!ok || a.Produtos < 0)
                throw falha(tipo);
        } else if (tipo == QLatin1String("semchave")) {
            if (r.size() < 2 || !r[1].Aspas)
                throw falha(tipo);
            if (!Alterada(r[1].Texto))
                throw falha(QStringLiteral("tabela \"%1\" não é alterada pela atualização").arg(r[1].Texto));
            // Not checked against earlier tables, so a repeated "semchave" record adds another
            // entry.
            a.Tabelas.push_back({r[1].Texto, {}, {}, {}, {}});
        } else if (tipo == QLatin1String("tabela")) {
            bool ok = false;
            const int k = r.size() > 2 ? r[2].Texto.toInt(&ok) : 0;
            // The size check ensures r[3 + k] exists: with k = 1 the record needs at least 5
            // fields.
            if (!ok || k < 1 || r.size() < static_cast<std::size_t>(k) + 4)
                throw falha(tipo);
            const int v = r[3 + k].Texto.toInt(&ok);
            // Total size must be exact: with k = 1 and v = 3, 8 fields.
            if (!ok || v < 1 || r.size() != static_cast<std::size_t>(k) + static_cast<std::size_t>(v) + 4)
                throw falha(tipo);
            TabelaDesfazer t{r[1].Texto, {}, {}, {}, {}};
            for (int i = 0; i < k; ++i)
                t.Chave.append(r[3 + i].Texto);
            for (int i = 0; i < v; ++i)
                t.Valores.append(r[4 + k + i].Texto);
            // Only what the update changes may be put back: a file naming
            // any other table or column is no file a run wrote.
            const TabelaAlterada* alterada = Alterada(t.Nome);
            if (!alterada)
                throw falha(QStringLiteral("tabela \"%1\" não é alterada pela atualização").arg(t.Nome));
            // Same columns in the same order as TabelasAlteradas, or the file is refused.
            if (t.Valores != alterada->Valores)
                throw falha(QStringLiteral("colunas de valores da tabela %1 diferentes das alteradas pela "
                                           "atualização (%2)")
                                .arg(t.Nome, alterada->Valores.join(QStringLiteral(", "))));
            // Only "tabela" records are checked against earlier entries; a name already given as
            // "semchave" is also refused.
            for (const TabelaDesfazer& outra : a.Tabelas)
                if (outra.Nome == t.Nome)
                    throw falha(QStringLiteral("tabela repetida"));
            a.Tabelas.push_back(t);
        } else if (tipo == QLatin1String("linha")) {
            if (r.size() < 2)
                throw falha(tipo);
            TabelaDesfazer* t = nullptr;
            // Only tables whose record came earlier in the file can take rows, so "linha" must
            // follow its "tabela".
            for (TabelaDesfazer& candidata : a.Tabelas)
                if (candidata.Nome == r[1].Texto && candidata.Coberta())
                    t = &candidata;
            if (!t)
                throw falha(QStringLiteral("linha de tabela não declarada"));
            const auto k = t->Chave.size();
            const auto v = t->Valores.size();
            // Name plus key plus both value sets: with one key and three values, 2 + 1 + 6 = 9
            // fields.
            if (r.size() != static_cast<std::size_t>(2 + k + 2 * v))
                throw falha(QStringLiteral("número de campos"));
            LinhaDesfazer l;
            for (qsizetype i = 0; i < k; ++i) {
                // Keys are written with Texto, so an unquoted key is no file a run wrote.
                if (!r[2 + i].Aspas)
                    throw falha(QStringLiteral("chave sem aspas"));
                l.Chave.append(r[2 + i].Texto);
            }
            // The first v values are the old ones and the next v the written ones.
            for (qsizetype i = 0; i < 2 * v; ++i) {
                const Campo& c = r[2 + k + i];
                if (!Numero(c))
                    throw falha(QStringLiteral("valor não numérico"));
                (i < v ? l.Antes : l.Depois).append(ValorLido(c));
            }
            t->Linhas.push_back(l);
        } else {
            throw falha(QStringLiteral("tipo desconhecido \"%1\"").arg(tipo));
        }
    }
    // Only banco, datahora and transacao are required here; instalacao, documento and empresa may
    // be missing.
    if (!formato || a.Banco.isEmpty() || !a.DataHora.isValid() || a.Transacao <= 0)
        throw EArquivoDesfazer(QStringLiteral("O arquivo não tem o cabeçalho completo."));
    return a;
}

QString NomeArquivoDesfazer(const QString& documento, const QDateTime& momento)
{
    QString digitos;
    // Keeps only digits, so "12.345/6" gives "123456".
    for (const QChar c : documento)
        if (c.isDigit())
            digitos += c;
    // The time has one-second resolution, so two calls in the same second with the same document
    // give the same name.
    return QStringLiteral("Desfazer-%1-%2.csv").arg(digitos, momento.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void GravarArquivoDuravel(const QString& caminho, const QByteArray& bytes)
{
    // The old values of a shop's tax data are for its user alone.
    CriarPastaPrivada(QFileInfo(caminho).absolutePath());
    // Mode 0600 for a newly created file: readable and writable by its owner alone.
    GravarArquivo(caminho, bytes, TOpcoesGravacao{.ModoNovo = 0600, .Copia = {}});
}

QStringList ChavePrimaria(db::TConexao& conexao, const QString& tabela)
{
    db::TConsulta consulta(conexao);
    // Columns come in key position order; TRIM drops the padding of the fixed-width system names.
    consulta.DefinirSQL(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) AS CAMPO FROM RDB$RELATION_CONSTRAINTS C "
                                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                       "WHERE C.RDB$RELATION_NAME = :TABELA AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                       "ORDER BY S.RDB$FIELD_POSITION"));
    consulta.ParamTexto(QStringLiteral("TABELA"), tabela);
    QStringList chave;
    // An empty list when the table has no primary key or its name does not match exactly as
    // stored.
    for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
        chave.append(consulta.CampoTexto(QStringLiteral("CAMPO")));
    return chave;
}

} // namespace quorvat
