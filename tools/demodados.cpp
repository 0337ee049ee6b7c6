// Builds a demonstration machine in a folder: a drive with two installations
// of the ERP ("sistemaskor/matriz/" and "sistemaskor/filial/"), each with its
// enciphered settings file and its own Firebird database (embedded engine)
// holding a company, products, subgroups and tax rules.
//
//   quorvat-demo <folder> <schema.sql>
//
// Anything from an earlier run in <folder> is replaced.

#include "db/conexao.h"
#include "db/consulta.h"
#include "db/script.h"
#include "platform/caminhos.h"
#include "platform/gravacao.h"
#include "platform/textfile.h"
#include "settings/inis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using namespace quorvat;

namespace {

// Subgrupo is the 1-based position in CriarBanco's subgroup list, and Reducao is kept as text. In
// the table, Carga is Aliquota cut by Reducao percent: 103 has 19 less 36.8421%, about 12.0.
struct Produto {
    int Codigo;
    const char* Nome;
    int Subgrupo;
    double Aliquota;
    const char* Reducao;
    double Carga;
};

// CriarBanco takes a prefix of this list, so its count must not exceed the 12 entries; the branch
// gets the first 8, codes 101 to 301.
const Produto Produtos[] = {
    {101, "ARROZ TIPO 1 5KG", 1, 19.0, "0", 19.0},
    {102, "FEIJAO CARIOCA 1KG", 1, 18.0, "0", 18.0},
    {103, "OLEO DE SOJA 900ML", 1, 19.0, "36.8421", 12.0},
    {104, "CAFE TORRADO 500G", 1, 12.0, "0", 12.0},
    {201, "REFRIGERANTE COLA 2L", 2, 19.0, "0", 19.0},
    {202, "AGUA MINERAL 500ML", 2, 19.0, "0", 19.0},
    {203, "SUCO DE UVA 1L", 2, 7.0, "0", 7.0},
    {301, "SABAO EM PO 1KG", 3, 19.0, "0", 19.0},
    {302, "DETERGENTE NEUTRO 500ML", 3, 18.0, "0", 18.0},
    {303, "AMACIANTE 2L", 3, 19.0, "0", 19.0},
    {401, "CADERNO ESPIRAL 96 FOLHAS", 4, 19.0, "0", 19.0},
    {402, "CANETA ESFEROGRAFICA AZUL", 4, 0.0, "0", 0.0},
};

void CriarBanco(const QString& arquivo, const QStringList& esquema, const QString& cnpj, const QString& razao,
                int quantos)
{
    // Removing any earlier file first lets the database be created afresh on every run.
    QFile::remove(arquivo);
    db::ParametrosConexao parametros;
    parametros.Banco = arquivo;
    db::TConexao conexao(parametros);
    conexao.CriarBanco(QStringLiteral("WIN1252"));
    db::TConsulta q(conexao);
    // The schema statements run in file order, before any row is inserted.
    for (const QString& comando : esquema) {
        q.DefinirSQL(comando);
        q.Executar();
    }
    q.DefinirSQL(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, :CNPJ, :NOME)"));
    q.ParamTexto(QStringLiteral("CNPJ"), cnpj);
    q.ParamTexto(QStringLiteral("NOME"), razao);
    q.Executar();

    const char* subgrupos[] = {"MERCEARIA", "BEBIDAS", "LIMPEZA", "PAPELARIA"};
    // Subgroups get IDs 1 to 4 in list order. Each has rate 19 except PAPELARIA (i == 3) at 18,
    // and the ALIQ parameter fills both the rate column and the tax-load column.
    for (int i = 0; i < 4; ++i) {
        q.DefinirSQL(QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, NOMESUBGRUPO, ALIQUOTASUBGRU, "
                                    "REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (:ID, :NOME, :ALIQ, 0, :ALIQ)"));
        q.ParamInteiro(QStringLiteral("ID"), i + 1);
        q.ParamTexto(QStringLiteral("NOME"), QString::fromUtf8(subgrupos[i]));
        q.ParamInteiro(QStringLiteral("ALIQ"), i == 3 ? 18 : 19);
        q.Executar();
    }
    for (int i = 0; i < quantos; ++i) {
        const Produto& p = Produtos[i];
        q.DefinirSQL(QStringLiteral(
            "INSERT INTO PRODUTOS (IDPRODUTO, CODIGOPRODUTO, NOMEPRODUTO, IDSUBGRUPO, ALIQUOTAPRO, REDUCAOPRO, "
            "CARGATRIBPRO) VALUES (:ID, :CODIGO, :NOME, :SUBGRUPO, :ALIQ, :REDUCAO, :CARGA)"));
        // The key is "0001" followed by the code padded to six digits: 101 gives "0001000101".
        q.ParamTexto(QStringLiteral("ID"), QStringLiteral("0001%1").arg(p.Codigo, 6, 10, QLatin1Char('0')));
        q.ParamInteiro(QStringLiteral("CODIGO"), p.Codigo);
        q.ParamTexto(QStringLiteral("NOME"), QString::fromUtf8(p.Nome));
        q.ParamInteiro(QStringLiteral("SUBGRUPO"), p.Subgrupo);
        // Rates are sent as text from QString::number, so 19.0 becomes "19" and 0.0 becomes "0".
        q.ParamTexto(QStringLiteral("ALIQ"), QString::number(p.Aliquota));
        q.ParamTexto(QStringLiteral("REDUCAO"), QString::fromUtf8(p.Reducao));
        q.ParamTexto(QStringLiteral("CARGA"), QString::number(p.Carga));
        q.Executar();
    }
    // Each pair is an ID and a rate; the same three rows, REGRA 1 to REGRA 3, go into both tax
    // tables.
    const char* regras[][2] = {{"1", "19"}, {"2", "18"}, {"3", "12"}};
    for (const auto& r : regras) {
        for (const char* tabela : {"TRIBUTACAOESPECIAL", "TRIBUTACAOESPECIFICA"}) {
            q.DefinirSQL(QStringLiteral("INSERT INTO %1 (IDTRIBUTACAO, DESCRICAO, ALIQUOTA) VALUES (:ID, :D, :A)")
                             .arg(QString::fromUtf8(tabela)));
            q.ParamInteiro(QStringLiteral("ID"), QString::fromUtf8(r[0]).toInt());
            q.ParamTexto(QStringLiteral("D"), QStringLiteral("REGRA ") + QString::fromUtf8(r[0]));
            q.ParamTexto(QStringLiteral("A"), QString::fromUtf8(r[1]));
            q.Executar();
        }
    }
    conexao.Desconectar();
}

// pasta must end with '/', since file names are appended to it directly.
void CriarInstalacao(const QString& pasta, const QString& banco)
{
    QDir().mkpath(pasta + QStringLiteral("inis"));
    GravarArquivo(pasta + QStringLiteral("TEV.exe"), "MZ");
    const QString ini = pasta + QStringLiteral("inis/kor.ini");
    // The settings file from an earlier run is deleted before TIni opens that path.
    QFile::remove(ini);
    kor::inis::TIni arquivo(ini, true);
    arquivo.WriteString(QStringLiteral("BANCOTORMELA"), banco);
    arquivo.WriteString(QStringLiteral("PATHDSX1"), QStringLiteral("C:\\TEV\\CAIXA1"));
    arquivo.WriteString(QStringLiteral("PATHDSX2"), QStringLiteral("C:\\TEV\\CAIXA2"));
    arquivo.Save();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    const QStringList args = aplicacao.arguments();
    // arguments() includes the program name, so two user arguments give a size of 3; any other
    // count exits with 2.
    if (args.size() != 3) {
        std::fprintf(stderr, "uso: quorvat-demo <pasta> <esquema.sql>\n");
        return 2;
    }
    try {
        const QString raiz = ComBarraFinal(QDir(args[1]).absolutePath());
        // The schema is read before any folder or database is made.
        const QStringList esquema = db::LerScriptSql(args[2]);
        const QString dados = raiz + QStringLiteral("dados/");
        QDir().mkpath(dados);
        // Readable by a Firebird server running as its own user, too.
        QFile::setPermissions(dados, QFileDevice::Permissions(0x7777));

        // The two databases differ in company, document and product count (12 against 8). The
        // branch document is written with punctuation and the main one without.
        CriarBanco(dados + QStringLiteral("MATRIZ.FDB"), esquema, QStringLiteral("12345678000195"),
                   QStringLiteral("Mercado Modelo Ltda"), 12);
        CriarBanco(dados + QStringLiteral("FILIAL.FDB"), esquema, QStringLiteral("98.765.432/0001-98"),
                   QStringLiteral("Mercado Modelo Filial Centro"), 8);
        CriarInstalacao(raiz + QStringLiteral("c/sistemaskor/matriz/"), dados + QStringLiteral("MATRIZ.FDB"));
        CriarInstalacao(raiz + QStringLiteral("c/sistemaskor/filial/"), dados + QStringLiteral("FILIAL.FDB"));
        // On success, the only thing printed on stdout is the path of the drive folder c/.
        std::printf("%s\n", qPrintable(raiz + QStringLiteral("c/")));
    } catch (const Erro& e) {
        std::fprintf(stderr, "quorvat-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
