#pragma once
// The rate update run without windows: an installation whose settings file
// names the database and the terminals, a pinned clock and locale, a folder
// for the undo file, and a scripted interlocutor that answers the question
// and records everything the run tells the user.

#include "atualizacao/interlocutor.h"
#include "atualizacao/motor.h"
#include "db/conexao.h"
#include "db/consulta.h"
#include "platform/erro.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "support/bancoteste.h"
#include "support/instalacaoteste.h"
#include "support/pastatemp.h"

#include <QCryptographicHash>
#include <QDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvat::teste {

inline const QString CnpjMotor = QStringLiteral("12345678000195");

// A small shop: three products (18/12, 19/19, 12/18), a subgroup at 18/19 and
// one rule of each kind.
inline const QStringList LojaMotor = {
    QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES "
                   "('P1', 'A', 18, 0, 12)"),
    QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES "
                   "('P2', 'B', 19, 0, 19)"),
    QStringLiteral("INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES "
                   "('P3', 'C', 12, 0, 18)"),
    QStringLiteral("INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, "
                   "0, 19)"),
    QStringLiteral("INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)"),
    QStringLiteral("INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 18)"),
};

// Answers the question from a queue (no answer left: no) and records, in
// order, what the run told the user: "andamento: ", "sincronizacao: ",
// "previa", "pergunta: ", "aviso: " followed by the text (progress texts
// that repeat the one before are folded).
class TInterlocutorTeste : public TInterlocutor {
public:
    std::deque<bool> Respostas{true};
    QStringList Eventos;
    QStringList Avisos;
    QStringList Perguntas;
    int Previas = 0;
    int Esperas = 0;
    // The last count of markers written, and their total.
    std::pair<int, int> UltimaContagem{-1, -1};
    // Called at each of these moments, before the event is recorded.
    std::function<void(const QString&)> AoAndamento; // every progress text, markers' included
    std::function<void()> AoPrevia;
    std::function<void(const QString&)> AoAviso;
    std::function<void()> AoPerguntar;

    void Andamento(const QString& texto) override
    {
        if (AoAndamento)
            AoAndamento(texto);
        Anotar(QStringLiteral("andamento: ") + texto);
    }
    void Sincronizacao(const QString& texto, int feitos, int total) override
    {
        if (AoAndamento)
            AoAndamento(texto);
        UltimaContagem = {feitos, total};
        Anotar(QStringLiteral("sincronizacao: ") + texto);
    }
    void Esperando(bool esperando) override
    {
        if (esperando)
            ++Esperas;
    }
    void Previa() override
    {
        ++Previas;
        if (AoPrevia)
            AoPrevia();
        Eventos.append(QStringLiteral("previa"));
    }
    bool Pergunta(const QString& texto) override
    {
        if (AoPerguntar)
            AoPerguntar();
        Perguntas.append(texto);
        Eventos.append(QStringLiteral("pergunta: ") + texto);
        if (Respostas.empty())
            return false;
        const bool sim = Respostas.front();
        Respostas.pop_front();
        return sim;
    }
    void Aviso(const QString& texto) override
    {
        if (AoAviso)
            AoAviso(texto);
        Avisos.append(texto);
        Eventos.append(QStringLiteral("aviso: ") + texto);
    }

private:
    void Anotar(const QString& evento)
    {
        if (Eventos.isEmpty() || Eventos.last() != evento)
            Eventos.append(evento);
    }
};

// How one run ended.
struct TFimMotor {
    std::optional<int> Movidos; // committed, with the products moved
    bool Abortada = false;      // EAbortoSilencioso: the user has been told
    QString Erro;               // any other error, as raised
};

class TAmbienteMotor {
public:
    // servidor: the database lives on the test server (label "server").
    // bancoExistente: instead of a new database, this one, which must hold
    // the company already (Banco() is then unavailable).
    explicit TAmbienteMotor(bool servidor = false, const QString& bancoExistente = {})
    {
        if (bancoExistente.isEmpty()) {
            FBanco =
                std::make_unique<TBancoTeste>(FPasta, QStringLiteral("host.fdb"), QStringLiteral("WIN1252"), servidor);
            FBanco->Executar(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, '%1', "
                                            "'Loja de Teste Ltda')")
                                 .arg(CnpjMotor));
            FStringBanco = FBanco->Banco();
        } else {
            FStringBanco = bancoExistente;
        }
        Instalacao = FPasta.Caminho() + QStringLiteral("c/sistemaskor/loja/");
        CriarInstalacao(Instalacao, {{QStringLiteral("BANCOTORMELA"), FStringBanco}});
        PastaDesfazer = FPasta.Caminho() + QStringLiteral("LogsQuorvat/");
        db::ParametrosConexao parametros;
        parametros.Banco = FStringBanco;
        Conexao = std::make_unique<db::TConexao>(parametros);
        Selecao = std::make_unique<db::TConsulta>(*Conexao);
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        DefinirHoje(QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3, 42)));
    }
    ~TAmbienteMotor()
    {
        Selecao.reset();
        Conexao.reset();
        DefinirRelogio({});
    }
    TAmbienteMotor(const TAmbienteMotor&) = delete;
    TAmbienteMotor& operator=(const TAmbienteMotor&) = delete;

    const TBancoTeste& Banco() const
    {
        if (!FBanco)
            throw std::logic_error("no test database in this environment");
        return *FBanco;
    }
    const QString& StringBanco() const { return FStringBanco; }
    const TPastaTemp& Pasta() const { return FPasta; }

    void DefinirHoje(const QDateTime& agora)
    {
        DefinirRelogio([agora] { return agora; });
    }

    // Rewrites the settings file: the database line followed by these lines,
    // each enciphered as the ERP writes them.
    void GravarIni(const QStringList& linhas) const { GravarKorIniLinhas(Instalacao, FStringBanco, linhas); }

    // An engine over the environment's connection, query and interlocutor.
    std::unique_ptr<TMotorAtualizacao> Motor()
    {
        auto motor = std::make_unique<TMotorAtualizacao>(*Conexao, *Selecao, Interlocutor);
        motor->Empresa = {QStringLiteral("Loja de Teste Ltda"), CnpjMotor};
        motor->Instalacao = Instalacao;
        motor->PastaDesfazer = PastaDesfazer;
        motor->EsperaBloqueio = EsperaBloqueio;
        motor->LoteProdutos = LoteProdutos;
        return motor;
    }

    // One run; when it commits, its audit row follows as the window writes it.
    // `aoTerminar` is called when the run has returned, before the audit row.
    TFimMotor Atualizar(const std::function<void()>& aoTerminar = {})
    {
        TFimMotor fim;
        try {
            const std::unique_ptr<TMotorAtualizacao> motor = Motor();
            fim.Movidos = motor->AtualizarAliquotas();
            if (aoTerminar)
                aoTerminar();
            if (fim.Movidos)
                motor->GravarAuditoria(*fim.Movidos);
        } catch (const EAbortoSilencioso&) {
            fim.Abortada = true;
        } catch (const Erro& e) {
            fim.Erro = e.Mensagem();
        } catch (const std::exception& e) {
            fim.Erro = QString::fromUtf8(e.what());
        }
        return fim;
    }

    // The undo files in the folder.
    QStringList ArquivosDesfazer() const
    {
        return QDir(PastaDesfazer).entryList({QStringLiteral("Desfazer-*")}, QDir::Files);
    }

    // The tables the update's statements change.
    static QStringList TabelasAlteradas()
    {
        return {QStringLiteral("PRODUTOS"), QStringLiteral("SUBGRUPOS"), QStringLiteral("TRIBUTACAOESPECIAL"),
                QStringLiteral("TRIBUTACAOESPECIFICA")};
    }
    // Every row of these tables (by default, every table the run may
    // change, markers included), in key order.
    QStringList Conteudo(const QStringList& tabelas = TabelasAlteradas() +
                                                      QStringList{QStringLiteral("SINCPROD"),
                                                                  QStringLiteral("SINCPRODTERM")}) const
    {
        QStringList linhas;
        for (const QString& tabela : tabelas) {
            linhas.append(QStringLiteral("== ") + tabela);
            linhas.append(Banco().Linhas(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(tabela)));
        }
        return linhas;
    }

    QString Instalacao;
    QString PastaDesfazer;
    std::chrono::milliseconds EsperaBloqueio{30000};
    int LoteProdutos = 500;
    TInterlocutorTeste Interlocutor;
    std::unique_ptr<db::TConexao> Conexao;
    std::unique_ptr<db::TConsulta> Selecao;

private:
    TPastaTemp FPasta;
    std::unique_ptr<TBancoTeste> FBanco;
    QString FStringBanco;
};

} // namespace quorvat::teste
