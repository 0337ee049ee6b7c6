#include "notice/desfazer.h"

#include "db/consulta.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvat {

namespace {

const QByteArray Formato = "quorvat-desfazer";
constexpr int Versao = 1;

QString Aspas(const QString& texto)
{
    QString r = texto;
    r.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// A value: bare number, or empty for NULL.
QString Valor(const QString& v) { return v.isNull() ? QString() : v; }

// One CSV field as read: its text and whether it was quoted.
struct Campo {
    QString Texto;
    bool Aspas = false;
};

// Splits the text into records of fields. A quoted field may hold commas,
// quotes ("" for one) and line breaks.
std::vector<std::vector<Campo>> Registros(const QString& texto)
{
    std::vector<std::vector<Campo>> registros;
    std::vector<Campo> atual;
    Campo campo;
    bool inicioCampo = true;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (inicioCampo && c == QLatin1Char('"')) {
            campo.Aspas = true;
            // Quoted, even empty, is text and never NULL.
            campo.Texto = QStringLiteral("");
            inicioCampo = false;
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
    if (!inicioCampo || !atual.empty())
        throw EArquivoDesfazer(QStringLiteral("a última linha não termina"));
    return registros;
}

QString Registro(const QStringList& campos) { return campos.join(QLatin1Char(',')) + QLatin1Char('\n'); }

void Sincronizar(int fd, const QString& caminho)
{
    if (::fsync(fd) != 0)
        throw EArquivo(QStringLiteral("Não foi possível gravar em disco \"%1\": %2")
                           .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
}

// A number as the file keeps it, read back for checking.
bool Numero(const Campo& campo)
{
    if (campo.Aspas)
        return false;
    if (campo.Texto.isEmpty())
        return true; // NULL
    bool ok = false;
    campo.Texto.toDouble(&ok);
    return ok;
}

QString ValorLido(const Campo& campo) { return campo.Texto.isEmpty() ? QString() : campo.Texto; }

QString ValorCampo(const db::TConsulta& consulta, const QString& coluna)
{
    if (consulta.CampoNulo(coluna))
        return {};
    if (consulta.CampoExato(coluna))
        return consulta.CampoTexto(coluna);
    // Seventeen significant digits read back as the same double.
    return QString::number(consulta.CampoDouble(coluna), 'g', 17);
}

} // namespace

const std::vector<TabelaAlterada>& TabelasAlteradas()
{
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
    QString t;
    t += QStringLiteral("# Quorvat: valores anteriores e posteriores à atualização de alíquotas, para desfazê-la com "
                        "quorvat-desfazer.\n");
    t += QStringLiteral("# Linhas \"linha\": tabela, chave, valores anteriores, valores gravados (vazio = nulo).\n");
    t += Registro({QString::fromLatin1(Formato), QString::number(Versao)});
    t += Registro({QStringLiteral("banco"), Aspas(arquivo.Banco)});
    t += Registro({QStringLiteral("instalacao"), Aspas(arquivo.Instalacao)});
    t += Registro({QStringLiteral("documento"), Aspas(arquivo.Documento)});
    t += Registro({QStringLiteral("empresa"), Aspas(arquivo.Empresa)});
    t += Registro({QStringLiteral("datahora"), arquivo.DataHora.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))});
    t += Registro({QStringLiteral("produtos"), QString::number(arquivo.Produtos)});
    for (const TabelaDesfazer& tabela : arquivo.Tabelas) {
        if (!tabela.Coberta()) {
            t += Registro({QStringLiteral("semchave"), Aspas(tabela.Nome),
                           Aspas(QStringLiteral("A tabela não tem chave primária: suas alterações não podem ser "
                                                "desfeitas por este arquivo."))});
            continue;
        }
        QStringList cab{QStringLiteral("tabela"), Aspas(tabela.Nome), QString::number(tabela.Chave.size())};
        for (const QString& c : tabela.Chave)
            cab.append(Aspas(c));
        cab.append(QString::number(tabela.Valores.size()));
        for (const QString& c : tabela.Valores)
            cab.append(Aspas(c));
        t += Registro(cab);
        for (const LinhaDesfazer& linha : tabela.Linhas) {
            QStringList campos{QStringLiteral("linha"), Aspas(tabela.Nome)};
            for (const QString& k : linha.Chave)
                campos.append(Aspas(k));
            for (const QString& v : linha.Antes)
                campos.append(Valor(v));
            for (const QString& v : linha.Depois)
                campos.append(Valor(v));
            t += Registro(campos);
        }
    }
    QByteArray bytes = t.toUtf8();
    bytes += "sha256," + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
    return bytes;
}

ArquivoDesfazer LerDesfazer(const QByteArray& bytes)
{
    const qsizetype inicioSoma = bytes.lastIndexOf("\nsha256,");
    if (inicioSoma < 0 || !bytes.endsWith('\n'))
        throw EArquivoDesfazer(QStringLiteral("O arquivo não termina com a soma SHA-256: está incompleto ou não é um "
                                              "arquivo para desfazer."));
    const QByteArray conteudo = bytes.left(inicioSoma + 1);
    const QByteArray soma = bytes.mid(inicioSoma + 8).trimmed();
    if (QCryptographicHash::hash(conteudo, QCryptographicHash::Sha256).toHex() != soma)
        throw EArquivoDesfazer(
            QStringLiteral("A soma SHA-256 do arquivo não confere: ele foi alterado ou está danificado."));

    ArquivoDesfazer a;
    bool formato = false;
    int n = 0;
    auto falha = [&](const QString& motivo) {
        return EArquivoDesfazer(QStringLiteral("Registro %1 inválido: %2.").arg(n).arg(motivo));
    };
    // Comments for the reader come only before the first record.
    qsizetype inicio = 0;
    while (inicio < conteudo.size() && conteudo.at(inicio) == '#')
        inicio = conteudo.indexOf('\n', inicio) + 1;
    const std::vector<std::vector<Campo>> registros = Registros(QString::fromUtf8(conteudo.mid(inicio)));
    for (const std::vector<Campo>& r : registros) {
        ++n;
        if (r.size() == 1 && r[0].Texto.isEmpty() && !r[0].Aspas)
            continue; // the empty record after the last line break
        const QString tipo = r[0].Texto;
        if (!formato) {
            if (tipo != QString::fromLatin1(Formato) || r.size() != 2 || r[1].Texto != QString::number(Versao))
                throw EArquivoDesfazer(QStringLiteral("Não é um arquivo para desfazer desta versão do Quorvat."));
            formato = true;
            continue;
        }
        if (tipo == QLatin1String("banco") || tipo == QLatin1String("instalacao") ||
            tipo == QLatin1String("documento") || tipo == QLatin1String("empresa")) {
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
        } else if (tipo == QLatin1String("produtos")) {
            bool ok = false;
            a.Produtos = r.size() == 2 ? r[1].Texto.toInt(&ok) : 0;
            if (!ok || a.Produtos < 0)
                throw falha(tipo);
        } else if (tipo == QLatin1String("semchave")) {
            if (r.size() < 2 || !r[1].Aspas)
                throw falha(tipo);
            a.Tabelas.push_back({r[1].Texto, {}, {}, {}});
        } else if (tipo == QLatin1String("tabela")) {
            bool ok = false;
            const int k = r.size() > 2 ? r[2].Texto.toInt(&ok) : 0;
            if (!ok || k < 1 || r.size() < static_cast<std::size_t>(k) + 4)
                throw falha(tipo);
            const int v = r[3 + k].Texto.toInt(&ok);
            if (!ok || v < 1 || r.size() != static_cast<std::size_t>(k) + static_cast<std::size_t>(v) + 4)
                throw falha(tipo);
            TabelaDesfazer t{r[1].Texto, {}, {}, {}};
            for (int i = 0; i < k; ++i)
                t.Chave.append(r[3 + i].Texto);
            for (int i = 0; i < v; ++i)
                t.Valores.append(r[4 + k + i].Texto);
            for (const TabelaDesfazer& outra : a.Tabelas)
                if (outra.Nome == t.Nome)
                    throw falha(QStringLiteral("tabela repetida"));
            a.Tabelas.push_back(t);
        } else if (tipo == QLatin1String("linha")) {
            if (r.size() < 2)
                throw falha(tipo);
            TabelaDesfazer* t = nullptr;
            for (TabelaDesfazer& candidata : a.Tabelas)
                if (candidata.Nome == r[1].Texto && candidata.Coberta())
                    t = &candidata;
            if (!t)
                throw falha(QStringLiteral("linha de tabela não declarada"));
            const auto k = t->Chave.size();
            const auto v = t->Valores.size();
            if (r.size() != static_cast<std::size_t>(2 + k + 2 * v))
                throw falha(QStringLiteral("número de campos"));
            LinhaDesfazer l;
            for (qsizetype i = 0; i < k; ++i) {
                if (!r[2 + i].Aspas)
                    throw falha(QStringLiteral("chave sem aspas"));
                l.Chave.append(r[2 + i].Texto);
            }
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
    if (!formato || a.Banco.isEmpty() || !a.DataHora.isValid())
        throw EArquivoDesfazer(QStringLiteral("O arquivo não tem o cabeçalho completo."));
    return a;
}

QString NomeArquivoDesfazer(const QString& documento, const QDateTime& momento)
{
    QString digitos;
    for (const QChar c : documento)
        if (c.isDigit())
            digitos += c;
    return QStringLiteral("Desfazer-%1-%2.csv").arg(digitos, momento.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void GravarArquivoDuravel(const QString& caminho, const QByteArray& bytes)
{
    const QFileInfo info(caminho);
    const QString pasta = info.absolutePath();
    auto erro = [&](const QString& oque) {
        return EArquivo(QStringLiteral("Não foi possível %1 \"%2\": %3")
                            .arg(oque, caminho, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (!QDir().mkpath(pasta)) {
        errno = QFileInfo(pasta).exists() ? ENOTDIR : EACCES;
        throw EArquivo(QStringLiteral("Não foi possível criar a pasta \"%1\": %2")
                           .arg(pasta, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QByteArray temp = QFile::encodeName(caminho + QStringLiteral(".tmp"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw erro(QStringLiteral("criar"));
    try {
        qsizetype feito = 0;
        while (feito < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + feito, static_cast<size_t>(bytes.size() - feito));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw erro(QStringLiteral("gravar"));
            feito += n;
        }
        Sincronizar(fd, caminho);
        if (::close(fd) != 0) {
            ::unlink(temp.constData());
            throw erro(QStringLiteral("gravar"));
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    if (::rename(temp.constData(), QFile::encodeName(caminho).constData()) != 0) {
        const EArquivo e = erro(QStringLiteral("gravar"));
        ::unlink(temp.constData());
        throw e;
    }
    // The rename itself reaches the disk only with its folder.
    const int dir = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw erro(QStringLiteral("gravar"));
    const int r = ::fsync(dir);
    ::close(dir);
    if (r != 0)
        throw erro(QStringLiteral("gravar em disco"));
}

QStringList ChavePrimaria(db::TConexao& conexao, const QString& tabela)
{
    db::TConsulta consulta(conexao);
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

TCapturaDesfazer::TCapturaDesfazer(db::TConexao& conexao) : FConexao(conexao)
{
    for (const TabelaAlterada& t : TabelasAlteradas())
        FTabelas.push_back(TabelaDesfazer{t.Nome, {}, t.Valores, {}});
}

TCapturaDesfazer::~TCapturaDesfazer() = default;

QStringList TCapturaDesfazer::LerChaves()
{
    db::ParametrosConexao parametros = FConexao.Parametros();
    parametros.SomenteLeitura = true;
    parametros.AutoCommit = true;
    FAnteriores = std::make_unique<db::TConexao>(parametros);
    FAnteriores->Conectar();
    QStringList semChave;
    for (TabelaDesfazer& t : FTabelas) {
        t.Chave = ChavePrimaria(*FAnteriores, t.Nome);
        if (t.Chave.isEmpty())
            semChave.append(t.Nome);
    }
    return semChave;
}

namespace {

QString Colunas(const QString& alias, const TabelaDesfazer& t)
{
    QStringList colunas;
    for (const QString& c : t.Chave + t.Valores)
        colunas.append(alias + QStringLiteral(".\"") + QString(c).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                       QLatin1Char('"'));
    return colunas.join(QStringLiteral(", "));
}

// Key and values of the current row, the key columns named K0…, the values V0….
QString ColunasNomeadas(const QString& alias, const TabelaDesfazer& t)
{
    QStringList colunas = Colunas(alias, t).split(QStringLiteral(", "));
    for (qsizetype i = 0; i < colunas.size(); ++i)
        colunas[i] +=
            i < t.Chave.size() ? QStringLiteral(" AS K%1").arg(i) : QStringLiteral(" AS V%1").arg(i - t.Chave.size());
    return colunas.join(QStringLiteral(", "));
}

Erro SemValoresAnteriores(const QStringList& chave, const QString& tabela)
{
    return Erro(QStringLiteral("A linha %1 da tabela %2 foi alterada durante a atualização, mas seus valores "
                               "anteriores não puderam ser lidos para o arquivo de desfazer. Nada foi alterado.")
                    .arg(chave.join(QStringLiteral(", ")), tabela));
}

QStringList Ler(const db::TConsulta& c, const QString& prefixo, qsizetype n, bool valores)
{
    QStringList r;
    for (qsizetype i = 0; i < n; ++i) {
        const QString coluna = prefixo + QString::number(i);
        r.append(valores ? ValorCampo(c, coluna) : c.CampoTexto(coluna));
    }
    return r;
}

} // namespace

std::vector<TabelaDesfazer> TCapturaDesfazer::Resultado(const std::vector<AlcanceTabela>& alcance)
{
    using Linhas = std::map<QStringList, QStringList>;
    auto alcanceDe = [&](const TabelaDesfazer& t) {
        const auto a =
            std::find_if(alcance.begin(), alcance.end(), [&](const AlcanceTabela& x) { return x.Tabela == t.Nome; });
        return t.Coberta() && a != alcance.end() ? &*a : nullptr;
    };
    // What the transaction replaced: the committed versions of the rows in
    // reach, read from outside it.
    auto lerAnteriores = [&] {
        std::vector<Linhas> anteriores;
        for (const TabelaDesfazer& t : FTabelas) {
            Linhas linhas;
            if (const AlcanceTabela* a = alcanceDe(t)) {
                db::TConsulta consulta(*FAnteriores);
                consulta.DefinirSQL(QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4")
                                        .arg(ColunasNomeadas(a->Alias, t), t.Nome, a->Alias, a->Condicao));
                for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
                    linhas.emplace(Ler(consulta, QStringLiteral("K"), t.Chave.size(), false),
                                   Ler(consulta, QStringLiteral("V"), t.Valores.size(), true));
            }
            anteriores.push_back(std::move(linhas));
        }
        return anteriores;
    };
    // What the transaction wrote.
    std::vector<Linhas> depois;
    for (const TabelaDesfazer& t : FTabelas) {
        Linhas linhas;
        if (alcanceDe(t)) {
            db::TConsulta consulta(FConexao);
            consulta.DefinirSQL(QStringLiteral("SELECT %1 FROM %2 X WHERE X.RDB$RECORD_VERSION = CURRENT_TRANSACTION")
                                    .arg(ColunasNomeadas(QStringLiteral("X"), t), t.Nome));
            for (consulta.Abrir(); !consulta.Fim(); consulta.Proximo())
                linhas.emplace(Ler(consulta, QStringLiteral("K"), t.Chave.size(), false),
                               Ler(consulta, QStringLiteral("V"), t.Valores.size(), true));
        }
        depois.push_back(std::move(linhas));
    }
    const std::vector<Linhas> antes = lerAnteriores();

    std::vector<TabelaDesfazer> resultado;
    for (std::size_t i = 0; i < FTabelas.size(); ++i) {
        TabelaDesfazer dados = FTabelas[i];
        for (const auto& [chave, valores] : depois[i]) {
            const auto anterior = antes[i].find(chave);
            if (anterior == antes[i].end())
                throw SemValoresAnteriores(chave, dados.Nome);
            if (anterior->second != valores)
                dados.Linhas.push_back({chave, anterior->second, valores});
        }
        resultado.push_back(std::move(dados));
    }
    return resultado;
}

} // namespace quorvat
