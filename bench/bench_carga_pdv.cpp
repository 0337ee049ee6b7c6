// Point-of-sale load for the busy-shop benchmark: clients that each sell a
// product every so often, as a shop's terminals do during business hours. A
// sale is a transaction that updates the product's row, holds it for a while
// and commits. Each client has its own connection, in a thread of its own.
//
//   bench_carga_pdv <database string> <clients> <seconds> [interval ms=200] [hold ms=100]
//
// Products are drawn at random from those the rate update selects. Prints
// "PRONTO" once every client is connected, and at the end the sales made and
// the sales refused because the row was held by someone else. Ends by itself
// after <seconds>, or earlier when its standard input closes.
#include "db/conexao.h"
#include "db/consulta.h"
#include "db/erros.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace quorvat;
using namespace std::chrono;

namespace {

std::atomic<bool> Parar{false};
std::atomic<long> Vendas{0};
std::atomic<long> Recusadas{0};
std::atomic<long> Falhas{0};

void Cliente(db::TConexao& conexao, const QStringList& ids, unsigned semente, milliseconds intervalo,
             milliseconds segurar, steady_clock::time_point fim)
{
    std::mt19937 gerador(semente);
    std::uniform_int_distribution<qsizetype> sorteio(0, ids.size() - 1);
    // Clients do not start in step.
    std::this_thread::sleep_for(milliseconds(gerador() % static_cast<unsigned>(intervalo.count())));
    db::TConsulta venda(conexao);
    venda.DefinirSQL(QStringLiteral("UPDATE PRODUTOS SET NOMEPRODUTO = NOMEPRODUTO WHERE IDPRODUTO = :ID"));
    while (!Parar && steady_clock::now() < fim) {
        const auto inicio = steady_clock::now();
        try {
            conexao.IniciarTransacao();
            venda.ParamTexto(QStringLiteral("ID"), ids[sorteio(gerador)]);
            venda.Executar();
            std::this_thread::sleep_for(segurar);
            conexao.Confirmar();
            ++Vendas;
        } catch (const db::EBancoDados& e) {
            (e.ConflitoDeBloqueio() ? Recusadas : Falhas)++;
            try {
                if (conexao.ProfundidadeTransacao() > 0)
                    conexao.Desfazer();
            } catch (const Erro&) {
                ++Falhas;
            }
        }
        std::this_thread::sleep_until(inicio + intervalo);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacao(argc, argv);
    const QStringList args = aplicacao.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_carga_pdv <database> <clients> <seconds> [interval ms] [hold ms]\n");
        return 2;
    }
    const int clientes = args[1].toInt();
    const auto fim = steady_clock::now() + seconds(args[2].toInt());
    const milliseconds intervalo(args.value(3, QStringLiteral("200")).toInt());
    const milliseconds segurar(args.value(4, QStringLiteral("100")).toInt());
    try {
        db::ParametrosConexao p;
        p.Banco = args[0];
        QStringList ids;
        {
            db::TConexao c(p);
            db::TConsulta q(c);
            q.DefinirSQL(QStringLiteral(
                "SELECT P.IDPRODUTO FROM PRODUTOS P WHERE P.CARGATRIBPRO in (18, 19) or P.ALIQUOTAPRO in (18, 19)"));
            for (q.Abrir(); !q.Fim(); q.Proximo())
                ids.append(q.CampoTexto(QStringLiteral("IDPRODUTO")));
        }
        if (ids.isEmpty())
            throw Erro(QStringLiteral("no product to sell"));
        std::vector<std::unique_ptr<db::TConexao>> conexoes;
        for (int i = 0; i < clientes; ++i) {
            conexoes.push_back(std::make_unique<db::TConexao>(p));
            conexoes.back()->Conectar();
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < clientes; ++i)
            threads.emplace_back(Cliente, std::ref(*conexoes[i]), std::cref(ids), 7919U * unsigned(i + 1), intervalo,
                                 segurar, fim);
        std::printf("PRONTO\n");
        std::fflush(stdout);
        // The benchmark closes our input to stop us early.
        std::thread vigia([] {
            while (std::fgetc(stdin) != EOF) { }
            Parar = true;
        });
        vigia.detach();
        for (std::thread& t : threads)
            t.join();
        std::printf("vendas %ld recusadas %ld falhas %ld\n", Vendas.load(), Recusadas.load(), Falhas.load());
        return 0;
    } catch (const Erro& e) {
        std::fprintf(stderr, "bench_carga_pdv: %s\n", qPrintable(e.Mensagem()));
        return 1;
    }
}
