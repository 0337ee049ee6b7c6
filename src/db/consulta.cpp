/*
 * Runs TConsulta on the Firebird OO interfaces of its connection. Preparar turns :NAME parameters
 * into positional ones, prepares once per SQL and builds output metadata coerced for reading; each
 * Abrir or Executar then builds an input message from the stored parameters. Rows are fetched one
 * at a time into one flat vector, row after row, so moving back to the first row reads from memory
 * and Linhas can hand the whole vector to a TLinhasLidas. Each query enters itself in the
 * connection's Consultas set, so the connection can release or forget it. The affected-row count
 * is asked of the server lazily, through EstadoAfetadas.
 */
#include "db/consulta.h"

#include "db/interno.h"
#include "db/mensagem.h"
#include "db/parametros.h"
#include "platform/codepage.h"

#include <QHash>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <ibase.h>

namespace quorvat::db {

using interno::TStatus;

using interno::CharsetAnsi;
using interno::EscaladoParaTexto;
using interno::MsPorDia;
using interno::Potencia10;
using interno::TColuna;
using interno::TParam;

// State of one query: the prepared statement and its metadata last until DefinirSQL or Liberar,
// while the cursor and the fetched rows belong to the current opening only.
struct TConsulta::Impl {
    TConexao* Conexao = nullptr;
    QString Sql;
    // Set for a PSQL block: its text goes as it is, with these names.
    std::optional<QStringList> NomesBloco;
    // Positional text plus the parameter names in the order of their "?" marks; MontarEntrada
    // finds each position's value in Params by this list.
    TSqlPosicional Traduzido;
    Firebird::IStatement* Comando = nullptr;
    Firebird::IMessageMetadata* MetaEntrada = nullptr;
    Firebird::IMessageMetadata* MetaSaida = nullptr; // coerced for reading
    // Colunas is in select-list order; IndiceColuna maps each upper-cased alias to the first
    // column of that name, so a duplicate alias reads the leftmost column.
    std::vector<TColuna> Colunas;
    QHash<QString, int> IndiceColuna;
    bool TemCursor = false;
    QHash<QString, TParam> Params;

    Firebird::IResultSet* Cursor = nullptr;
    std::unique_ptr<TStatus> StatusBusca; // reused for every row: one status object per fetch is measurable
    // Held as 64-bit words so the message buffer is 8-byte aligned; its size is the message length
    // / 8 + 2 words.
    std::vector<std::int64_t> BufferSaida;
    std::vector<TValor> Valores; // every fetched row, column after column
    // Rows held in Valores, which always has NumLinhas * Colunas.size() values.
    size_t NumLinhas = 0;
    bool Aberta = false;
    // True once fetchNext gave anything but a row, or when no cursor is open; BuscarLinha then
    // returns at once without calling the server.
    bool CursorEsgotado = true;
    // 0-based index of the current row among the fetched ones; it is meaningful only while Eof is
    // false.
    qsizetype Atual = 0;
    bool Eof = true;
    int Afetadas = 0;
    // The count of the last Executar is asked of the server only when
    // someone reads it: across a network each question is a round trip.
    enum class EstadoAfetadas { Conhecidas, APerguntar, Perdidas } EstadoAfetadas = EstadoAfetadas::Conhecidas;

    // Conexao is null once the connection was destroyed before the query (EsquecerConexao), and
    // every server call goes through here.
    TConexao::Impl& C()
    {
        if (!Conexao)
            throw EBancoDados(QStringLiteral("A consulta não tem mais conexão."));
        return *Conexao->d;
    }

    void Preparar();
    Firebird::IMessageMetadata* MontarEntrada(std::vector<std::int64_t>& buffer);
    void LerColunas();
    bool BuscarLinha();
    QString LerBlob(ISC_QUAD id, unsigned charset);
    const TValor& Valor(const QString& nome) const;
    void FecharCursor() noexcept;
    void Liberar() noexcept;
};

// Connects on every call, so a closed connection opens again, but prepares only when no statement
// is kept from the same SQL. The preparation uses dialect 3 on the connection's transaction. Its
// duration feeds the connection's MenorPreparo, which IdaEVolta reports.
void TConsulta::Impl::Preparar()
{
    TConexao::Impl& c = C();
    c.Conectar();
    if (Comando)
        return;
    // A block's text goes unchanged with the names given to DefinirBloco; any other SQL is
    // rewritten by TraduzirParametros.
    Traduzido = NomesBloco ? TSqlPosicional{Sql, *NomesBloco} : TraduzirParametros(Sql);
    const QByteArray texto = c.TextoSql(Traduzido.Texto);
    TStatus st(*c.Cliente);
    const auto inicio = std::chrono::steady_clock::now();
    Comando = c.Anexo->prepare(&st, c.Transacao, static_cast<unsigned>(texto.size()), texto.constData(), 3,
                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.Verificar();
    const auto preparo =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio);
    // Only the shortest time is kept: a preparation of 900 µs followed by one of 400 µs leaves 400
    // µs.
    if (!c.MenorPreparo || preparo < *c.MenorPreparo)
        c.MenorPreparo = preparo;
    // From here on a failure frees the statement, so the next call prepares again instead of
    // reusing one that was never fully described.
    try {
        TemCursor = (Comando->getFlags(&st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
        MetaEntrada = Comando->getInputMetadata(&st);
        st.Verificar();
        // The count of names found in the text must equal the server's count of inputs, or
        // positions would bind to the wrong values.
        if (MetaEntrada->getCount(&st) != static_cast<unsigned>(Traduzido.Nomes.size()))
            throw EBancoDados(QStringLiteral("O comando tem %1 parâmetros, mas o servidor descreveu %2.")
                                  .arg(Traduzido.Nomes.size())
                                  .arg(MetaEntrada->getCount(&st)));
        LerColunas();
    } catch (...) {
        Liberar();
        throw;
    }
}

void TConsulta::Impl::LerColunas()
{
    TConexao::Impl& c = C();
    TStatus st(*c.Cliente);
    Firebird::IMessageMetadata* descrita = Comando->getOutputMetadata(&st);
    st.Verificar();
    const unsigned n = descrita->getCount(&st);
    Firebird::IMetadataBuilder* b = descrita->getBuilder(&st);
    st.Verificar();
    Colunas.assign(n, {});
    IndiceColuna.clear();
    for (unsigned i = 0; i < n; ++i) {
        TColuna& col = Colunas[i];
        // Upper-cased so Valor finds the column after upper-casing a lookup name of any case.
        col.Nome = QString::fromUtf8(descrita->getAlias(&st, i)).toUpper();
        // Bit 0 of a Firebird type code is the nullable flag; clearing it lets Tipo compare with
        // the plain SQL_* constants.
        col.Tipo = descrita->getType(&st, i) & ~1u;
        col.Escala = descrita->getScale(&st, i);
        col.SubTipo = descrita->getSubType(&st, i);
        col.Charset = descrita->getCharSet(&st, i);
        col.Tamanho = descrita->getLength(&st, i);
        // Text in a real character set is transliterated to UTF-8 by the
        // server; NONE and OCTETS arrive as stored and are decoded here.
        // WIN1252 and ASCII text is decoded here with the code-page table,
        // which is cheaper than having the server transliterate every row.
        if ((col.Tipo == SQL_TEXT || col.Tipo == SQL_VARYING) && col.Charset > 1 && !CharsetAnsi(col.Charset)) {
            b->setCharSet(&st, i, interno::CharsetUtf8);
            if (col.Charset != interno::CharsetUtf8) {
                // Each character can take up to 4 UTF-8 bytes, capped at the 32765-byte VARCHAR
                // limit: 100 bytes become 400, and 10000 bytes become 32765.
                col.Tamanho = std::min(col.Tamanho * 4, 32765u);
                b->setLength(&st, i, col.Tamanho);
            }
        }
        if (!IndiceColuna.contains(col.Nome))
            IndiceColuna.insert(col.Nome, static_cast<int>(i));
    }
    // Offsets are known only after the coerced metadata is built, hence the second loop.
    MetaSaida = b->getMetadata(&st);
    b->release();
    descrita->release();
    st.Verificar();
    for (unsigned i = 0; i < n; ++i) {
        Colunas[i].Deslocamento = MetaSaida->getOffset(&st, i);
        Colunas[i].DeslocamentoNulo = MetaSaida->getNullOffset(&st, i);
    }
    // Integer division rounds down, so the two extra words cover the remainder: a 20-byte message
    // gets 2 + 2 = 4 words (32 bytes).
    BufferSaida.assign(MetaSaida->getMessageLength(&st) / 8 + 2, 0);
    st.Verificar();
}

// Returns null when the command has no parameters; otherwise the caller owns the returned metadata
// and releases it after the run. Each input's type comes from its TParam, not from the server's
// description, so the engine converts every value to the column's type. The message is written
// into `buffer`.
Firebird::IMessageMetadata* TConsulta::Impl::MontarEntrada(std::vector<std::int64_t>& buffer)
{
    TConexao::Impl& c = C();
    const unsigned n = static_cast<unsigned>(Traduzido.Nomes.size());
    if (n == 0)
        return nullptr;
    TStatus st(*c.Cliente);
    Firebird::IMetadataBuilder* b = MetaEntrada->getBuilder(&st);
    st.Verificar();

    // These hold text bytes and blob ids until EscreverParametro copies them, after the whole
    // metadata is built.
    std::vector<QByteArray> bytes(n);
    std::vector<ISC_QUAD> blobs(n);
    std::vector<const TParam*> valores(n);
    static const TParam nulo;
    for (unsigned k = 0; k < n; ++k) {
        const auto it = Params.constFind(Traduzido.Nomes.at(k));
        const TParam& p = it == Params.constEnd() ? nulo : it.value(); // an unset parameter is NULL
        valores[k] = &p;
        const unsigned charset = MetaEntrada->getCharSet(&st, k);
        const unsigned tipoDescrito = MetaEntrada->getType(&st, k) & ~1u;
        // Scale and subtype are reset for every input; only NULL takes back the described ones,
        // Escalado sets its own scale and TextoLongo its subtype.
        b->setScale(&st, k, 0);
        b->setSubType(&st, k, 0);
        switch (p.T) {
        case TParam::Tipo::Nulo:
            // A NULL keeps the described type, with the nullable flag set, so it fits any column.
            b->setType(&st, k, tipoDescrito | 1);
            b->setScale(&st, k, MetaEntrada->getScale(&st, k));
            b->setSubType(&st, k, MetaEntrada->getSubType(&st, k));
            break;
        case TParam::Tipo::Texto: {
            // The encoding flag follows the same condition LerBlob uses when decoding.
            bytes[k] = interno::BytesTexto(p.S, charset > 1 || c.CharsetUtf8);
            // 32765 bytes is the VARCHAR limit; longer text has to go through ParamTextoLongo.
            if (bytes[k].size() > 32765)
                throw EBancoDados(QStringLiteral("Texto longo demais para o parâmetro %1.").arg(Traduzido.Nomes.at(k)));
            b->setType(&st, k, SQL_VARYING + 1);
            // An empty string still declares a length of 1.
            b->setLength(&st, k, std::max<unsigned>(static_cast<unsigned>(bytes[k].size()), 1));
            // A real character set is replaced by the fixed number also given as the blob source
            // interpretation, so the server transliterates; NONE (0) and OCTETS (1) keep their
            // own.
            b->setCharSet(&st, k, charset > 1 ? 4 : charset);
            break;
        }
        case TParam::Tipo::Inteiro:
            b->setType(&st, k, SQL_LONG + 1);
            b->setLength(&st, k, 4);
            break;
        case TParam::Tipo::Real:
            b->setType(&st, k, SQL_DOUBLE + 1);
            b->setLength(&st, k, 8);
            break;
        case TParam::Tipo::Escalado:
            // The engine rescales an INT64 that carries its scale: no digit
            // is lost on the way to a NUMERIC, and a DOUBLE gets the nearest.
            b->setType(&st, k, SQL_INT64 + 1);
            b->setLength(&st, k, 8);
            b->setScale(&st, k, p.Escala);
            break;
        case TParam::Tipo::Data:
            b->setType(&st, k, SQL_TYPE_DATE + 1);
            b->setLength(&st, k, 4);
            break;
        case TParam::Tipo::DataHora:
            b->setType(&st, k, SQL_TIMESTAMP + 1);
            b->setLength(&st, k, 8);
            break;
        case TParam::Tipo::TextoLongo: {
            b->setType(&st, k, SQL_BLOB + 1);
            b->setLength(&st, k, 8);
            b->setSubType(&st, k, 1);
            // The blob is written before the statement runs, in its transaction.
            const unsigned destino = tipoDescrito == SQL_BLOB ? charset : 0;
            const bool transliterar = destino > 1;
            const QByteArray texto = interno::BytesTexto(p.S, transliterar || c.CharsetUtf8);
            // Blob parameters: source subtype 1 (text) in the fixed interpretation, target subtype
            // 1 in the column's set; they are passed only when transliterating.
            const unsigned char bpb[] = {isc_bpb_version1,
                                         isc_bpb_source_type,
                                         1,
                                         1,
                                         isc_bpb_source_interp,
                                         1,
                                         4,
                                         isc_bpb_target_type,
                                         1,
                                         1,
                                         isc_bpb_target_interp,
                                         1,
                                         static_cast<unsigned char>(destino)};
            Firebird::IBlob* blob = c.Anexo->createBlob(&st, c.Transacao, &blobs[k], transliterar ? sizeof bpb : 0,
                                                        transliterar ? bpb : nullptr);
            st.Verificar();
            // Written in 32768-byte segments: 70000 bytes go as 32768, 32768 and 4464.
            for (qsizetype pos = 0; pos < texto.size(); pos += 32768) {
                const qsizetype parte = std::min<qsizetype>(32768, texto.size() - pos);
                blob->putSegment(&st, static_cast<unsigned>(parte), texto.constData() + pos);
                // The error is copied before cancel, which reuses the same status and would
                // overwrite it.
                if (st.Falhou()) {
                    EBancoDados erro = st.Erro();
                    blob->cancel(&st);
                    throw erro;
                }
            }
            blob->close(&st);
            st.Verificar();
            break;
        }
        }
    }
    // The builder calls in the loop are not checked one by one; a failure among them shows in the
    // status checked here.
    st.Verificar();
    Firebird::IMessageMetadata* meta = b->getMetadata(&st);
    b->release();
    st.Verificar();
    buffer.assign(meta->getMessageLength(&st) / 8 + 2, 0);
    auto* base = reinterpret_cast<unsigned char*>(buffer.data());
    // Each value and its null indicator go at the offsets the built metadata gives.
    for (unsigned k = 0; k < n; ++k)
        interno::EscreverParametro(base + meta->getOffset(&st, k),
                                   reinterpret_cast<short*>(base + meta->getNullOffset(&st, k)), *valores[k], bytes[k],
                                   blobs[k]);
    st.Verificar();
    return meta;
}

// Reads a text blob in the connection's transaction, whole, in segments of up to 32768 bytes. For
// a real character set it asks the server to transliterate into the fixed interpretation.
// RESULT_SEGMENT means part of a longer segment, so the loop appends and goes on until
// RESULT_NO_DATA.
QString TConsulta::Impl::LerBlob(ISC_QUAD id, unsigned charset)
{
    TConexao::Impl& c = C();
    TStatus st(*c.Cliente);
    const unsigned char bpb[] = {isc_bpb_version1, isc_bpb_target_type, 1, 1, isc_bpb_target_interp, 1, 4};
    const bool unicode = charset > 1;
    Firebird::IBlob* blob = c.Anexo->openBlob(&st, c.Transacao, &id, unicode ? sizeof bpb : 0, unicode ? bpb : nullptr);
    st.Verificar();
    QByteArray bytes;
    char parte[32768];
    for (;;) {
        unsigned lidos = 0;
        const int r = blob->getSegment(&st, sizeof parte, parte, &lidos);
        if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT) {
            bytes.append(parte, static_cast<qsizetype>(lidos));
            continue;
        }
        if (r == Firebird::IStatus::RESULT_NO_DATA)
            break;
        // Copied before close reuses the status.
        EBancoDados erro = st.Erro();
        blob->close(&st);
        throw erro;
    }
    blob->close(&st);
    st.Verificar();
    // Bytes the server transliterated, or any text on a UTF-8 connection, decode as UTF-8; the
    // rest go through the code-page table.
    return (unicode || c.CharsetUtf8) ? QString::fromUtf8(bytes) : DeAnsi(bytes);
}

// Fetches one row into BufferSaida and appends its Colunas.size() values to Valores. The first
// result other than a row marks the cursor exhausted and closes it, so no server cursor stays open
// after the last row.
bool TConsulta::Impl::BuscarLinha()
{
    if (!Cursor || CursorEsgotado)
        return false;
    TConexao::Impl& c = C();
    // Created on first use and kept for every later fetch of this query.
    if (!StatusBusca)
        StatusBusca = std::make_unique<TStatus>(*c.Cliente);
    TStatus& st = *StatusBusca;
    auto* base = reinterpret_cast<unsigned char*>(BufferSaida.data());
    const int r = Cursor->fetchNext(&st, base);
    if (r != Firebird::IStatus::RESULT_OK) {
        st.Verificar();
        CursorEsgotado = true;
        FecharCursor();
        return false;
    }
    const size_t primeiro = Valores.size();
    Valores.resize(primeiro + Colunas.size());
    interno::LerLinha(base, Colunas, c.CharsetUtf8, Valores.data() + primeiro,
                      [this](ISC_QUAD id, unsigned charset) { return LerBlob(id, charset); });
    ++NumLinhas;
    return true;
}

// Tries the exact name first, then its upper case. The index is row-major: with 3 columns, row 2,
// column 1 reads Valores[2 * 3 + 1] = Valores[7].
const TValor& TConsulta::Impl::Valor(const QString& nome) const
{
    if (!Aberta)
        throw EBancoDados(QStringLiteral("A consulta não está aberta (campo %1).").arg(nome));
    auto it = IndiceColuna.constFind(nome);
    if (it == IndiceColuna.constEnd())
        it = IndiceColuna.constFind(nome.toUpper());
    if (it == IndiceColuna.constEnd())
        throw EBancoDados(QStringLiteral("Campo %1 não encontrado.").arg(nome));
    if (Eof || Atual >= static_cast<qsizetype>(NumLinhas))
        throw EBancoDados(QStringLiteral("Não há registro atual (campo %1).").arg(nome));
    return Valores[static_cast<size_t>(Atual) * Colunas.size() + static_cast<size_t>(it.value())];
}

// Without a client library only the pointer is dropped. A successful close releases the interface
// itself, so release is called only after a failed close. Errors are dropped, since the method
// never throws.
void TConsulta::Impl::FecharCursor() noexcept
{
    if (!Cursor || !Conexao || !Conexao->d->Cliente) {
        Cursor = nullptr;
        return;
    }
    TStatus st(*Conexao->d->Cliente);
    Cursor->close(&st);
    if (st.Falhou()) {
        // The attachment may already be gone; the cursor is released all the same.
        st.Erro();
        Cursor->release();
    }
    Cursor = nullptr;
}

// Drops the cursor before the statement, then forgets every pointer even when there is no client
// to call. A count still waiting to be asked becomes unavailable, because the statement it would
// be asked of is gone.
void TConsulta::Impl::Liberar() noexcept
{
    if (Conexao && Conexao->d->Cliente) {
        FecharCursor();
        TStatus st(*Conexao->d->Cliente);
        if (MetaSaida)
            MetaSaida->release();
        if (MetaEntrada)
            MetaEntrada->release();
        if (Comando) {
            Comando->free(&st);
            if (st.Falhou()) {
                st.Erro();
                Comando->release();
            }
        }
    }
    Cursor = nullptr;
    MetaSaida = nullptr;
    MetaEntrada = nullptr;
    Comando = nullptr;
    if (EstadoAfetadas == EstadoAfetadas::APerguntar)
        EstadoAfetadas = EstadoAfetadas::Perdidas;
    Colunas.clear();
    IndiceColuna.clear();
}

// Entering the set lets the connection call LiberarComando before detaching and EsquecerConexao
// when it is destroyed.
TConsulta::TConsulta(TConexao& conexao) : d(std::make_unique<Impl>())
{
    d->Conexao = &conexao;
    conexao.d->Consultas.insert(this);
}

// The query leaves the set only when the connection still exists.
TConsulta::~TConsulta()
{
    Fechar();
    d->Liberar();
    if (d->Conexao)
        d->Conexao->d->Consultas.erase(this);
}

void TConsulta::LiberarComando()
{
    Fechar();
    d->Liberar();
}

void TConsulta::EsquecerConexao() { d->Conexao = nullptr; }

// Parameters and block names belong to the old text, so they are cleared with it.
void TConsulta::DefinirSQL(const QString& sql)
{
    Fechar();
    d->Liberar();
    d->Sql = sql;
    d->NomesBloco.reset();
    d->Params.clear();
    // Nothing of the new command has run yet.
    d->Afetadas = 0;
    d->EstadoAfetadas = Impl::EstadoAfetadas::Conhecidas;
}

// Names are upper-cased because every Param* stores its key upper-cased.
void TConsulta::DefinirBloco(const QString& sql, const QStringList& nomes)
{
    DefinirSQL(sql);
    QStringList maiusculos;
    for (const QString& nome : nomes)
        maiusculos.append(nome.toUpper());
    d->NomesBloco = maiusculos;
}

QString TConsulta::SQL() const { return d->Sql; }

// The value is reset first so fields of a previous type do not linger; the same holds for every
// setter below.
void TConsulta::ParamTexto(const QString& nome, const QString& valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = TParam::Tipo::Texto;
    p.S = valor;
}

void TConsulta::ParamInteiro(const QString& nome, std::int32_t valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = TParam::Tipo::Inteiro;
    p.I = valor;
}

void TConsulta::ParamDouble(const QString& nome, double valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = TParam::Tipo::Real;
    p.D = valor;
}

void TConsulta::ParamEscalado(const QString& nome, std::int64_t digitos, int escala)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = TParam::Tipo::Escalado;
    p.E = digitos;
    p.Escala = escala;
}

void TConsulta::ParamData(const QString& nome, const QDate& valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    // An invalid date binds as NULL; ParamDataHora does the same.
    p.T = valor.isValid() ? TParam::Tipo::Data : TParam::Tipo::Nulo;
    p.Dt = valor;
}

void TConsulta::ParamDataHora(const QString& nome, const QDateTime& valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = valor.isValid() ? TParam::Tipo::DataHora : TParam::Tipo::Nulo;
    p.DtHr = valor;
}

void TConsulta::ParamTextoLongo(const QString& nome, const QString& valor)
{
    TParam& p = d->Params[nome.toUpper()];
    p = {};
    p.T = TParam::Tipo::TextoLongo;
    p.S = valor;
}

// A default TParam is the NULL parameter, as MontarEntrada's unset case shows.
void TConsulta::ParamNulo(const QString& nome) { d->Params[nome.toUpper()] = {}; }

// Fechar drops the previous rows before anything runs. Preparation comes before the cursor check
// because TemCursor is known only after it. The input metadata is released as soon as the cursor
// is open, and Eof comes from fetching the first row.
void TConsulta::Abrir()
{
    Fechar();
    d->Preparar();
    // Running the command again replaces the count nobody asked for.
    if (d->EstadoAfetadas == Impl::EstadoAfetadas::APerguntar)
        d->EstadoAfetadas = Impl::EstadoAfetadas::Perdidas;
    if (!d->TemCursor)
        throw EBancoDados(QStringLiteral("O comando não retorna registros; use Executar."));
    TConexao::Impl& c = d->C();
    std::vector<std::int64_t> entrada;
    Firebird::IMessageMetadata* meta = d->MontarEntrada(entrada);
    TStatus st(*c.Cliente);
    d->Cursor = d->Comando->openCursor(&st, c.Transacao, meta, meta ? entrada.data() : nullptr, d->MetaSaida, 0);
    if (meta)
        meta->release();
    st.Verificar();
    d->Aberta = true;
    d->CursorEsgotado = false;
    d->Valores.clear();
    d->NumLinhas = 0;
    d->Atual = 0;
    d->Eof = !d->BuscarLinha();
}

// A statement with a cursor is opened and closed at once, without fetching. Any other statement
// runs with execute, which fills BufferSaida when it has outputs, though nothing here reads them
// back. Auto-commit applies only to statements without a cursor.
void TConsulta::Executar()
{
    Fechar();
    d->Preparar();
    // Until this run succeeds, no count belongs to it.
    d->EstadoAfetadas = Impl::EstadoAfetadas::Perdidas;
    TConexao::Impl& c = d->C();
    std::vector<std::int64_t> entrada;
    Firebird::IMessageMetadata* meta = d->MontarEntrada(entrada);
    TStatus st(*c.Cliente);
    if (d->TemCursor) {
        Firebird::IResultSet* cursor =
            d->Comando->openCursor(&st, c.Transacao, meta, meta ? entrada.data() : nullptr, d->MetaSaida, 0);
        if (!st.Falhou())
            cursor->close(&st);
    } else {
        const bool temSaida = !d->Colunas.empty();
        d->Comando->execute(&st, c.Transacao, meta, meta ? entrada.data() : nullptr, temSaida ? d->MetaSaida : nullptr,
                            temSaida ? d->BufferSaida.data() : nullptr);
    }
    if (meta)
        meta->release();
    st.Verificar();
    d->EstadoAfetadas = Impl::EstadoAfetadas::APerguntar;
    if (c.AutoCommitAtual && !d->TemCursor)
        c.ConfirmarRetendo();
}

// shrink_to_fit also returns the memory of the fetched rows, not only their values.
void TConsulta::Fechar()
{
    if (d->Conexao && d->Conexao->d->Cliente)
        d->FecharCursor();
    d->Cursor = nullptr;
    d->Aberta = false;
    d->CursorEsgotado = true;
    d->Valores.clear();
    d->Valores.shrink_to_fit();
    d->NumLinhas = 0;
    d->Atual = 0;
    d->Eof = true;
}

bool TConsulta::Aberta() const { return d->Aberta; }

bool TConsulta::Fim() const { return d->Eof; }

// Fetched rows are kept, so rewinding needs no new fetch; only when none were fetched is one
// tried.
void TConsulta::Primeiro()
{
    if (!d->Aberta)
        throw EBancoDados(QStringLiteral("A consulta não está aberta."));
    d->Atual = 0;
    d->Eof = d->NumLinhas == 0 && !d->BuscarLinha();
}

// Moves within the rows already fetched and fetches only past the last; Eof is set only when that
// fetch finds no row.
void TConsulta::Proximo()
{
    if (!d->Aberta || d->Eof)
        return;
    if (d->Atual + 1 < static_cast<qsizetype>(d->NumLinhas) || d->BuscarLinha())
        ++d->Atual;
    else
        d->Eof = true;
}

// Fetches every remaining row, so the count is the whole result; rows stay in memory for Primeiro.
int TConsulta::TotalRegistros()
{
    if (!d->Aberta)
        return 0;
    while (d->BuscarLinha()) { }
    return static_cast<int>(d->NumLinhas);
}

int TConsulta::RegistroAtual() const { return static_cast<int>(d->Atual); }

QStringList TConsulta::Campos() const
{
    QStringList nomes;
    for (const TColuna& col : d->Colunas)
        nomes.append(col.Nome);
    return nomes;
}

bool TConsulta::CampoNulo(const QString& nome) const { return d->Valor(nome).T == TValor::Tipo::Nulo; }

QString TConsulta::CampoTexto(const QString& nome) const { return TextoValor(d->Valor(nome)); }

double TConsulta::CampoDouble(const QString& nome) const { return DoubleValor(d->Valor(nome), nome); }

// Text is trimmed and parsed, and fails when not an integer; other kinds go through CampoDouble
// and llround, so 2.5 gives 3 and -2.5 gives -3.
std::int64_t TConsulta::CampoInteiro(const QString& nome) const
{
    const TValor& v = d->Valor(nome);
    switch (v.T) {
    case TValor::Tipo::Nulo: return 0;
    case TValor::Tipo::Inteiro:
    case TValor::Tipo::Logico: return v.I;
    case TValor::Tipo::Texto: {
        bool ok = false;
        const qlonglong x = v.S.trimmed().toLongLong(&ok);
        if (!ok)
            throw EBancoDados(QStringLiteral("\"%1\" não é um número inteiro válido (campo %2).").arg(v.S, nome));
        return x;
    }
    default: return static_cast<std::int64_t>(std::llround(CampoDouble(nome)));
    }
}

bool TConsulta::CampoExato(const QString& nome) const { return ValorExato(d->Valor(nome)); }

struct TLinhasLidas::Dados {
    int Colunas = 0;
    std::vector<TValor> Valores; // row after row
    int Linhas = 0;

    // The message counts rows and columns from 1.
    const TValor& ValorEm(int linha, int coluna) const
    {
        if (linha < 0 || linha >= Linhas || coluna < 0 || coluna >= Colunas)
            throw EBancoDados(
                QStringLiteral("Não há o campo %1 da linha %2 entre as linhas lidas.").arg(coluna + 1).arg(linha + 1));
        return Valores[static_cast<size_t>(linha) * static_cast<size_t>(Colunas) + static_cast<size_t>(coluna)];
    }
};

TLinhasLidas::TLinhasLidas() : d(std::make_shared<const Dados>()) { }

TLinhasLidas::TLinhasLidas(int colunas, std::vector<TValor> valores)
{
    auto dados = std::make_shared<Dados>();
    dados->Colunas = colunas;
    // Rows are counted before the check: 6 values in 3 columns make 2 rows, while 7 values fail
    // because 7 % 3 = 1.
    dados->Linhas = colunas > 0 ? static_cast<int>(valores.size() / static_cast<size_t>(colunas)) : 0;
    if (colunas < 0 || (colunas > 0 && valores.size() % static_cast<size_t>(colunas) != 0) ||
        (colunas == 0 && !valores.empty()))
        throw EBancoDados(QStringLiteral("Valores que não formam linhas inteiras de %1 colunas.").arg(colunas));
    dados->Valores = std::move(valores);
    d = std::move(dados);
}

int TLinhasLidas::Total() const { return d->Linhas; }

int TLinhasLidas::Colunas() const { return d->Colunas; }

const TValor& TLinhasLidas::Valor(int linha, int coluna) const { return d->ValorEm(linha, coluna); }

// TotalRegistros first puts every row in Valores, then the vector is moved out and Fechar clears
// what is left. The data is shared and const, so copies of the result share it.
TLinhasLidas TConsulta::Linhas()
{
    if (!d->Aberta)
        throw EBancoDados(QStringLiteral("A consulta não está aberta."));
    auto dados = std::make_shared<TLinhasLidas::Dados>();
    dados->Linhas = TotalRegistros();
    dados->Colunas = static_cast<int>(d->Colunas.size());
    dados->Valores = std::move(d->Valores);
    Fechar();
    TLinhasLidas linhas;
    linhas.d = std::move(dados);
    return linhas;
}

// The server is asked once; the count is then cached as Conhecidas and returned from memory. The
// method is const, yet it updates Impl through the pointer.
int TConsulta::LinhasAfetadas() const
{
    if (d->EstadoAfetadas == Impl::EstadoAfetadas::Perdidas)
        throw EBancoDados(QStringLiteral("O número de registros afetados pelo último comando não está disponível."));
    if (d->EstadoAfetadas == Impl::EstadoAfetadas::APerguntar) {
        TConexao::Impl& c = d->C();
        TStatus st(*c.Cliente);
        const auto afetadas = d->Comando->getAffectedRecords(&st);
        st.Verificar();
        d->Afetadas = static_cast<int>(afetadas);
        d->EstadoAfetadas = Impl::EstadoAfetadas::Conhecidas;
    }
    return d->Afetadas;
}

} // namespace quorvat::db
