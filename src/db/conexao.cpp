#include "db/conexao.h"

#include "db/consulta.h"
#include "db/interno.h"
#include "platform/codepage.h"
#include "platform/configprograma.h"

#include <ibase.h>

namespace quorvat::db {

using interno::TStatus;

namespace {

// "server:path", "server/port:path" and "inet://..." name a server; a plain
// path (or a Windows drive letter) does not.
bool TemServidor(const QString& banco)
{
    const qsizetype doisPontos = banco.indexOf(QLatin1Char(':'));
    if (doisPontos <= 1)
        return false;
    const QString prefixo = banco.left(doisPontos);
    return !prefixo.startsWith(QLatin1Char('/')) && !prefixo.startsWith(QLatin1Char('.'));
}

QString Configurado(const std::optional<QString>& valor, const char* chave)
{
    return valor ? *valor : ValorConfig(QString::fromLatin1(chave));
}

} // namespace

void TConexao::Impl::Anexar(const QString& criarComCharset)
{
    const QString usuario = Configurado(P.Usuario, "QUORVAT_FB_USER");
    const QString senha = Configurado(P.Senha, "QUORVAT_FB_PASSWORD");
    Cliente = &interno::Cliente(Configurado(P.Biblioteca, "QUORVAT_FB_CLIENT"));

    const QByteArray banco = P.Banco.toLocal8Bit();
    const bool servidorNomeado = TemServidor(P.Banco);

    auto tentar = [&](const char* provedores, EBancoDados* erro) -> Firebird::IAttachment* {
        TStatus st(*Cliente);
        Firebird::IXpbBuilder* dpb = Cliente->Util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        st.Verificar();
        const QByteArray u = ParaAnsi(usuario);
        const QByteArray s = ParaAnsi(senha);
        dpb->insertString(&st, isc_dpb_user_name, u.constData());
        dpb->insertString(&st, isc_dpb_password, s.constData());
        dpb->insertInt(&st, isc_dpb_connect_timeout, P.TempoLimiteConexao);
        dpb->insertString(&st, isc_dpb_config, provedores);
        if (!criarComCharset.isEmpty()) {
            dpb->insertInt(&st, isc_dpb_page_size, 8192);
            dpb->insertString(&st, isc_dpb_set_db_charset, criarComCharset.toLatin1().constData());
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        }
        st.Verificar();
        Firebird::IAttachment* anexo =
            criarComCharset.isEmpty()
                ? Cliente->Provedor->attachDatabase(&st, banco.constData(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st))
                : Cliente->Provedor->createDatabase(&st, banco.constData(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
        dpb->dispose();
        if (st.Falhou()) {
            *erro = st.Erro();
            return nullptr;
        }
        return anexo;
    };

    // A plain path goes to the local server when one runs, as the Windows
    // client does; the embedded engine opens the file only when no server
    // answers. (The client's default order tries the engine first and would
    // lock a running server out of the file.)
    //
    // Through a server the wire is compressed (the server follows the
    // client from protocol 13 on, and ignores it before): a run moves about
    // a tenth of the bytes (8 MB become under 1 MB), which a VPN feels,
    // while at a millisecond's round trip the zlib work costs nothing
    // measurable.
    EBancoDados erro(QString{});
    Firebird::IAttachment* anexo = tentar("Providers = Remote, Loopback\nWireCompression = true", &erro);
    Remoto = anexo != nullptr;
    if (!anexo && !servidorNomeado && erro.ErroDeRede())
        anexo = tentar("Providers = Engine12", &erro);
    if (!anexo)
        throw erro;
    Anexo = anexo;
    MenorPreparo.reset();
}

void TConexao::Impl::Conectar()
{
    if (Anexo)
        return;
    Anexar({});
    try {
        TStatus st(*Cliente);
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_nowait};
        static const unsigned char tpbLeitura[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                   isc_tpb_rec_version, isc_tpb_nowait};
        Transacao = P.SomenteLeitura ? Anexo->startTransaction(&st, sizeof tpbLeitura, tpbLeitura)
                                     : Anexo->startTransaction(&st, sizeof tpb, tpb);
        st.Verificar();

        Charset.clear();
        CharsetUtf8 = false;
        const char* sql = "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE";
        Firebird::IStatement* stmt =
            Anexo->prepare(&st, Transacao, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        st.Verificar();
        Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
        Firebird::IMetadataBuilder* b = meta->getBuilder(&st);
        b->setType(&st, 0, SQL_VARYING + 1);
        b->setLength(&st, 0, 64);
        b->setCharSet(&st, 0, 0);
        Firebird::IMessageMetadata* saida = b->getMetadata(&st);
        st.Verificar();
        std::vector<unsigned char> buffer(saida->getMessageLength(&st) + 8);
        Firebird::IResultSet* cursor = stmt->openCursor(&st, Transacao, nullptr, nullptr, saida, 0);
        st.Verificar();
        if (cursor->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK) {
            const unsigned off = saida->getOffset(&st, 0);
            const auto* nulo = reinterpret_cast<const short*>(buffer.data() + saida->getNullOffset(&st, 0));
            if (!*nulo) {
                const auto tamanho = *reinterpret_cast<const unsigned short*>(buffer.data() + off);
                Charset = QString::fromLatin1(reinterpret_cast<const char*>(buffer.data() + off + 2), tamanho);
            }
        }
        cursor->close(&st);
        saida->release();
        b->release();
        meta->release();
        stmt->free(&st);
        st.Verificar();
        if (Charset.isEmpty())
            Charset = QStringLiteral("NONE");
        CharsetUtf8 = Charset == QLatin1String("UTF8") || Charset == QLatin1String("UNICODE_FSS");
    } catch (...) {
        TStatus st(*Cliente);
        if (Transacao) {
            Transacao->rollback(&st);
            if (st.Falhou())
                Transacao->release();
        }
        Transacao = nullptr;
        Anexo->detach(&st);
        if (st.Falhou())
            Anexo->release();
        Anexo = nullptr;
        throw;
    }
}

void TConexao::Impl::FecharConsultas()
{
    for (TConsulta* consulta : Consultas)
        consulta->LiberarComando();
}

void TConexao::Impl::ConfirmarRetendo()
{
    TStatus st(*Cliente);
    Transacao->commitRetaining(&st);
    st.Verificar();
}

void TConexao::Impl::DesfazerRetendo()
{
    TStatus st(*Cliente);
    Transacao->rollbackRetaining(&st);
    st.Verificar();
}

QByteArray TConexao::Impl::TextoSql(const QString& sql) const { return CharsetUtf8 ? sql.toUtf8() : ParaAnsi(sql); }

TConexao::TConexao() : d(std::make_unique<Impl>()) { }

TConexao::TConexao(const ParametrosConexao& parametros) : TConexao()
{
    d->P = parametros;
    d->AutoCommitAtual = parametros.AutoCommit;
}

TConexao::~TConexao()
{
    try {
        Desconectar();
    } catch (...) {
        // A destructor cannot report; Desconectar already detached what it could.
    }
    for (TConsulta* consulta : d->Consultas)
        consulta->EsquecerConexao();
}

ParametrosConexao TConexao::Parametros() const { return d->P; }

void TConexao::DefinirParametros(const ParametrosConexao& parametros)
{
    d->P = parametros;
    if (!d->Anexo) {
        d->AutoCommitAtual = parametros.AutoCommit;
        d->Profundidade = 0;
    }
}

void TConexao::DefinirBanco(const QString& banco) { d->P.Banco = banco; }

QString TConexao::Banco() const { return d->P.Banco; }

void TConexao::Conectar() { d->Conectar(); }

bool TConexao::Conectado() const { return d->Anexo != nullptr; }

void TConexao::Desconectar()
{
    if (!d->Anexo) {
        // A transaction started before a connect that failed ends here too.
        d->Profundidade = 0;
        d->AutoCommitAtual = d->P.AutoCommit;
        return;
    }
    d->FecharConsultas();
    TStatus st(*d->Cliente);
    std::optional<EBancoDados> erro;
    // Finish the transaction before detaching: a detach with an open
    // transaction is refused and leaves the attachment unusable.
    if (d->Transacao) {
        const bool confirmar = d->AutoCommitAtual && !d->P.SomenteLeitura;
        if (confirmar)
            d->Transacao->commit(&st);
        else
            d->Transacao->rollback(&st);
        if (st.Falhou()) {
            erro = st.Erro();
            d->Transacao->rollback(&st);
            if (st.Falhou()) {
                st.Erro();
                d->Transacao->release();
            }
        }
        d->Transacao = nullptr;
    }
    d->Anexo->detach(&st);
    if (st.Falhou()) {
        if (!erro)
            erro = st.Erro();
        else
            st.Erro();
        d->Anexo->release();
    }
    d->Anexo = nullptr;
    d->Remoto = false;
    d->Profundidade = 0;
    d->AutoCommitAtual = d->P.AutoCommit;
    if (erro)
        throw *erro;
}

bool TConexao::AutoCommit() const { return d->AutoCommitAtual; }

void TConexao::DefinirAutoCommit(bool ligado)
{
    d->P.AutoCommit = ligado;
    if (d->Profundidade == 0)
        d->AutoCommitAtual = ligado;
}

void TConexao::IniciarTransacao()
{
    if (!d->AutoCommitAtual && d->Profundidade == 0)
        throw EBancoDados(QStringLiteral("Não é possível iniciar uma transação com o auto-commit desligado."));
    d->AutoCommitAtual = false;
    ++d->Profundidade;
}

void TConexao::Impl::EncerrarTransacao(bool confirmar)
{
    const QString verbo = confirmar ? QStringLiteral("confirmar") : QStringLiteral("desfazer");
    if (!Anexo) {
        // Nothing can be pending without an attachment; a transaction started
        // before a failed connect must not outlive this call.
        if (Profundidade > 0) {
            Profundidade = 0;
            AutoCommitAtual = true;
        }
        throw EBancoDados(QStringLiteral("Não é possível %1: a conexão não está aberta.").arg(verbo));
    }
    if (AutoCommitAtual)
        throw EBancoDados(
            QStringLiteral("Não é possível %1: não há transação iniciada (auto-commit ligado).").arg(verbo));
    if (Profundidade > 1) {
        --Profundidade;
        return;
    }
    // At depth 1 the explicit transaction ends, and auto-commit comes back,
    // whether or not the server accepted the commit or rollback.
    const bool explicita = Profundidade == 1;
    auto restaurar = [&] {
        if (explicita) {
            Profundidade = 0;
            AutoCommitAtual = true;
        }
    };
    try {
        if (confirmar)
            ConfirmarRetendo();
        else
            DesfazerRetendo();
    } catch (...) {
        if (confirmar && explicita) {
            // A refused commit leaves the span's work pending in the server
            // transaction; with auto-commit back on, the next statement would
            // publish it. The span is all or nothing: drop it now.
            try {
                DesfazerRetendo();
            } catch (const EBancoDados&) {
                // The commit's own error is the one to report.
            }
        }
        restaurar();
        throw;
    }
    restaurar();
}

void TConexao::Confirmar() { d->EncerrarTransacao(true); }

void TConexao::Desfazer() { d->EncerrarTransacao(false); }

void TConexao::CriarBanco(const QString& charsetPadrao)
{
    if (d->Anexo)
        throw EBancoDados(QStringLiteral("A conexão já está aberta."));
    d->Anexar(charsetPadrao.isEmpty() ? QStringLiteral("NONE") : charsetPadrao);
    TStatus st(*d->Cliente);
    d->Anexo->detach(&st);
    if (st.Falhou()) {
        EBancoDados erro = st.Erro();
        d->Anexo->release();
        d->Anexo = nullptr;
        throw erro;
    }
    d->Anexo = nullptr;
}

int TConexao::ProfundidadeTransacao() const { return d->Profundidade; }

bool TConexao::AnexoRemoto() const { return d->Anexo && d->Remoto; }

std::chrono::microseconds TConexao::IdaEVolta()
{
    d->Conectar();
    if (!d->Remoto)
        return std::chrono::microseconds(0);
    if (!d->MenorPreparo) {
        TStatus st(*d->Cliente);
        const auto inicio = std::chrono::steady_clock::now();
        d->Anexo->ping(&st);
        st.Verificar();
        d->MenorPreparo =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio);
    }
    return *d->MenorPreparo;
}

QString TConexao::CharsetBanco() const { return d->Anexo ? d->Charset : QString(); }

} // namespace quorvat::db
