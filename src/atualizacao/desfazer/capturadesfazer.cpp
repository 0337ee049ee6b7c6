#include "atualizacao/desfazer/capturadesfazer.h"

#include "db/consulta.h"
#include "db/leituragrupos.h"
#include "atualizacao/desfazer/saidacsv.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_set>

namespace quorvat {

namespace {

QString Coluna(const QString& alias, const QString& coluna)
{
    return alias + QStringLiteral(".\"") + QString(coluna).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The key columns, then the value columns.
QString Colunas(const QString& alias, const TabelaDesfazer& t)
{
    QStringList colunas;
    for (const QString& c : t.Chave + t.Valores)
        colunas.append(Coluna(alias, c));
    return colunas.join(QStringLiteral(", "));
}

// A column's type, as a variable of it is declared.
QString TipoColuna(const QString& tabela, const QString& coluna)
{
    auto nome = [](const QString& n) {
        return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    return QStringLiteral("TYPE OF COLUMN %1.%2").arg(nome(tabela), nome(coluna));
}

// The types of the key columns, then of the value columns.
QStringList Tipos(const TabelaDesfazer& t)
{
    QStringList tipos;
    for (const QString& c : t.Chave + t.Valores)
        tipos.append(TipoColuna(t.Nome, c));
    return tipos;
}

// Every row of `sql` (columns of types `tipos`), in the order the server
// reads them, in few round trips.
db::TLinhasLidas Ler(db::TConexao& conexao, const QString& sql, const QStringList& tipos)
{
    return db::LerEmGrupos(conexao, sql, tipos);
}

int NumeroColunas(const TabelaDesfazer& t) { return static_cast<int>(t.Chave.size() + t.Valores.size()); }

// A row of a read whose select list is a table's key columns, then its
// value columns.
struct Linha {
    const db::TLinhasLidas* Lidas;
    int Numero;
    int Chaves;
    // Read while the update's transaction held the row: its committed
    // version is then exactly the one the transaction replaced.
    bool Mantida = true;
    // Still in reach when last read (a row that left it is no previous
    // version of anything the update changes).
    bool Presente = true;
    // Where the row with this key came in the first reading, or -1.
    int Ordem = -1;
    const db::TValor& Valor(int coluna) const { return Lidas->Valor(Numero, coluna); }
    QStringList Chave() const
    {
        QStringList chave;
        for (int c = 0; c < Chaves; ++c)
            chave.append(db::TextoValor(Valor(c)));
        return chave;
    }
};

struct HashChave {
    size_t operator()(const Linha& l) const noexcept
    {
        size_t h = 0;
        for (int c = 0; c < l.Chaves; ++c)
            h = h * 31 + db::qHash(l.Valor(c));
        return h;
    }
};

struct MesmaChave {
    bool operator()(const Linha& a, const Linha& b) const
    {
        for (int c = 0; c < a.Chaves; ++c)
            if (!db::ValoresIguais(a.Valor(c), b.Valor(c)))
                return false;
        return true;
    }
};

Erro SemValoresAnteriores(const QStringList& chave, const QString& tabela)
{
    return Erro(QStringLiteral("A linha %1 da tabela %2 foi alterada durante a atualização, mas seus valores "
                               "anteriores não puderam ser lidos para o arquivo de desfazer. Nada foi alterado.")
                    .arg(chave.join(QStringLiteral(", ")), tabela));
}

const AlcanceTabela* AlcanceDe(const std::vector<AlcanceTabela>& alcance, const TabelaDesfazer& t)
{
    const auto a =
        std::find_if(alcance.begin(), alcance.end(), [&](const AlcanceTabela& x) { return x.Tabela == t.Nome; });
    return t.Coberta() && a != alcance.end() ? &*a : nullptr;
}

// The committed version of the rows in reach.
QString SelecaoAlcance(const TabelaDesfazer& t, const AlcanceTabela& a)
{
    return QStringLiteral("SELECT %1 FROM %2 %3 WHERE %4").arg(Colunas(a.Alias, t), t.Nome, a.Alias, a.Condicao);
}

// The committed version of the rows written by transaction `desde` or a
// later one, in reach or not, and whether they are in reach (1) or not.
QString SelecaoDesde(const TabelaDesfazer& t, const AlcanceTabela& a, qint64 desde)
{
    return QStringLiteral("SELECT %1, IIF(%4, 1, 0) FROM %2 %3 WHERE %3.RDB$RECORD_VERSION >= %5")
        .arg(Colunas(a.Alias, t), t.Nome, a.Alias, a.Condicao)
        .arg(desde);
}

// What the transaction wrote in `t`: the key columns, then the value
// columns; in key order when `emOrdem`.
db::TLinhasLidas LerEscritasDe(db::TConexao& conexao, const TabelaDesfazer& t, bool emOrdem)
{
    QStringList ordem;
    if (emOrdem)
        for (qsizetype c = 0; c < t.Chave.size(); ++c)
            ordem.append(QStringLiteral("C%1").arg(c));
    return db::LerEmGrupos(conexao,
                           QStringLiteral("SELECT %1 FROM %2 X WHERE X.RDB$RECORD_VERSION = CURRENT_TRANSACTION")
                               .arg(Colunas(QStringLiteral("X"), t), t.Nome),
                           Tipos(t), ordem.join(QStringLiteral(", ")));
}

} // namespace

// A table's previous values: the reads, and their rows by key (a row read
// again replaces the one read before).
struct TCapturaDesfazer::Anteriores {
    std::deque<db::TLinhasLidas> Leituras;
    std::unordered_set<Linha, HashChave, MesmaChave> PorChave;
    // Changed after the reading began: the rows held then, by key, and
    // whether their key has the single column they are known by.
    bool AlteradaDepois = false;
    bool ChaveSimples = false;
    QSet<QString> Mantidas;

    bool Mantida(const Linha& linha) const { return ChaveSimples && Mantidas.contains(db::TextoValor(linha.Valor(0))); }

    // `mantidas`: every row read is held by the transaction; otherwise a row
    // is known held when it is among Mantidas.
    // `noAlcance`: the column telling, when it is not 1, that the row has
    // left the reach since an earlier reading (its row there is dropped).
    void Acrescentar(db::TLinhasLidas lidas, int chaves, bool mantidas, int noAlcance = -1)
    {
        const db::TLinhasLidas& guardadas = Leituras.emplace_back(std::move(lidas));
        const bool primeira = Leituras.size() == 1;
        PorChave.reserve(PorChave.size() + static_cast<size_t>(guardadas.Total()));
        for (int i = 0; i < guardadas.Total(); ++i) {
            Linha linha{&guardadas, i, chaves};
            if (!mantidas && AlteradaDepois)
                linha.Mantida = Mantida(linha);
            if (noAlcance >= 0) {
                const db::TValor& v = guardadas.Valor(i, noAlcance);
                linha.Presente = v.T == db::TValor::Tipo::Inteiro && v.I == 1;
            }
            if (primeira) {
                linha.Ordem = i;
                EmOrdem.push_back(linha);
            }
            // Most rows are new: one search of the key for those.
            auto lida = PorChave.end();
            if (linha.Presente) {
                const auto [posicao, nova] = PorChave.insert(linha);
                if (nova)
                    continue;
                lida = posicao;
            } else {
                lida = PorChave.find(linha);
                if (lida == PorChave.end())
                    continue;
            }
            linha.Ordem = lida->Ordem;
            if (linha.Ordem >= 0)
                EmOrdem[static_cast<std::size_t>(linha.Ordem)] = linha;
            PorChave.erase(lida);
            if (linha.Presente)
                PorChave.insert(linha);
        }
    }

    // The previous version of a written row, or null. A table's rows come
    // in the order they lie in it, both when the transaction's own versions
    // are read and when the committed ones are: the row after the last one
    // found in the first reading is tried before a search by key.
    // `seguinte` carries that position from one written row to the next.
    const Linha* Anterior(const Linha& escrita, std::size_t& seguinte) const
    {
        if (seguinte < EmOrdem.size() && EmOrdem[seguinte].Presente && MesmaChave{}(EmOrdem[seguinte], escrita))
            return &EmOrdem[seguinte++];
        const auto anterior = PorChave.find(escrita);
        if (anterior == PorChave.end())
            return nullptr;
        if (anterior->Ordem >= 0)
            seguinte = static_cast<std::size_t>(anterior->Ordem) + 1;
        return &*anterior;
    }

private:
    // The rows of the first reading in the order read, each replaced by the
    // row of a later reading with its key.
    std::vector<Linha> EmOrdem;
};

TCapturaDesfazer::TCapturaDesfazer(db::TConexao& conexao) : FConexao(conexao)
{
    for (const TabelaAlterada& t : TabelasAlteradas())
        FTabelas.push_back(TabelaDesfazer{t.Nome, {}, t.Valores, {}, {}});
}

TCapturaDesfazer::~TCapturaDesfazer()
{
    if (FAnteriores.valid())
        FAnteriores.wait();
}

QStringList TCapturaDesfazer::LerChaves()
{
    db::ParametrosConexao parametros = FConexao.Parametros();
    parametros.SomenteLeitura = true;
    parametros.AutoCommit = true;
    FConexaoAnteriores = std::make_unique<db::TConexao>(parametros);
    FConexaoAnteriores->Conectar();
    QStringList nomes;
    for (const TabelaDesfazer& t : FTabelas)
        nomes.append(t.Nome);
    const std::vector<QStringList> chaves = ChavesPrimarias(*FConexaoAnteriores, nomes);
    QStringList semChave;
    for (std::size_t i = 0; i < FTabelas.size(); ++i) {
        FTabelas[i].Chave = chaves[i];
        if (FTabelas[i].Chave.isEmpty())
            semChave.append(FTabelas[i].Nome);
    }
    return semChave;
}

void TCapturaDesfazer::LerAntesDaConfirmacao(const std::vector<AlcanceTabela>& alcance)
{
    // Every transaction that may commit from now on is at least as recent as
    // the oldest one not committed yet: a version read below that an older
    // one wrote stays the last of its row unless a later one writes another.
    // This reading only spares work: where it fails, the update reads every
    // row once it holds them, and that reading reports what goes wrong.
    try {
        db::TConsulta consulta(*FConexaoAnteriores);
        consulta.DefinirSQL(QStringLiteral("SELECT MON$OLDEST_TRANSACTION FROM MON$DATABASE"));
        consulta.Abrir();
        if (consulta.Fim() || consulta.CampoNulo(QStringLiteral("MON$OLDEST_TRANSACTION")))
            return;
        const qint64 desde = consulta.CampoInteiro(QStringLiteral("MON$OLDEST_TRANSACTION"));
        consulta.Fechar();
        std::vector<std::optional<LidasAntes>> lidas(FTabelas.size());
        for (std::size_t i = 0; i < FTabelas.size(); ++i)
            if (const AlcanceTabela* a = AlcanceDe(alcance, FTabelas[i]))
                lidas[i] =
                    LidasAntes{*a, Ler(*FConexaoAnteriores, SelecaoAlcance(FTabelas[i], *a), Tipos(FTabelas[i]))};
        FLidasAntes = std::move(lidas);
        FDesde = desde;
    } catch (const db::EBancoDados&) {
        FLidasAntes.clear();
        FDesde.reset();
    }
}

void TCapturaDesfazer::LerEscritas(const std::vector<AlcanceTabela>& alcance)
{
    std::vector<std::optional<db::TLinhasLidas>> escritas(FTabelas.size());
    for (std::size_t i = 0; i < FTabelas.size(); ++i)
        if (AlcanceDe(alcance, FTabelas[i]))
            escritas[i] = LerEscritasDe(FConexao, FTabelas[i], true);
    FEscritas = std::move(escritas);
}

QStringList TCapturaDesfazer::ChavesEscritas(const QString& tabela) const
{
    QStringList chaves;
    for (std::size_t i = 0; i < FTabelas.size() && i < FEscritas.size(); ++i)
        if (FTabelas[i].Nome == tabela && FEscritas[i]) {
            chaves.reserve(FEscritas[i]->Total());
            for (int l = 0; l < FEscritas[i]->Total(); ++l)
                chaves.append(db::TextoValor(FEscritas[i]->Valor(l, 0)));
        }
    return chaves;
}

void TCapturaDesfazer::LerAnteriores(const std::vector<AlcanceTabela>& alcance,
                                     std::vector<LinhasMantidas> alteradasDepois)
{
    // A statement run after this call may change any table, not only the
    // ones named: a trigger can write a row the transaction does not hold
    // yet, whose committed version read below another user may still
    // change. The rows each other covered table holds now are known
    // exactly, so any other row it writes later is read again once held.
    for (std::size_t i = 0; i < FTabelas.size(); ++i) {
        const TabelaDesfazer& t = FTabelas[i];
        const bool nomeada = std::any_of(alteradasDepois.begin(), alteradasDepois.end(),
                                         [&](const LinhasMantidas& m) { return m.Tabela == t.Nome; });
        if (nomeada || !t.Coberta())
            continue;
        LinhasMantidas mantidas{t.Nome, {}};
        if (t.Chave.size() == 1 && i < FEscritas.size() && FEscritas[i]) {
            mantidas.Chaves = ChavesEscritas(t.Nome);
        } else if (t.Chave.size() == 1) {
            const db::TLinhasLidas chaves =
                Ler(FConexao,
                    QStringLiteral("SELECT %1 FROM %2 X WHERE X.RDB$RECORD_VERSION = CURRENT_TRANSACTION")
                        .arg(Coluna(QStringLiteral("X"), t.Chave[0]), t.Nome),
                    {TipoColuna(t.Nome, t.Chave[0])});
            for (int l = 0; l < chaves.Total(); ++l)
                mantidas.Chaves.append(db::TextoValor(chaves.Valor(l, 0)));
        }
        alteradasDepois.push_back(std::move(mantidas));
    }
    std::vector<std::optional<AlcanceTabela>> alcances;
    FAlcancadas.clear();
    for (const TabelaDesfazer& t : FTabelas) {
        const AlcanceTabela* a = AlcanceDe(alcance, t);
        alcances.push_back(a ? std::optional<AlcanceTabela>(*a) : std::nullopt);
        FAlcancadas.push_back(a != nullptr);
    }
    FAnteriores = std::async(
        std::launch::async, [this, alcances = std::move(alcances), alteradasDepois = std::move(alteradasDepois)]() {
            std::vector<std::shared_ptr<Anteriores>> anteriores;
            for (std::size_t i = 0; i < FTabelas.size(); ++i) {
                const TabelaDesfazer& t = FTabelas[i];
                auto daTabela = std::make_shared<Anteriores>();
                for (const LinhasMantidas& m : alteradasDepois) {
                    if (m.Tabela != t.Nome)
                        continue;
                    daTabela->AlteradaDepois = true;
                    daTabela->ChaveSimples = t.Chave.size() == 1;
                    daTabela->Mantidas.reserve(m.Chaves.size());
                    for (const QString& chave : m.Chaves)
                        daTabela->Mantidas.insert(chave);
                }
                const int chaves = static_cast<int>(t.Chave.size());
                if (const std::optional<AlcanceTabela>& a = alcances[i]) {
                    LidasAntes* antes = FDesde && i < FLidasAntes.size() && FLidasAntes[i] &&
                                                FLidasAntes[i]->Alcance.Condicao == a->Condicao
                                            ? &*FLidasAntes[i]
                                            : nullptr;
                    if (antes) {
                        // Read before the question: only the rows in reach
                        // written since by a transaction that may have
                        // committed after that reading are read again.
                        daTabela->Acrescentar(std::move(antes->Linhas), chaves, false);
                        daTabela->Acrescentar(Ler(*FConexaoAnteriores, SelecaoDesde(t, *a, *FDesde),
                                                  Tipos(t) << QStringLiteral("INTEGER")),
                                              chaves, false, NumeroColunas(t));
                    } else {
                        daTabela->Acrescentar(Ler(*FConexaoAnteriores, SelecaoAlcance(t, *a), Tipos(t)), chaves, false);
                    }
                }
                anteriores.push_back(std::move(daTabela));
            }
            return anteriores;
        });
}

namespace {

// The committed versions of the rows with these keys, a batch at a time.
void RelerPorChave(db::TConexao& conexao, const TabelaDesfazer& t, const std::vector<QStringList>& chaves,
                   TCapturaDesfazer::Anteriores& anteriores)
{
    constexpr std::size_t Lote = 100;
    db::TConsulta consulta(conexao);
    for (std::size_t inicio = 0; inicio < chaves.size(); inicio += Lote) {
        const std::size_t n = std::min(Lote, chaves.size() - inicio);
        QStringList linhas;
        for (std::size_t i = 0; i < n; ++i) {
            QStringList iguais;
            for (qsizetype c = 0; c < t.Chave.size(); ++c)
                iguais.append(
                    QStringLiteral("%1 = :C%2_%3").arg(Coluna(QStringLiteral("X"), t.Chave[c])).arg(i).arg(c));
            linhas.append(QLatin1Char('(') + iguais.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
        }
        const QString sql = QStringLiteral("SELECT %1 FROM %2 X WHERE %3")
                                .arg(Colunas(QStringLiteral("X"), t), t.Nome, linhas.join(QStringLiteral(" OR ")));
        if (consulta.SQL() != sql)
            consulta.DefinirSQL(sql);
        for (std::size_t i = 0; i < n; ++i)
            for (qsizetype c = 0; c < t.Chave.size(); ++c)
                consulta.ParamTexto(QStringLiteral("C%1_%2").arg(i).arg(c), chaves[inicio + i][c]);
        consulta.Abrir();
        anteriores.Acrescentar(consulta.Linhas(), static_cast<int>(t.Chave.size()), true);
    }
}

} // namespace

std::vector<TabelaDesfazer> TCapturaDesfazer::Resultado()
{
    if (!FAnteriores.valid())
        throw Erro(QStringLiteral("Os valores anteriores para o arquivo de desfazer não foram lidos."));
    // What the transaction wrote: the rows whose record version is its own.
    std::vector<db::TLinhasLidas> lidasAqui(FTabelas.size());
    std::vector<const db::TLinhasLidas*> depois(FTabelas.size(), nullptr);
    for (std::size_t i = 0; i < FTabelas.size(); ++i) {
        depois[i] = &lidasAqui[i];
        if (!FAlcancadas[i])
            continue;
        if (i < FEscritas.size() && FEscritas[i])
            depois[i] = &*FEscritas[i];
        else
            lidasAqui[i] = LerEscritasDe(FConexao, FTabelas[i], false);
    }

    const std::vector<std::shared_ptr<Anteriores>> antes = FAnteriores.get();
    std::vector<TabelaDesfazer> resultado;
    for (std::size_t i = 0; i < FTabelas.size(); ++i) {
        TabelaDesfazer dados = FTabelas[i];
        const int chaves = static_cast<int>(dados.Chave.size());
        const int valores = static_cast<int>(dados.Valores.size());
        const db::TLinhasLidas& escritas = *depois[i];
        Anteriores& anteriores = *antes[i];

        TSaidaCsv saida;
        saida.Reservar(qsizetype{escritas.Total()} * (chaves + 2 * valores) * 12);
        QByteArray inicio = "linha,\"" + dados.Nome.toUtf8().replace('"', "\"\"") + '"';
        auto gravar = [&](const Linha& escrita, const Linha& anterior) {
            bool iguais = true;
            for (int v = chaves; v < chaves + valores && iguais; ++v)
                iguais = db::ValoresIguais(anterior.Valor(v), escrita.Valor(v));
            if (iguais)
                return;
            saida.Nome(inicio.constData());
            for (int c = 0; c < chaves; ++c)
                saida.Chave(escrita.Valor(c));
            for (int v = 0; v < valores; ++v)
                saida.Valor(anterior.Valor(chaves + v), dados.Valores[v]);
            for (int v = 0; v < valores; ++v)
                saida.Valor(escrita.Valor(chaves + v), dados.Valores[v]);
            saida.Fim();
        };
        // The rows the transaction did not hold when the reading began wait
        // for their committed version to be read again, now that it holds
        // them.
        std::vector<int> adiadas;
        std::size_t seguinte = 0;
        for (int l = 0; l < escritas.Total(); ++l) {
            const Linha escrita{&escritas, l, chaves};
            if (const Linha* anterior = anteriores.Anterior(escrita, seguinte); anterior && anterior->Mantida)
                gravar(escrita, *anterior);
            else if (anteriores.AlteradaDepois && !anteriores.Mantida(escrita))
                adiadas.push_back(l);
            else
                throw SemValoresAnteriores(escrita.Chave(), dados.Nome);
        }
        if (!adiadas.empty()) {
            std::vector<QStringList> relidas;
            relidas.reserve(adiadas.size());
            for (const int l : adiadas)
                relidas.push_back(Linha{&escritas, l, chaves}.Chave());
            RelerPorChave(*FConexaoAnteriores, dados, relidas, anteriores);
            for (const int l : adiadas) {
                const Linha escrita{&escritas, l, chaves};
                const auto anterior = anteriores.PorChave.find(escrita);
                if (anterior == anteriores.PorChave.end() || !anterior->Mantida)
                    throw SemValoresAnteriores(escrita.Chave(), dados.Nome);
                gravar(escrita, *anterior);
            }
        }
        dados.LinhasGravadas = std::move(saida.Bytes());
        resultado.push_back(std::move(dados));
    }
    return resultado;
}

} // namespace quorvat
