/*
 * Restores one table's rows from an undo file in batches or, when not applying, only finds which
 * rows could be restored. TLoteTabela queues the rows handed to Acrescentar and sends each full
 * batch of LinhasPorLote rows. Concluir sends the rest, so it must follow the last row. Each batch
 * is one EXECUTE BLOCK: ComandoLote sets the before values back only where a row still holds the
 * run's values and record version, and ComandoDeixadas returns the indexes of rows that did not
 * match. Enviar counts restorable rows and PRODUTOS rows into Resultado, and lists the keys of
 * rows left as they stand.
 */
#include "atualizacao/desfazer/loterestauracao.h"

#include <utility>

namespace quorvat {

// Wraps a name in double quotes and doubles any quote inside, so a"b becomes "a""b" and reaches
// the server exactly as written.
QString IdentificadorSql(const QString& nome)
{
    return QLatin1Char('"') + QString(nome).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Reads a plain decimal as an integer and a power of ten: "-12.50" gives digitos -1250 and escala
// -2. Returns false on a second point, any other character, too many digits, or no digit at all
// ("", "-", "."). "1." reads as 1 with escala 0.
bool Escalado(const QString& texto, std::int64_t& digitos, int& escala)
{
    digitos = 0;
    escala = 0;
    bool ponto = false;
    bool algum = false;
    qsizetype i = 0;
    const bool negativo = texto.startsWith(QLatin1Char('-'));
    if (negativo)
        ++i;
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == QLatin1Char('.') && !ponto) {
            ponto = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Checked before the digit is added, so digitos*10+9 can never pass INT64_MAX.
        if (digitos > (INT64_MAX - 9) / 10 || escala < -18)
            return false;
        digitos = digitos * 10 + (c.unicode() - '0');
        algum = true;
        if (ponto)
            --escala;
    }
    if (negativo)
        digitos = -digitos;
    return algum;
}

namespace {

// Binds one value by its column's type. A null QString becomes NULL, and a Real column gets a
// double. Any other column gets exact digits and scale, so "0.10" is not first rounded through
// binary floating point. Text that reads as neither, such as "abc", raises EArquivoDesfazer.
void Parametro(db::TConsulta& c, const QString& nome, const QString& valor, const TipoColuna& tipo)
{
    if (valor.isNull()) {
        c.ParamNulo(nome);
        return;
    }
    if (tipo.Real) {
        bool ok = false;
        const double d = valor.toDouble(&ok);
        if (!ok)
            throw EArquivoDesfazer(QStringLiteral("Valor \"%1\" não é um número.").arg(valor));
        c.ParamDouble(nome, d);
        return;
    }
    std::int64_t digitos = 0;
    int escala = 0;
    if (Escalado(valor, digitos, escala)) {
        c.ParamEscalado(nome, digitos, escala);
        return;
    }
    // A double's text in a column that is exact today: the server rounds it
    // to the column's scale, as it would any number given to it.
    bool ok = false;
    const double d = valor.toDouble(&ok);
    if (!ok)
        throw EArquivoDesfazer(QStringLiteral("Valor \"%1\" não é um número.").arg(valor));
    c.ParamDouble(nome, d);
}

// Parameter names for column i of batch row r: key 0 of row 3 is K0_3, its after value D0_3, its
// before value A0_3.
QString NomeChave(qsizetype i, int r) { return QStringLiteral("K%1_%2").arg(i).arg(r); }
QString NomeDepois(qsizetype i, int r) { return QStringLiteral("D%1_%2").arg(i).arg(r); }
QString NomeAntes(qsizetype i, int r) { return QStringLiteral("A%1_%2").arg(i).arg(r); }

} // namespace

namespace {

// An EXECUTE BLOCK's input parameters for `n` rows of `t`, each of its
// column's own type: the keys (:Ki_r), the values the run wrote (:Di_r)
// and, with `antes`, the previous ones (:Ai_r).
QString Entradas(const TabelaDesfazer& t, int n, bool antes)
{
    const QString tabela = IdentificadorSql(t.Nome);
    QStringList entradas;
    auto entrada = [&](const QString& nome, const QString& coluna) {
        // Each parameter is declared with its column's type rather than the type of what Preparar
        // binds to it.
        entradas.append(QStringLiteral("%1 TYPE OF COLUMN %2.%3 = :%1").arg(nome, tabela, IdentificadorSql(coluna)));
    };
    for (int r = 0; r < n; ++r) {
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            entrada(NomeChave(i, r), t.Chave[i]);
        for (qsizetype i = 0; i < t.Valores.size(); ++i) {
            entrada(NomeDepois(i, r), t.Valores[i]);
            if (antes)
                entrada(NomeAntes(i, r), t.Valores[i]);
        }
    }
    return entradas.join(QStringLiteral(",\n"));
}

// A block parameter inside the block: written :"NAME", which the client's
// parameter names (:NAME) leave alone.
QString Variavel(const QString& nome) { return QStringLiteral(":\"%1\"").arg(nome); }

} // namespace

// The rows in one MERGE from a UNION of the block's parameters (each SELECT
// is a context), the count of rows it changed returned at once: a batch is
// one round trip.
QString ComandoLote(const TabelaDesfazer& t, int n, qint64 transacao)
{
    QStringList linhas;
    for (int r = 0; r < n; ++r) {
        QStringList campos;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            campos.append(Variavel(NomeChave(i, r)) + (r == 0 ? QStringLiteral(" AS K%1").arg(i) : QString()));
        for (qsizetype i = 0; i < t.Valores.size(); ++i) {
            campos.append(Variavel(NomeDepois(i, r)) + (r == 0 ? QStringLiteral(" AS D%1").arg(i) : QString()));
            campos.append(Variavel(NomeAntes(i, r)) + (r == 0 ? QStringLiteral(" AS A%1").arg(i) : QString()));
        }
        linhas.append(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(campos.join(QStringLiteral(", "))));
    }
    QStringList on;
    QStringList sets;
    for (qsizetype i = 0; i < t.Chave.size(); ++i)
        on.append(QStringLiteral("X.%1 = V.K%2").arg(IdentificadorSql(t.Chave[i])).arg(i));
    for (qsizetype i = 0; i < t.Valores.size(); ++i) {
        // IS NOT DISTINCT FROM lets a NULL the run wrote match a NULL still there, where = would
        // never be true.
        on.append(QStringLiteral("X.%1 IS NOT DISTINCT FROM V.D%2").arg(IdentificadorSql(t.Valores[i])).arg(i));
        sets.append(QStringLiteral("%1 = V.A%2").arg(IdentificadorSql(t.Valores[i])).arg(i));
    }
    // A row that a later transaction rewrote has another record version and is left out, even if
    // its values are the same again.
    on.append(QStringLiteral("X.RDB$RECORD_VERSION = %1").arg(transacao));
    // ROW_COUNT is the number of rows the MERGE set back; Enviar compares it with the number of
    // rows sent.
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (N INTEGER) AS BEGIN\nMERGE INTO %2 X USING (%3) V ON %4 "
                          "WHEN MATCHED THEN UPDATE SET %5;\nN = ROW_COUNT;\nSUSPEND;\nEND")
        .arg(Entradas(t, n, true), IdentificadorSql(t.Nome), linhas.join(QStringLiteral("\nUNION ALL ")),
             on.join(QStringLiteral(" AND ")), sets.join(QStringLiteral(", ")));
}

// One test per row (a context each): the rows that are not found are
// returned by their index.
QString ComandoDeixadas(const TabelaDesfazer& t, int n, qint64 transacao, bool restauradas)
{
    const QString tabela = IdentificadorSql(t.Nome);
    QString corpo;
    for (int r = 0; r < n; ++r) {
        QStringList onde;
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            onde.append(QStringLiteral("%1 = %2").arg(IdentificadorSql(t.Chave[i]), Variavel(NomeChave(i, r))));
        // After the MERGE, a restored row is one this transaction wrote, so its key and record
        // version are enough and the values are not tested again.
        if (restauradas) {
            onde.append(QStringLiteral("RDB$RECORD_VERSION = CURRENT_TRANSACTION"));
        } else {
            // Without applying, a row counts as restorable when it still holds the run's values
            // under the run's transaction, the same test the MERGE makes.
            for (qsizetype i = 0; i < t.Valores.size(); ++i)
                onde.append(QStringLiteral("%1 IS NOT DISTINCT FROM %2")
                                .arg(IdentificadorSql(t.Valores[i]), Variavel(NomeDepois(i, r))));
            onde.append(QStringLiteral("RDB$RECORD_VERSION = %1").arg(transacao));
        }
        // Padding rows have NULL keys and never exist, so their indexes come back too; Enviar
        // ignores indexes past its real rows.
        corpo += QStringLiteral("IF (NOT EXISTS (SELECT 1 FROM %1 WHERE %2)) THEN BEGIN R = %3; SUSPEND; END\n")
                     .arg(tabela, onde.join(QStringLiteral(" AND ")))
                     .arg(r);
    }
    QString entradas;
    if (restauradas) {
        // Only keys are declared, matching Preparar, which binds only keys for this test.
        TabelaDesfazer soChave;
        soChave.Nome = t.Nome;
        soChave.Chave = t.Chave;
        entradas = Entradas(soChave, n, false);
    } else {
        entradas = Entradas(t, n, false);
    }
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (R INTEGER) AS BEGIN\n%2END").arg(entradas, corpo);
}

// Both commands run on the same connection. An uncovered table gets no names and keeps only its
// name and coverage in Resultado.
TLoteTabela::TLoteTabela(db::TConexao& conexao, const TabelaDesfazer& t, std::vector<TipoColuna> tipos,
                         qint64 transacao, bool aplicar)
    : Tabela(t)
    , Tipos(std::move(tipos))
    , Transacao(transacao)
    , Aplicando(aplicar)
    , Principal(conexao)
    , Conferencia(conexao)
{
    Resultado.Nome = t.Nome;
    Resultado.Coberta = t.Coberta();
    if (!t.Coberta())
        return;
    // The names are built once for a full batch, row by row: keys, then every after value, then
    // every before value. PorLinha is their count per row.
    PorLinha = t.Chave.size() + 2 * t.Valores.size();
    Nomes.reserve(static_cast<std::size_t>(PorLinha) * LinhasPorLote);
    for (int r = 0; r < LinhasPorLote; ++r) {
        for (qsizetype i = 0; i < t.Chave.size(); ++i)
            Nomes.push_back(NomeChave(i, r));
        for (qsizetype i = 0; i < t.Valores.size(); ++i)
            Nomes.push_back(NomeDepois(i, r));
        for (qsizetype i = 0; i < t.Valores.size(); ++i)
            Nomes.push_back(NomeAntes(i, r));
    }
}

const QString& TLoteTabela::Chave(qsizetype i, int r) const
{
    return Nomes[static_cast<std::size_t>(r * PorLinha + i)];
}

const QString& TLoteTabela::Depois(qsizetype i, int r) const
{
    // Example: 1 key and 2 values give PorLinha 5, so D1_1 sits at 1*5+1+1 = 7.
    return Nomes[static_cast<std::size_t>(r * PorLinha + Tabela.Chave.size() + i)];
}

const QString& TLoteTabela::Antes(qsizetype i, int r) const
{
    return Nomes[static_cast<std::size_t>(r * PorLinha + Tabela.Chave.size() + Tabela.Valores.size() + i)];
}

void TLoteTabela::Acrescentar(const LinhaDesfazer& l)
{
    // A full batch is sent at once; fewer rows wait for Concluir.
    Pendentes.push_back(l);
    if (static_cast<int>(Pendentes.size()) == LinhasPorLote)
        Concluir();
}

void TLoteTabela::Concluir()
{
    // Sends whatever is queued; rows queued after the last full batch are neither sent nor counted
    // unless this is called.
    if (Pendentes.empty())
        return;
    Enviar();
    Pendentes.clear();
}

template <typename Texto> void TLoteTabela::Preparar(TComando& c, const Texto& texto, bool depois, bool antes)
{
    const int n = static_cast<int>(Pendentes.size());
    // A table's last batch reuses the full statement, its unused rows NULL
    // (they match nothing, and a NULL travels as a bit); a table smaller
    // than a batch gets a statement of its size.
    if (c.Linhas != n && c.Linhas != LinhasPorLote) {
        // Example: a first full batch builds a LinhasPorLote-row statement; a later batch of 7
        // keeps it and binds rows 7 onward as NULL; a first batch of 7 builds a 7-row statement.
        c.Consulta.DefinirSQL(texto(n));
        c.Linhas = n;
    }
    // Runs to c.Linhas, not n, so every parameter the statement declares is bound, padding
    // included.
    for (int r = 0; r < c.Linhas; ++r) {
        const LinhaDesfazer* l = r < n ? &Pendentes[static_cast<std::size_t>(r)] : nullptr;
        for (qsizetype i = 0; i < Tabela.Chave.size(); ++i) {
            if (l)
                c.Consulta.ParamTexto(Chave(i, r), l->Chave[i]);
            else
                c.Consulta.ParamNulo(Chave(i, r));
        }
        for (qsizetype i = 0; i < Tabela.Valores.size(); ++i) {
            const TipoColuna& tipo = Tipos[static_cast<std::size_t>(i)];
            if (depois && l)
                Parametro(c.Consulta, Depois(i, r), l->Depois[i], tipo);
            else if (depois)
                c.Consulta.ParamNulo(Depois(i, r));
            if (antes && l)
                Parametro(c.Consulta, Antes(i, r), l->Antes[i], tipo);
            else if (antes)
                c.Consulta.ParamNulo(Antes(i, r));
        }
    }
}

std::set<int> TLoteTabela::Indices(db::TConsulta& c) const
{
    std::set<int> indices;
    // Collects every R the block returned, padding indexes included, and closes the query so the
    // command can run again for the next batch.
    for (c.Abrir(); !c.Fim(); c.Proximo())
        indices.insert(static_cast<int>(c.CampoInteiro(QStringLiteral("R"))));
    c.Fechar();
    return indices;
}

void TLoteTabela::Enviar()
{
    const int n = static_cast<int>(Pendentes.size());
    std::set<int> deixadas;
    if (Aplicando) {
        Preparar(
            Principal, [&](int linhas) { return ComandoLote(Tabela, linhas, Transacao); }, true, true);
        Principal.Consulta.Abrir();
        // The block returns one row holding N.
        const std::int64_t mudadas = Principal.Consulta.CampoInteiro(QStringLiteral("N"));
        Principal.Consulta.Fechar();
        if (mudadas < n) {
            // A row of the file that this transaction did not change had
            // other values than the update's: changed since, or gone.
            Preparar(
                Conferencia, [&](int linhas) { return ComandoDeixadas(Tabela, linhas, Transacao, true); }, false,
                false);
            // The check runs only when fewer rows changed than were sent, so a batch that is fully
            // restored costs one round trip.
            deixadas = Indices(Conferencia.Consulta);
        }
    } else {
        // Nothing is written here: one block finds the rows that no longer hold the run's values.
        Preparar(
            Principal, [&](int linhas) { return ComandoDeixadas(Tabela, linhas, Transacao, false); }, true, false);
        deixadas = Indices(Principal.Consulta);
    }
    // Only real rows are looked at, so indexes from padding never count.
    for (int r = 0; r < n; ++r) {
        const LinhaDesfazer& l = Pendentes[static_cast<std::size_t>(r)];
        if (deixadas.count(r) == 0) {
            ++Resultado.Restauraveis;
            if (Tabela.Nome == QLatin1String("PRODUTOS"))
                ++Produtos;
        } else {
            // The row's key columns joined with ", " (for example "10, 3") name the row left as it
            // stands.
            Resultado.Alteradas.append(l.Chave.join(QStringLiteral(", ")));
        }
    }
}

} // namespace quorvat
