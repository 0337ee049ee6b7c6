// quorvat-desfazer: undoes a rate update from the undo file the run left
// beside its log, for support technicians. "quorvat-desfazer --help" prints the usage.

#include "saidatexto.h"
#include "atualizacao/desfazer/desfazer.h"
#include "atualizacao/desfazer/restauracao.h"
#include "platform/configprograma.h"
#include "platform/erro.h"
#include "platform/opcoes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>

using namespace quorvat;

namespace {

// These match the exit codes the usage text promises: 0 success, 1 failure with nothing changed, 2
// refused usage or file.
constexpr int SaidaFalha = 1;
constexpr int SaidaRecusa = 2; // bad usage, or a damaged file

const char* const Uso = "Uso: quorvat-desfazer [--sim] ARQUIVO\n"
                        "     quorvat-desfazer --help | --version\n"
                        "\n"
                        "Desfaz a atualização de alíquotas registrada em ARQUIVO (Desfazer-*.csv, gravado\n"
                        "pelo Quorvat ao lado do seu log, na pasta LogsQuorvat).\n"
                        "\n"
                        "Sem --sim, apenas mostra o que seria restaurado e não altera nada.\n"
                        "Com --sim, numa única transação, devolve os valores anteriores a cada linha que\n"
                        "ainda é a que a atualização gravou (as alteradas depois dela, por qualquer um,\n"
                        "ficam como estão e são listadas), grava os marcadores de sincronização dos\n"
                        "produtos restaurados para os terminais da instalação e uma linha de auditoria.\n"
                        "O banco do arquivo deve ser o que o inis/kor.ini da instalação indica hoje.\n"
                        "\n"
                        "Opções:\n"
                        "  --sim        restaura (sem ela, nada é alterado)\n"
                        "  -h, --help   mostra este texto\n"
                        "  --version    mostra a versão\n"
                        "\n"
                        "Usuário, senha e biblioteca do Firebird vêm do quorvat.conf, como no programa.\n"
                        "Saída: 0 sucesso, 1 falha (nada alterado), 2 uso incorreto ou arquivo danificado.\n";

// Writes the message to stderr with the program prefix and returns the code, so callers can end
// with return Falha(...).
int Falha(const QString& mensagem, int codigo = SaidaFalha)
{
    Escrever(stderr, QStringLiteral("quorvat-desfazer: %1\n").arg(mensagem));
    return codigo;
}

// Prints the file's header, then one line per table, then one closing verdict chosen in this
// order: transaction gone, nothing restorable, restored, or dry run.
void Relatar(const ArquivoDesfazer& arquivo, const Restauracao& r, bool aplicado)
{
    Escrever(stdout, QStringLiteral("Banco: %1\nEmpresa: %2 (%3)\nAtualização de %4, %5 produtos.\n")
                         .arg(arquivo.Banco, arquivo.Empresa, arquivo.Documento,
                              arquivo.DataHora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
                         .arg(arquivo.Produtos));
    for (const RestauracaoTabela& t : r.Tabelas) {
        // A table without a primary key has no rows in the file, so it is only named.
        if (!t.Coberta) {
            Escrever(stdout,
                     QStringLiteral("%1: sem chave primária; suas alterações não estão no arquivo.\n").arg(t.Nome));
            continue;
        }
        // With aplicado the same counts read as done rather than pending, and the key of each row
        // left alone follows on its own line.
        Escrever(stdout, QStringLiteral("%1: %2 linhas %3, %4 alteradas depois da atualização.\n")
                             .arg(t.Nome)
                             .arg(t.Restauraveis)
                             .arg(aplicado ? QStringLiteral("restauradas") : QStringLiteral("a restaurar"))
                             .arg(t.Alteradas.size()));
        for (const QString& chave : t.Alteradas)
            Escrever(stdout, QStringLiteral("  mantida (alterada depois da atualização): %1\n").arg(chave));
    }
    // This case is checked before a zero restorable count, so its longer explanation wins when
    // both hold.
    if (!r.TransacaoPresente)
        Escrever(stdout, QStringLiteral("Nenhuma linha do banco é mais a gravada pela transação %1 desta "
                                        "atualização: ela não chegou a ser confirmada, ou todas as linhas que "
                                        "gravou foram alteradas depois (por outra atualização, por outro usuário "
                                        "ou por este mesmo arquivo, já usado), ou o banco foi restaurado de uma "
                                        "cópia de segurança depois dela. Nada a desfazer.\n")
                             .arg(arquivo.Transacao));
    else if (r.Restauraveis() == 0)
        Escrever(stdout, QStringLiteral("Nada a desfazer: nenhuma linha tem mais os valores gravados pela "
                                        "atualização (o arquivo já foi usado, ou as linhas mudaram depois).\n"));
    else if (aplicado)
        Escrever(stdout, QStringLiteral("Desfeita a atualização de %1 produtos.\n").arg(r.Produtos));
    else
        Escrever(stdout, QStringLiteral("Nada foi alterado. Para restaurar, execute com --sim.\n"));
}

int Executar(const QStringList& argumentos)
{
    bool aplicar = false;
    QStringList arquivos;
    // Options and the file may come in any order. --help and --version answer at once even beside
    // other arguments, unless an unknown option comes first. A lone "-" is taken as a file name.
    for (const QString& a : argumentos) {
        if (a == QLatin1String("--sim"))
            aplicar = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            Escrever(stdout, QString::fromUtf8(Uso));
            return 0;
        } else if (a == QLatin1String("--version")) {
            Escrever(stdout, TextoVersao(QStringLiteral("quorvat-desfazer")) + QLatin1Char('\n'));
            return 0;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return Falha(
                QStringLiteral("opção desconhecida: %1\n%2").arg(a, DicaAjuda(QStringLiteral("quorvat-desfazer"))),
                SaidaRecusa);
        else
            arquivos.append(a);
    }
    // Zero or several file names print the usage to stderr with code 2.
    if (arquivos.size() != 1)
        return Falha(QString::fromUtf8(Uso), SaidaRecusa);

    // A missing file is a plain failure, code 1, not a refusal.
    if (!QFileInfo(arquivos[0]).isFile())
        return Falha(QStringLiteral("arquivo não encontrado: %1").arg(arquivos[0]));
    // Read as a stream, checked whole before anything is written: a large
    // run's file holds millions of rows.
    std::unique_ptr<TLeitorDesfazer> leitor;
    try {
        // An EArquivoDesfazer while opening the reader means the file is refused, code 2.
        leitor = std::make_unique<TLeitorDesfazer>(arquivos[0]);
    } catch (const EArquivoDesfazer& e) {
        return Falha(QStringLiteral("%1: arquivo recusado. %2").arg(arquivos[0], e.Mensagem()), SaidaRecusa);
    }
    const ArquivoDesfazer& arquivo = leitor->Arquivo();
    db::ParametrosConexao parametros;
    // Only the database path comes from the file; user, password and library come from
    // quorvat.conf, as the usage says.
    parametros.Banco = arquivo.Banco;
    Restauracao r;
    // A damaged file found while Restaurar streams it keeps code 2; any other Erro gives code 1.
    try {
        r = Restaurar(parametros, *leitor, aplicar);
    } catch (const EArquivoDesfazer& e) {
        return Falha(QStringLiteral("%1: arquivo recusado, nada foi alterado. %2").arg(arquivos[0], e.Mensagem()),
                     SaidaRecusa);
    } catch (const Erro& e) {
        return Falha(QStringLiteral("nada foi alterado. %1").arg(e.Mensagem()));
    }
    // Reached only after Restaurar has returned, so the report shows what was done, or what would
    // be without --sim.
    Relatar(arquivo, r, aplicar);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int codigo = 1;
    // Any exception escaping Executar goes through Falha and ends with code 1.
    try {
        codigo = Executar(QCoreApplication::arguments().mid(1));
    } catch (const Erro& erro) {
        codigo = Falha(erro.Mensagem());
    } catch (const std::exception& erro) {
        codigo = Falha(QString::fromUtf8(erro.what()));
    }
    // A password others may read is told whatever the outcome.
    for (const QString& aviso : AvisosConfig())
        Escrever(stderr, QStringLiteral("quorvat-desfazer: %1\n").arg(aviso));
    return codigo;
}
