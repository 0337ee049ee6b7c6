/*
 * Writes and reads the undo file. SerializarDesfazer turns an ArquivoDesfazer into CSV text:
 * comment lines, a format record, header records, and for each table either a "semchave" record or
 * a "tabela" declaration followed by its "linha" records, closed by a SHA-256 line over every byte
 * before it. LerDesfazer checks that sum on bytes in memory and then parses them. TLeitorDesfazer
 * does the same on an open file: it finds the sum from the end, then parses and sums in a single
 * pass, and Linhas reads again to hand rows over without keeping them. TRegistros splits bytes
 * into fields, and TInterpretador checks each record against TabelasAlteradas. The last helpers
 * name and write the file and read primary keys from the database's RDB$ system tables.
 */
#include "atualizacao/desfazer/desfazer.h"

#include "db/consulta.h"
#include "atualizacao/desfazer/saidacsv.h"
#include "platform/gravacao.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>

#include <openssl/evp.h>

namespace quorvat {

namespace {

// Type name of the first record; with Versao it makes the record "quorvat-desfazer,2" that
// TInterpretador requires before any other.
const QByteArray Formato = "quorvat-desfazer";
// 2: the run's transaction number. A file of version 1 lacks it, and without
// it nothing tells whether the data is still what that run wrote.
constexpr int Versao = 2;

// OpenSSL's SHA-256 runs several times faster than Qt's own on the
// megabytes a large run writes.
QByteArray Sha256Hex(const QByteArray& bytes)
{
    // EVP_MAX_MD_SIZE fits any digest; for SHA-256 tamanho comes back as 32, so toHex yields the
    // 64 hex digits the checksum line carries.
    unsigned char soma[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (!EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), soma, &tamanho, EVP_sha256(), nullptr))
        throw Erro(QStringLiteral("Não foi possível calcular a soma SHA-256 do arquivo de desfazer."));
    return QByteArray(reinterpret_cast<const char*>(soma), static_cast<qsizetype>(tamanho)).toHex();
}

// One CSV field as read: its text and whether it was quoted.
struct Campo {
    QString Texto;
    // An empty unquoted field stands for NULL; Aspas is what tells it apart from an empty quoted
    // field ("").
    bool Aspas = false;
};

// Hands over at most n bytes of the text; 0 at its end.
using LerBytes = std::function<qint64(char*, qint64)>;

// Splits the text into records of fields, one record at a time. A quoted
// field may hold commas, quotes ("" for one) and line breaks. The fields are
// split on their bytes: ',', '"' and '\n' never occur inside a UTF-8
// sequence, so each field decodes as it would within the whole text.
class TRegistros {
public:
    // Bytes are pulled through ler in blocks of TamanhoBloco, so a file is never held whole in
    // memory here.
    explicit TRegistros(LerBytes ler) : Ler(std::move(ler)) { }

    // Skips the comment lines ("#…") that may come before the first record.
    void PularComentarios()
    {
        // Only a line that starts with '#' is skipped, up to and including its '\n'; a comment
        // with no final newline ends at the end of the text.
        while (Espiar() == '#') {
            int c = 0;
            do
                c = Byte();
            while (c >= 0 && c != '\n');
        }
    }

    // The next record; false at the end of the text.
    bool Proximo(std::vector<Campo>& registro)
    {
        // inicioCampo is true only at the first byte of a field, so a '"' opens a quoted field
        // only there; anywhere else it is an ordinary byte.
        registro.clear();
        QByteArray campo;
        bool aspas = false;
        bool inicioCampo = true;
        for (;;) {
            const int c = Byte();
            if (c < 0) {
                // Running out of text in the middle of a record is an error: "a,b" with no final
                // '\n' has already pushed "a" and raises, while a text that ends right after a
                // '\n' ends cleanly.
                if (!inicioCampo || !registro.empty())
                    throw EArquivoDesfazer(QStringLiteral("a última linha não termina"));
                return false;
            }
            if (inicioCampo && c == '"') {
                aspas = true;
                inicioCampo = false;
                for (;;) {
                    const int q = Byte();
                    if (q < 0)
                        throw EArquivoDesfazer(QStringLiteral("aspas sem fechamento"));
                    if (q == '"') {
                        // Inside quotes a doubled quote is one literal quote: "a""b" reads as a"b.
                        if (Espiar() == '"') {
                            campo += '"';
                            Byte();
                            continue;
                        }
                        break;
                    }
                    campo += static_cast<char>(q);
                }
                const int proximo = Espiar();
                // Once the closing quote is consumed, only ',', '\n' or the end of the text may
                // follow; the end case still raises on the next Byte, because inicioCampo is
                // false.
                if (proximo >= 0 && proximo != ',' && proximo != '\n')
                    throw EArquivoDesfazer(QStringLiteral("texto depois das aspas de um campo"));
                continue;
            }
            inicioCampo = false;
            // ',' closes a field, and '\n' closes both the field and the record. So "x,\n" gives
            // two fields, the second empty and unquoted (NULL), and a blank line gives one empty
            // unquoted field, which Registro skips.
            if (c == ',' || c == '\n') {
                registro.push_back(Fechar(campo, aspas));
                campo.clear();
                aspas = false;
                inicioCampo = true;
                if (c == '\n')
                    return true;
            } else {
                campo += static_cast<char>(c);
            }
        }
    }

private:
    // Keeps NULL distinct from an empty string: a quoted empty field gets a non-null empty
    // QString, while an unquoted empty one leaves Texto a null QString.
    static Campo Fechar(const QByteArray& bytes, bool aspas)
    {
        Campo campo;
        campo.Aspas = aspas;
        if (aspas)
            campo.Texto = bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes); // quoted is never NULL
        else if (!bytes.isEmpty())
            campo.Texto = QString::fromUtf8(bytes);
        return campo;
    }

    // Refills when the block is used up; -1 means end of text. The cast to unsigned char keeps
    // UTF-8 bytes of 0x80 and above from turning negative and being mistaken for the end.
    int Espiar()
    {
        if (Posicao >= Tamanho && !Encher())
            return -1;
        return static_cast<unsigned char>(Bloco[Posicao]);
    }

    int Byte()
    {
        const int c = Espiar();
        if (c >= 0)
            ++Posicao;
        return c;
    }

    // Tamanho is what ler really delivered, which may be less than a block; 0 means nothing is
    // left.
    bool Encher()
    {
        Bloco.resize(TamanhoBloco);
        Tamanho = Ler(Bloco.data(), TamanhoBloco);
        Posicao = 0;
        return Tamanho > 0;
    }

    // 256 KiB per refill.
    static constexpr qint64 TamanhoBloco = qint64{256} * 1024;
    LerBytes Ler;
    QByteArray Bloco;
    qint64 Tamanho = 0;
    qint64 Posicao = 0;
};

// A number as the file keeps it, read back for checking.
bool Numero(const Campo& campo)
{
    // Quoted fields are never numbers, so a value written as text fails the check.
    if (campo.Aspas)
        return false;
    if (campo.Texto.isEmpty())
        return true; // NULL
    bool ok = false;
    campo.Texto.toDouble(&ok);
    return ok;
}

// Turns an empty field into a null QString, so a NULL value reads back as null.
QString ValorLido(const Campo& campo) { return campo.Texto.isEmpty() ? QString() : campo.Texto; }

const TabelaAlterada* Alterada(const QString& nome)
{
    // Returns a pointer into the static list, which stays valid for the whole program.
    for (const TabelaAlterada& t : TabelasAlteradas())
        if (t.Nome == nome)
            return &t;
    return nullptr;
}

} // namespace

const std::vector<TabelaAlterada>& TabelasAlteradas()
{
    // These are the only tables and value columns the reader accepts; a "tabela" record must list
    // exactly these columns, in this order.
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
    // Output order: comments, format record, header, then per table its declaration followed by
    // its rows. The checksum line is appended last, over all of it.
    TSaidaCsv s;
    s.Comentario("# Quorvat: valores anteriores e posteriores à atualização de alíquotas, para desfazê-la com "
                 "quorvat-desfazer.\n");
    s.Comentario("# Linhas \"linha\": tabela, chave, valores anteriores, valores gravados (vazio = nulo).\n");
    s.Nome(Formato.constData()).Inteiro(Versao).Fim();
    s.Nome("banco").Texto(arquivo.Banco).Fim();
    s.Nome("instalacao").Texto(arquivo.Instalacao).Fim();
    s.Nome("documento").Texto(arquivo.Documento).Fim();
    s.Nome("empresa").Texto(arquivo.Empresa).Fim();
    // The same millisecond pattern is parsed back in Registro, so the two must stay identical.
    s.Nome("datahora").Bruto(arquivo.DataHora.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))).Fim();
    s.Nome("transacao").Inteiro(arquivo.Transacao).Fim();
    s.Nome("produtos").Inteiro(arquivo.Produtos).Fim();
    for (const TabelaDesfazer& tabela : arquivo.Tabelas) {
        // A table without a primary key is still recorded as changed, but no rows follow it.
        if (!tabela.Coberta()) {
            s.Nome("semchave")
                .Texto(tabela.Nome)
                .Texto(QStringLiteral("A tabela não tem chave primária: suas alterações não podem ser desfeitas por "
                                      "este arquivo."))
                .Fim();
            continue;
        }
        // Declaration: name, key column count, key names, value column count, value names. The
        // reader relies on these counts, expecting 4 + k + v fields.
        s.Nome("tabela").Texto(tabela.Nome).Inteiro(tabela.Chave.size());
        for (const QString& c : tabela.Chave)
            s.Texto(c);
        s.Inteiro(tabela.Valores.size());
        for (const QString& c : tabela.Valores)
            s.Texto(c);
        s.Fim();
        // Keys go out with Texto and values with Bruto; the reader requires quoted keys and values
        // that are unquoted numbers or empty.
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
        // LinhasGravadas holds "linha" records already serialised elsewhere, appended byte for
        // byte after the ones built from Linhas.
        s.Bytes() += tabela.LinhasGravadas;
    }
    QByteArray& bytes = s.Bytes();
    // The sum covers everything up to and including the last record's '\n', which is exactly what
    // the readers cut off before the "\nsha256," mark.
    bytes += "sha256," + Sha256Hex(bytes) + '\n';
    return bytes;
}

namespace {

// Reads the records of a file's text (the checksum line left out) into its
// header and tables, handing each row over as it comes. The errors are the
// ones a reading of the whole text gives: a record that does not split
// before any record that does not read, the first of those before the rest.
class TInterpretador {
public:
    using AoLer = std::function<void(std::size_t, const LinhaDesfazer&)>;

    // aoFim runs once the reading stopped, before a failure is raised: it
    // may raise its own first.
    void Ler(const LerBytes& ler, const AoLer& linha, const std::function<void()>& aoFim = {})
    {
        // Kept for Registro, which hands each "linha" over as it is parsed.
        Linha = linha;
        TRegistros registros(ler);
        // Splitting errors and record errors are kept apart. After the first record error, later
        // records are still split but not interpreted, so a splitting error anywhere outranks it.
        std::optional<EArquivoDesfazer> divisao;
        std::optional<EArquivoDesfazer> registro;
        try {
            registros.PularComentarios();
            std::vector<Campo> r;
            while (registros.Proximo(r)) {
                // n counts records, blank ones included but leading comments not, so messages give
                // a 1-based record number.
                ++n;
                if (registro)
                    continue;
                try {
                    Registro(r);
                } catch (const EArquivoDesfazer& e) {
                    registro = e;
                }
            }
        } catch (const EArquivoDesfazer& e) {
            divisao = e;
        }
        // Runs before anything is raised; TLeitorDesfazer uses it to finish the checksum, so a
        // mismatched sum is reported ahead of any parse error.
        if (aoFim)
            aoFim();
        if (divisao)
            throw *divisao;
        if (registro)
            throw *registro;
        // Checked only after the whole text is read, because the header records may come in any
        // order after the format record.
        if (!formato || a.Banco.isEmpty() || !a.DataHora.isValid() || a.Transacao <= 0)
            throw EArquivoDesfazer(QStringLiteral("O arquivo não tem o cabeçalho completo."));
    }

    // The file as read; its tables hold rows only if the callback stores them.
    ArquivoDesfazer a;

private:
    EArquivoDesfazer falha(const QString& motivo) const
    {
        return EArquivoDesfazer(QStringLiteral("Registro %1 inválido: %2.").arg(n).arg(motivo));
    }

    void Registro(const std::vector<Campo>& r)
    {
        // A blank line is one empty unquoted field.
        if (r.size() == 1 && r[0].Texto.isEmpty() && !r[0].Aspas)
            return; // an empty line
        const QString tipo = r[0].Texto;
        if (!formato) {
            // A version 1 file gets its own message, since it lacks the transaction number needed
            // to tell whether the data is still what the run wrote.
            if (tipo == QString::fromLatin1(Formato) && r.size() == 2 && r[1].Texto == QLatin1String("1"))
                throw EArquivoDesfazer(QStringLiteral("O arquivo foi gravado por uma versão anterior do Quorvat, que "
                                                      "não registrava a transação da atualização: sem ela não se "
                                                      "pode saber se os dados ainda são os que a atualização "
                                                      "gravou."));
            if (tipo != QString::fromLatin1(Formato) || r.size() != 2 || r[1].Texto != QString::number(Versao))
                throw EArquivoDesfazer(QStringLiteral("Não é um arquivo para desfazer desta versão do Quorvat."));
            formato = true;
            return;
        }
        if (tipo == QLatin1String("banco") || tipo == QLatin1String("instalacao") ||
            tipo == QLatin1String("documento") || tipo == QLatin1String("empresa")) {
            // Text header fields must be a single quoted value.
            if (r.size() != 2 || !r[1].Aspas)
                throw falha(tipo);
            QString& destino = tipo == QLatin1String("banco")        ? a.Banco
                               : tipo == QLatin1String("instalacao") ? a.Instalacao
                               : tipo == QLatin1String("documento")  ? a.Documento
                                                                     : a.Empresa;
            destino = r[1].Texto;
        } else if (tipo == QLatin1String("datahora")) {
            // A record with the wrong field count parses an empty string, which is invalid and so
            // fails.
            a.DataHora = QDateTime::fromString(r.size() == 2 ? r[1].Texto : QString(),
                                               QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            if (!a.DataHora.isValid())
                throw falha(tipo);
        } else if (tipo == QLatin1String("transacao")) {
            bool ok = false;
            // The transaction must be an unquoted positive integer; a quoted or missing one leaves
            // ok false.
            a.Transacao = r.size() == 2 && !r[1].Aspas ? r[1].Texto.toLongLong(&ok) : 0;
            if (!ok || a.Transacao <= 0)
                throw falha(tipo);
        } else if (tipo == QLatin1String("produtos")) {
            bool ok = false;
            // Produtos must be a non-negative integer.
            a.Produtos = r.size() == 2 ? r[1].Texto.toInt(&ok) : 0;
            if (!ok || a.Produtos < 0)
                throw falha(tipo);
        } else if (tipo == QLatin1String("semchave")) {
            // Fields after the name, such as the explanatory text, are ignored. The entry gets no
            // key or value columns, so "linha" records never attach to it.
            if (r.size() < 2 || !r[1].Aspas)
                throw falha(tipo);
            if (!Alterada(r[1].Texto))
                throw falha(QStringLiteral("tabela \"%1\" não é alterada pela atualização").arg(r[1].Texto));
            a.Tabelas.push_back({r[1].Texto, {}, {}, {}, {}});
        } else if (tipo == QLatin1String("tabela")) {
            bool ok = false;
            // Example: tabela,"PRODUTOS",1,"ID",3,"ALIQUOTAPRO","REDUCAOPRO","CARGATRIBPRO" gives
            // k=1, reads v from r[4] as 3, and needs 1+3+4 = 8 fields. The first size check makes
            // sure r[3+k] exists.
            const int k = r.size() > 2 ? r[2].Texto.toInt(&ok) : 0;
            if (!ok || k < 1 || r.size() < static_cast<std::size_t>(k) + 4)
                throw falha(tipo);
            const int v = r[3 + k].Texto.toInt(&ok);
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
            if (t.Valores != alterada->Valores)
                throw falha(QStringLiteral("colunas de valores da tabela %1 diferentes das alteradas pela "
                                           "atualização (%2)")
                                .arg(t.Nome, alterada->Valores.join(QStringLiteral(", "))));
            // A repeat is rejected against every earlier entry, including "semchave" ones of the
            // same name.
            for (const TabelaDesfazer& outra : a.Tabelas)
                if (outra.Nome == t.Nome)
                    throw falha(QStringLiteral("tabela repetida"));
            a.Tabelas.push_back(t);
        } else if (tipo == QLatin1String("linha")) {
            if (r.size() < 2)
                throw falha(tipo);
            // Duplicates are refused above, so at most one table matches here.
            TabelaDesfazer* t = nullptr;
            for (TabelaDesfazer& candidata : a.Tabelas)
                if (candidata.Nome == r[1].Texto && candidata.Coberta())
                    t = &candidata;
            if (!t)
                throw falha(QStringLiteral("linha de tabela não declarada"));
            const auto k = t->Chave.size();
            const auto v = t->Valores.size();
            // With k=1 and v=3, a row has 2+1+6 = 9 fields: type, table, key, 3 previous values
            // and 3 written values.
            if (r.size() != static_cast<std::size_t>(2 + k + 2 * v))
                throw falha(QStringLiteral("número de campos"));
            LinhaDesfazer l;
            for (qsizetype i = 0; i < k; ++i) {
                if (!r[2 + i].Aspas)
                    throw falha(QStringLiteral("chave sem aspas"));
                l.Chave.append(r[2 + i].Texto);
            }
            // The first v values are the previous ones and the next v are the written ones.
            for (qsizetype i = 0; i < 2 * v; ++i) {
                const Campo& c = r[2 + k + i];
                if (!Numero(c))
                    throw falha(QStringLiteral("valor não numérico"));
                (i < v ? l.Antes : l.Depois).append(ValorLido(c));
            }
            // The table's index comes from its position in a.Tabelas; the callbacks shown add rows
            // only to Linhas, never to a.Tabelas, so the index stays valid.
            Linha(static_cast<std::size_t>(t - a.Tabelas.data()), l);
        } else {
            throw falha(QStringLiteral("tipo desconhecido \"%1\"").arg(tipo));
        }
    }

    AoLer Linha;
    bool formato = false;
    int n = 0;
};

// The checksum record's place: the last "\nsha256," of the bytes.
const QByteArray MarcaSoma = "\nsha256,";

EArquivoDesfazer SemSoma()
{
    return EArquivoDesfazer(QStringLiteral("O arquivo não termina com a soma SHA-256: está incompleto ou não é um "
                                           "arquivo para desfazer."));
}

EArquivoDesfazer SomaNaoConfere()
{
    return EArquivoDesfazer(
        QStringLiteral("A soma SHA-256 do arquivo não confere: ele foi alterado ou está danificado."));
}

} // namespace

// The sum is checked before any parsing. For "...\nsha256,<hex>\n", conteudo ends at the '\n' that
// starts the mark, and soma starts 8 bytes later (the mark's length) with the final newline
// trimmed off.
ArquivoDesfazer LerDesfazer(const QByteArray& bytes)
{
    const qsizetype inicioSoma = bytes.lastIndexOf(MarcaSoma);
    // The file must end with '\n', as the checksum line is written with one.
    if (inicioSoma < 0 || !bytes.endsWith('\n'))
        throw SemSoma();
    const QByteArray conteudo = bytes.left(inicioSoma + 1);
    const QByteArray soma = bytes.mid(inicioSoma + 8).trimmed();
    if (Sha256Hex(conteudo) != soma)
        throw SomaNaoConfere();
    qsizetype lidos = 0;
    TInterpretador leitura;
    leitura.Ler(
        [&](char* destino, qint64 n) {
            // Hands conteudo out in pieces and returns 0 once lidos reaches its size, which is how
            // TRegistros detects the end.
            const qint64 parte = std::min<qint64>(n, conteudo.size() - lidos);
            std::memcpy(destino, conteudo.constData() + lidos, static_cast<std::size_t>(parte));
            lidos += parte;
            return parte;
        },
        [&](std::size_t tabela, const LinhaDesfazer& l) { leitura.a.Tabelas[tabela].Linhas.push_back(l); });
    return std::move(leitura.a);
}

namespace {

// SHA-256 over bytes handed over in parts.
class TSoma {
public:
    // The context is freed by Liberar through the unique_ptr, even when initialisation fails.
    TSoma() : Contexto(EVP_MD_CTX_new())
    {
        if (!Contexto || !EVP_DigestInit_ex(Contexto.get(), EVP_sha256(), nullptr))
            throw Erro(QStringLiteral("Não foi possível calcular a soma SHA-256 do arquivo de desfazer."));
    }
    void Somar(const char* bytes, qint64 n)
    {
        if (!EVP_DigestUpdate(Contexto.get(), bytes, static_cast<std::size_t>(n)))
            throw Erro(QStringLiteral("Não foi possível calcular a soma SHA-256 do arquivo de desfazer."));
    }
    // Finalises the digest, so it is meant to be called once, after every Somar.
    QByteArray Hex()
    {
        unsigned char soma[EVP_MAX_MD_SIZE];
        unsigned int tamanho = 0;
        if (!EVP_DigestFinal_ex(Contexto.get(), soma, &tamanho))
            throw Erro(QStringLiteral("Não foi possível calcular a soma SHA-256 do arquivo de desfazer."));
        return QByteArray(reinterpret_cast<const char*>(soma), static_cast<qsizetype>(tamanho)).toHex();
    }

private:
    struct Liberar {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Liberar> Contexto;
};

} // namespace

// The file stays open from the constructor until destruction, so Linhas can read it again.
struct TLeitorDesfazer::Impl {
    QFile Arquivo;
    ArquivoDesfazer Cabecalho;
    qint64 Conteudo = 0; // bytes before the checksum record
    QByteArray Soma;     // as the checksum record has it

    EArquivo FalhaLeitura() const
    {
        return EArquivo(
            QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(Arquivo.fileName(), Arquivo.errorString()));
    }

    // A short read counts as a read failure, since the offsets come from the file's own size.
    QByteArray LerEm(qint64 posicao, qint64 n)
    {
        if (!Arquivo.seek(posicao))
            throw FalhaLeitura();
        QByteArray bytes = Arquivo.read(n);
        if (bytes.size() != n)
            throw FalhaLeitura();
        return bytes;
    }

    // Finds the checksum record from the end of the file.
    void LerSoma()
    {
        const qint64 tamanho = Arquivo.size();
        // The last byte must be '\n', as LerDesfazer's endsWith requires.
        if (tamanho == 0 || LerEm(tamanho - 1, 1) != "\n")
            throw SemSoma();
        constexpr qint64 Bloco = qint64{64} * 1024;
        qint64 fim = tamanho;
        qint64 inicioSoma = -1;
        // Scans backwards in 64 KiB blocks and stops at the first block, counting from the end,
        // that holds the mark. Within that block lastIndexOf gives the last occurrence.
        while (fim > 0 && inicioSoma < 0) {
            const qint64 inicio = std::max<qint64>(0, fim - Bloco);
            // The mark may straddle two blocks: each reaches into the next.
            const qint64 n = std::min<qint64>(fim + MarcaSoma.size() - 1, tamanho) - inicio;
            const qsizetype achado = LerEm(inicio, n).lastIndexOf(MarcaSoma);
            if (achado >= 0)
                inicioSoma = inicio + achado;
            fim = inicio;
        }
        if (inicioSoma < 0)
            throw SemSoma();
        // A checksum is 64 digits; a longer tail does not match any.
        const qint64 cauda = tamanho - inicioSoma - MarcaSoma.size();
        // A tail over 1 MiB is treated as a mismatch rather than read into memory.
        if (cauda > qint64{1024} * 1024)
            throw SomaNaoConfere();
        // Conteudo includes the '\n' that begins the mark, matching what the writer summed.
        Conteudo = inicioSoma + 1;
        Soma = LerEm(inicioSoma + MarcaSoma.size(), cauda).trimmed();
    }

    // Reads the text before the checksum record once through, summing it;
    // raises when the sum is not the file's.
    void Ler(const TInterpretador::AoLer& linha, ArquivoDesfazer& destino)
    {
        // Rewinds, because LerSoma or an earlier pass left the position elsewhere.
        if (!Arquivo.seek(0))
            throw FalhaLeitura();
        TSoma soma;
        qint64 lidos = 0;
        auto ler = [&](char* bytes, qint64 n) -> qint64 {
            // Reads are capped at Conteudo, so the checksum line itself is neither parsed nor
            // summed.
            const qint64 parte = Arquivo.read(bytes, std::min(n, Conteudo - lidos));
            if (parte < 0)
                throw FalhaLeitura();
            soma.Somar(bytes, parte);
            lidos += parte;
            return parte;
        };
        TInterpretador leitura;
        leitura.Ler(ler, linha, [&] {
            // What the reading left unread still counts in the sum.
            QByteArray resto(qsizetype{256} * 1024, Qt::Uninitialized);
            // Draining what a failed parse left unread lets the sum be checked over all of
            // Conteudo before the parse error is raised.
            while (ler(resto.data(), resto.size()) > 0) { }
            if (lidos != Conteudo || soma.Hex() != Soma)
                throw SomaNaoConfere();
        });
        // Taken only when Ler returned without raising.
        destino = std::move(leitura.a);
    }
};

// Checks the whole file up front: it locates the sum, then reads once with a callback that drops
// rows, so only the header and table declarations are kept.
TLeitorDesfazer::TLeitorDesfazer(const QString& caminho) : d(std::make_unique<Impl>())
{
    d->Arquivo.setFileName(caminho);
    if (!d->Arquivo.open(QIODevice::ReadOnly))
        throw d->FalhaLeitura();
    d->LerSoma();
    d->Ler([](std::size_t, const LinhaDesfazer&) {}, d->Cabecalho);
}

TLeitorDesfazer::~TLeitorDesfazer() = default;

const ArquivoDesfazer& TLeitorDesfazer::Arquivo() const { return d->Cabecalho; }

// Reads the file again, handing each row to the caller. The header read this time is thrown away,
// and any undo-file error now means the file changed after the constructor checked it.
void TLeitorDesfazer::Linhas(const std::function<void(std::size_t, const LinhaDesfazer&)>& linha)
{
    ArquivoDesfazer relido;
    try {
        d->Ler(linha, relido);
    } catch (const EArquivoDesfazer& e) {
        throw EArquivoDesfazer(QStringLiteral("O arquivo mudou depois de conferido: %1").arg(e.Mensagem()));
    }
}

QString NomeArquivoDesfazer(const QString& documento, const QDateTime& momento)
{
    // Only the digits of the document are kept: "12.345.678/0001-90" gives "12345678000190" in the
    // name, followed by the moment as yyyyMMdd-HHmmss.
    QString digitos;
    for (const QChar c : documento)
        if (c.isDigit())
            digitos += c;
    return QStringLiteral("Desfazer-%1-%2.csv").arg(digitos, momento.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void GravarArquivoDuravel(const QString& caminho, const QByteArray& bytes)
{
    // The old values of a shop's tax data are for its user alone.
    CriarPastaPrivada(QFileInfo(caminho).absolutePath());
    // A new file gets mode 0600, read and write for its owner only.
    GravarArquivo(caminho, bytes, TOpcoesGravacao{.ModoNovo = 0600, .Copia = {}});
}

QStringList ChavePrimaria(db::TConexao& conexao, const QString& tabela)
{
    db::TConsulta consulta(conexao);
    // Lists the key columns in key position order. TRIM removes the padding of the system tables'
    // fixed-width name columns. A table with no primary key gives an empty list.
    consulta.DefinirSQL(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) AS CAMPO FROM RDB$RELATION_CONSTRAINTS C "
                                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                       "WHERE C.RDB$RELATION_NAME = :TABELA AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                       "ORDER BY S.RDB$FIELD_POSITION"));
    consulta.ParamTexto(QStringLiteral("TABELA"), tabela);
    QStringList chave;
    for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
        chave.append(consulta.CampoTexto(QStringLiteral("CAMPO")));
    return chave;
}

std::vector<QStringList> ChavesPrimarias(db::TConexao& conexao, const QStringList& tabelas)
{
    // One result per input position, empty where the table has no primary key; a name given twice
    // gets its columns in both slots.
    std::vector<QStringList> chaves(static_cast<std::size_t>(tabelas.size()));
    // Returns early because an empty IN () is not valid SQL.
    if (tabelas.isEmpty())
        return chaves;
    QStringList nomes;
    // One named parameter per table: {"PRODUTOS","SUBGRUPOS"} becomes "IN (:T0, :T1)", bound by
    // name just below.
    for (qsizetype i = 0; i < tabelas.size(); ++i)
        nomes.append(QStringLiteral(":T%1").arg(i));
    db::TConsulta consulta(conexao);
    consulta.DefinirSQL(QStringLiteral("SELECT TRIM(C.RDB$RELATION_NAME) AS TABELA, TRIM(S.RDB$FIELD_NAME) AS CAMPO "
                                       "FROM RDB$RELATION_CONSTRAINTS C "
                                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                       "WHERE C.RDB$RELATION_NAME IN (%1) AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                       "ORDER BY C.RDB$RELATION_NAME, S.RDB$FIELD_POSITION")
                            .arg(nomes.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < tabelas.size(); ++i)
        consulta.ParamTexto(QStringLiteral("T%1").arg(i), tabelas[i]);
    // Ordering by table and then field position keeps each list in key order as the rows are
    // appended.
    for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo()) {
        const QString tabela = consulta.CampoTexto(QStringLiteral("TABELA"));
        for (qsizetype i = 0; i < tabelas.size(); ++i)
            if (tabelas[i] == tabela)
                chaves[static_cast<std::size_t>(i)].append(consulta.CampoTexto(QStringLiteral("CAMPO")));
    }
    return chaves;
}

} // namespace quorvat
