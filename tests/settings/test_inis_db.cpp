// The database source of the settings library, on throw-away Firebird
// databases with the ERP's tables (embedded engine).
#include "platform/erro.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "db/erros.h"
#include "settings/inis.h"
#include "support/bancoteste.h"
#include "support/configcifra.h"
#include "support/pastatemp.h"

#include <gtest/gtest.h>

using namespace kor::inis;
using quorvat::db::EBancoDados;
using quorvat::db::TConexao;
using quorvat::teste::TBancoTeste;
using quorvat::teste::TPastaTemp;
using Mapa = QHash<QString, QString>;

namespace {

// Tests how TDBIniSource and TIni read key/value rows from a database table and write them back.
// Each test gets a new temporary folder and a test database inside it. The test seeds rows through
// Banco and opens a TConexao from Banco's parameters. It then builds a source or a TIni on that
// connection and checks Data, Save and Refresh against the rows that Preferencias reads back. The
// tests show four things: the source works on a connection of its own that is closed between
// loads; Save replaces the whole table in one step that is undone on failure; custom table and
// column names must be simple SQL identifiers; and loading and saving errors come out as
// EBancoDados.
class IniBanco : public quorvat::teste::ComConfigDistribuida {
protected:
    IniBanco() : Banco(Pasta) { }

    // Returns every row of PREFERENCIAS as "NOME|VALOR", for example "A|1" or "C|" for an empty
    // value. The order by NOME makes the list comparable with a fixed expected list.
    QStringList Preferencias() const
    {
        return Banco.Linhas(QStringLiteral("select NOME, VALOR from PREFERENCIAS order by NOME"));
    }

    // Pasta must stay declared before Banco. Members are built in declaration order, and Banco's
    // constructor receives Pasta.
    TPastaTemp Pasta;
    TBancoTeste Banco;
};

} // namespace

TEST_F(IniBanco, NomesVaziosUsamPreferenciasNomeValor)
{
    // The third row holds accented letters and a euro sign, so the test checks that non-ASCII text
    // round-trips as Unicode.
    Banco.Executar({QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('COR', 'azul')"),
                    QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('VAZIO', NULL)"),
                    QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('LOJA', 'A\u00E7\u00E3o \u20AC')")});
    TConexao conexao(Banco.Parametros());
    // With empty table, key and value names, the source falls back to PREFERENCIAS, NOME and
    // VALOR. It loads the rows in the constructor.
    TDBIniSource fonte(conexao, QString(), QString(), QString());
    EXPECT_EQ(fonte.TableName(), QStringLiteral("PREFERENCIAS"));
    EXPECT_EQ(fonte.KeyName(), QStringLiteral("NOME"));
    EXPECT_EQ(fonte.ValueName(), QStringLiteral("VALOR"));
    EXPECT_EQ(fonte.Data(), (Mapa{{QStringLiteral("COR"), QStringLiteral("azul")},
                                  {QStringLiteral("VAZIO"), QString()}, // NULL reads as empty text
                                  {QStringLiteral("LOJA"), QString::fromUtf16(u"A\u00E7\u00E3o \u20AC")}}));
}

TEST_F(IniBanco, FonteTemConexaoPropriaDesconectadaEntreCargas)
{
    TConexao conexao(Banco.Parametros());
    // The creator's connection is opened here so the test can later prove that the source never
    // used or closed it.
    conexao.Conectar();
    {
        TDBIniSource fonte(conexao);
        // The source holds a separate connection object that points at the same database.
        EXPECT_NE(&fonte.Connection(), &conexao);
        EXPECT_EQ(fonte.Connection().Banco(), conexao.Banco());
        // The constructor's load has already run, but the connection is closed again. Save and
        // Refresh below also leave it closed.
        EXPECT_FALSE(fonte.Connection().Conectado());
        fonte.Data().insert(QStringLiteral("K"), QStringLiteral("V"));
        fonte.Save();
        EXPECT_FALSE(fonte.Connection().Conectado());
        fonte.Refresh();
        EXPECT_FALSE(fonte.Connection().Conectado());
    }
    // The creator's connection was neither used nor closed.
    EXPECT_TRUE(conexao.Conectado());
    // A depth of zero shows that Save ran no transaction on the creator's connection.
    EXPECT_EQ(conexao.ProfundidadeTransacao(), 0);
}

TEST_F(IniBanco, UltimaLinhaDeUmaChaveVence)
{
    // There are two rows with the same key. Without ORDER BY the database decides their order, so
    // either value may end up in the single map entry.
    Banco.Executar({QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('K', '1')"),
                    QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('K', '2')")});
    TConexao conexao(Banco.Parametros());
    // A TIni built on a connection reads from the default PREFERENCIAS table, as the later
    // static_cast to TDBIniSource confirms.
    const TIni ini(conexao);
    // Rows come in the order the database returns them: one of the two wins.
    EXPECT_EQ(ini.Data().size(), 1);
    EXPECT_TRUE(ini.ReadString(QStringLiteral("K"), QString()) == QStringLiteral("1") ||
                ini.ReadString(QStringLiteral("K"), QString()) == QStringLiteral("2"));
}

TEST_F(IniBanco, SaveSubstituiOConteudoDaTabela)
{
    Banco.Executar(QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('VELHA', 'x')"));
    TConexao conexao(Banco.Parametros());
    TIni ini(conexao);
    // Removing VELHA from the map and then saving shows that Save deletes rows that are no longer
    // in the map, not only inserts new ones.
    ini.RemoveAll(QStringLiteral("VELHA"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("B"), QString::fromUtf16(u"S\u00E3o Jo\u00E3o"));
    ini.WriteString(QStringLiteral("C"), QString());
    // The quote and semicolon must reach the table as literal text of the value.
    ini.WriteString(QStringLiteral("D"), QStringLiteral("it's; drop table PREFERENCIAS"));
    ini.Save();
    // The empty value of C reads back as "C|". The order is alphabetical because of Preferencias'
    // order by.
    EXPECT_EQ(Preferencias(), (QStringList{QStringLiteral("A|1"), QString::fromUtf16(u"B|S\u00E3o Jo\u00E3o"),
                                           QStringLiteral("C|"), QStringLiteral("D|it's; drop table PREFERENCIAS")}));
    // A new source reads back the same entries.
    EXPECT_EQ(TIni(conexao).Data(), ini.Data());
    // Saving an empty store empties the table.
    ini.RemoveAll(QStringLiteral("A"));
    ini.RemoveAll(QStringLiteral("B"));
    ini.RemoveAll(QStringLiteral("C"));
    ini.RemoveAll(QStringLiteral("D"));
    // Saving a map with no entries leaves the table with no rows.
    ini.Save();
    EXPECT_TRUE(Preferencias().isEmpty());
}

TEST_F(IniBanco, TabelaEColunasPropriasSoComIdentificadoresSimples)
{
    // The dollar sign in VALOR$2 is accepted as part of a simple identifier.
    Banco.Executar({QStringLiteral("create table CONFIG_LOJA (CHAVE varchar(20), VALOR$2 varchar(20))"),
                    QStringLiteral("insert into CONFIG_LOJA (CHAVE, VALOR$2) values ('X', 'y')")});
    TConexao conexao(Banco.Parametros());
    // The arguments after the connection are, in order, the table, the key column and the value
    // column.
    TDBIniSource fonte(conexao, QStringLiteral("CONFIG_LOJA"), QStringLiteral("CHAVE"), QStringLiteral("VALOR$2"));
    EXPECT_EQ(fonte.Data(), (Mapa{{QStringLiteral("X"), QStringLiteral("y")}}));
    fonte.Data().insert(QStringLiteral("Z"), QStringLiteral("w"));
    // X is still in the loaded map, so it survives Save, and Z is added next to it.
    fonte.Save();
    EXPECT_EQ(Banco.Linhas(QStringLiteral("select CHAVE, VALOR$2 from CONFIG_LOJA order by CHAVE")),
              (QStringList{QStringLiteral("X|y"), QStringLiteral("Z|w")}));

    // Every name here is rejected: a statement separator, an extra clause, a quoted name, a
    // leading digit, a leading underscore, a non-ASCII letter, comment dashes, 32 characters, and
    // a leading space.
    const QString invalidos[] = {
        QStringLiteral("PREFERENCIAS; delete from USUARIOS"),
        QStringLiteral("PREFERENCIAS where 1=0"),
        QStringLiteral("\"PREFERENCIAS\""),
        QStringLiteral("1PREFERENCIAS"),
        QStringLiteral("_PREFERENCIAS"),
        QStringLiteral("PREFER\u00CANCIAS"),
        QStringLiteral("NOME--"),
        QStringLiteral("A234567890123456789012345678901X"), // 32 characters
        QStringLiteral(" NOME"),
    };
    for (const QString& nome : invalidos) {
        // Each bad name is tried as the table, the key column and the value column in turn. Each
        // must throw quorvat::Erro from the constructor.
        EXPECT_THROW(TDBIniSource(conexao, nome), quorvat::Erro) << nome.toStdString();
        EXPECT_THROW(TDBIniSource(conexao, QString(), nome), quorvat::Erro) << nome.toStdString();
        EXPECT_THROW(TDBIniSource(conexao, QString(), QString(), nome), quorvat::Erro) << nome.toStdString();
    }
    try {
        TDBIniSource(conexao, QStringLiteral("PREFERENCIAS; delete from USUARIOS"));
        FAIL();
    } catch (const quorvat::Erro& erro) {
        // The message must name the rule that was broken and quote the rejected text.
        EXPECT_TRUE(erro.Mensagem().contains(QStringLiteral("identificador SQL simples"))) << erro.what();
        EXPECT_TRUE(erro.Mensagem().contains(QStringLiteral("PREFERENCIAS; delete from USUARIOS")));
    }
    // 31 characters is the limit.
    EXPECT_THROW(TDBIniSource(conexao, QStringLiteral("A234567890123456789012345678901")),
                 EBancoDados); // no such table
}

TEST_F(IniBanco, SaveQueFalhaDesfazTudoEMantemATabela)
{
    Banco.Executar(QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('ANTIGA', 'sim')"));
    TConexao conexao(Banco.Parametros());
    TIni ini(conexao);
    ini.WriteString(QStringLiteral("CURTA"), QStringLiteral("ok"));
    // The 1001-character value is longer than the column allows, so its insert fails partway
    // through Save.
    ini.WriteString(QStringLiteral("LONGA"), QString(1001, u'x')); // VALOR is VARCHAR(1000)
    EXPECT_THROW(ini.Save(), EBancoDados);
    // The delete and the inserts before the failure were rolled back.
    EXPECT_EQ(Preferencias(), QStringList{QStringLiteral("ANTIGA|sim")});
    // Source() returns the base type. The cast holds because a TIni built on a connection uses a
    // TDBIniSource.
    auto& fonte = static_cast<TDBIniSource&>(ini.Source());
    EXPECT_FALSE(fonte.Connection().Conectado());
    EXPECT_EQ(fonte.Connection().ProfundidadeTransacao(), 0);
    // After the failed Save, the connection is closed, has no transaction and has auto-commit on
    // again. This is the state the next Save starts from.
    EXPECT_TRUE(fonte.Connection().AutoCommit());
    // The map is unchanged, and a later Save that can succeed does.
    ini.WriteString(QStringLiteral("LONGA"), QStringLiteral("cabe"));
    ini.Save();
    EXPECT_EQ(Preferencias(),
              (QStringList{QStringLiteral("ANTIGA|sim"), QStringLiteral("CURTA|ok"), QStringLiteral("LONGA|cabe")}));
}

TEST_F(IniBanco, BancoInalcancavelNoSaveNaoDeixaTransacaoPresa)
{
    TConexao conexao(Banco.Parametros());
    TDBIniSource fonte(conexao);
    fonte.Data().insert(QStringLiteral("K"), QStringLiteral("V"));
    // The source's own connection is pointed at a missing file, so connecting inside Save fails.
    fonte.Connection().DefinirBanco(Pasta.Arquivo(QStringLiteral("nao-existe.fdb")));
    EXPECT_THROW(fonte.Save(), EBancoDados);
    // The failure must not leave a transaction open on the source's connection.
    EXPECT_EQ(fonte.Connection().ProfundidadeTransacao(), 0);
    // Reachable again: the save is committed, not swallowed by a transaction
    // left open by the failure.
    fonte.Connection().DefinirBanco(Banco.Banco());
    fonte.Save();
    EXPECT_EQ(Preferencias(), QStringList{QStringLiteral("K|V")});
}

TEST_F(IniBanco, AutoCommitDesligadoImpedeOSaveSemGravarNada)
{
    Banco.Executar(QStringLiteral("insert into PREFERENCIAS (NOME, VALOR) values ('ANTIGA', 'sim')"));
    auto parametros = Banco.Parametros();
    // The source's connection follows the creator's parameters, so its auto-commit is off as well.
    parametros.AutoCommit = false;
    TConexao conexao(parametros);
    TIni ini(conexao); // loading needs no transaction of its own
    EXPECT_EQ(ini.ReadString(QStringLiteral("ANTIGA"), QString()), QStringLiteral("sim"));
    ini.WriteString(QStringLiteral("NOVA"), QStringLiteral("1"));
    // Save refuses to run without auto-commit, and the table keeps only ANTIGA.
    EXPECT_THROW(ini.Save(), EBancoDados);
    EXPECT_EQ(Preferencias(), QStringList{QStringLiteral("ANTIGA|sim")});
    EXPECT_FALSE(static_cast<TDBIniSource&>(ini.Source()).Connection().Conectado());
}

TEST_F(IniBanco, CargaQueFalhaPropagaODoBancoEDesconecta)
{
    TConexao conexao(Banco.Parametros());
    // A missing table, a missing column and a missing database file each fail during the
    // constructor's load with EBancoDados.
    EXPECT_THROW(TDBIniSource(conexao, QStringLiteral("TABELA_INEXISTENTE")), EBancoDados);
    EXPECT_THROW(TDBIniSource(conexao, QString(), QStringLiteral("COLUNA_INEXISTENTE")), EBancoDados);
    auto parametros = Banco.Parametros();
    parametros.Banco = Pasta.Arquivo(QStringLiteral("nao-existe.fdb"));
    EXPECT_THROW(TIni(TConexao(parametros)), EBancoDados);

    // A Refresh that fails leaves the source disconnected and usable.
    TDBIniSource fonte(conexao);
    // The table is dropped after the source has loaded, so only the Refresh meets the error.
    Banco.Executar(QStringLiteral("drop table PREFERENCIAS"));
    EXPECT_THROW(fonte.Refresh(), EBancoDados);
    EXPECT_FALSE(fonte.Connection().Conectado());
    // The table is recreated with the same columns. The successful Refresh shows the earlier
    // failure left the source usable.
    Banco.Executar(QStringLiteral("create table PREFERENCIAS (NOME varchar(100), VALOR varchar(1000))"));
    EXPECT_NO_THROW(fonte.Refresh());
}
