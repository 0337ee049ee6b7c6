#pragma once
// An installation ready for the rate update: a database with the ERP tables
// and one company, the enciphered settings file with the database and the
// terminal lines, the main window created with that company confirmed, a
// scripted message-box door, a pinned clock and locale, and an HTTPS test
// server receiving the completion notice.

#include "app/FrmPrincipal.h"
#include "common/instalacoes.h"
#include "common/ui/dialogos.h"
#include "config/FrmConfiguracao.h"
#include "notice/runlog.h"
#include "platform/regional.h"
#include "platform/relogio.h"
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "support/bancoteste.h"
#include "support/instalacaoteste.h"
#include "support/pastatemp.h"
#include "support/servidortls.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace quorvat::teste {

inline const QString CnpjTeste = QStringLiteral("12345678000195");

// A small shop: three products (18/12, 19/19, 12/18), a subgroup at 18/19 and
// one rule of each kind.
inline const QStringList LojaPequena = {
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P1', 'A', 18, 0, "
    "12)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P2', 'B', 19, 0, "
    "19)",
    "INSERT INTO PRODUTOS (IDPRODUTO, NOMEPRODUTO, ALIQUOTAPRO, REDUCAOPRO, CARGATRIBPRO) VALUES ('P3', 'C', 12, 0, "
    "18)",
    "INSERT INTO SUBGRUPOS (IDSUBGRUPO, ALIQUOTASUBGRU, REDUCAOSUBGRU, CARGATRIBSUBGRU) VALUES (1, 18, 0, 19)",
    "INSERT INTO TRIBUTACAOESPECIAL (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 19)",
    "INSERT INTO TRIBUTACAOESPECIFICA (IDTRIBUTACAO, ALIQUOTA) VALUES (1, 18)",
};

// What the undo tool printed and returned.
struct TSaida {
    int Codigo = -1;
    QString Saida;
    QString Erro;
};

// Runs the built quorvat-desfazer, optionally with another database password.
inline TSaida Ferramenta(const QStringList& argumentos, const QString& senha = {})
{
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    if (!senha.isEmpty())
        ambiente.insert(QStringLiteral("QUORVAT_FB_PASSWORD"), senha);
    p.setProcessEnvironment(ambiente);
    p.start(QStringLiteral(QUORVAT_BIN_DIR "/quorvat-desfazer"), argumentos);
    if (!p.waitForFinished(60000))
        throw std::runtime_error("quorvat-desfazer did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What the user saw during one press of the button.
struct TExecucao {
    std::vector<PedidoCaixa> Caixas; // every box, in order
    QStringList TextosPainel;        // the band's texts, consecutive repeats folded
    bool BotaoDesabilitado = true;   // the button stayed disabled while the run worked
    int Previas = 0;                 // preview windows shown
    QStringList IdsNaPrevia;         // the query's product ids while the preview was up
    bool PainelAoFim = false;        // a band was left on the window afterwards
    bool BotaoHabilitadoAoFim = false;
    // Microseconds from the press: when the preview came up, when each box
    // was asked, when the press returned.
    qint64 UsPrevia = -1;
    std::vector<qint64> UsCaixas;
    qint64 UsTotal = 0;
};

// The scripted door, also noting when each box was asked.
class TRoteiroCronometrado : public TDialogosRoteiro {
public:
    QElapsedTimer Relogio;
    std::vector<qint64> UsCaixas;
    qint64 Us() const { return Relogio.isValid() ? Relogio.nsecsElapsed() / 1000 : -1; }
    // Called while each box is up, before it is answered.
    std::function<void(const PedidoCaixa&)> AoCaixa;
    QMessageBox::StandardButton Caixa(const PedidoCaixa& pedido) override
    {
        UsCaixas.push_back(Us());
        if (AoCaixa)
            AoCaixa(pedido);
        return TDialogosRoteiro::Caixa(pedido);
    }
};

class TAmbienteAtualizacao {
public:
    // servidor: the database lives on the test server (label "server").
    // bancoExistente: instead of a new database, this one, which must hold
    // the company CnpjTeste already (Banco() is then unavailable).
    explicit TAmbienteAtualizacao(bool servidor = false, const QString& bancoExistente = {})
        : FNotificacao(RespostaOk())
    {
        if (bancoExistente.isEmpty()) {
            FBanco =
                std::make_unique<TBancoTeste>(FPasta, QStringLiteral("host.fdb"), QStringLiteral("WIN1252"), servidor);
            FBanco->Executar(QStringLiteral("INSERT INTO USUARIOS (IDUSUARIO, CNPJ, NOMEUSUARIO) VALUES (1, '%1', "
                                            "'Loja de Teste Ltda')")
                                 .arg(CnpjTeste));
            FStringBanco = FBanco->Banco();
        } else {
            FStringBanco = bancoExistente;
        }
        FDisco = FPasta.Caminho() + QStringLiteral("c/");
        FInstalacao = FDisco + QStringLiteral("sistemaskor/loja/");
        CriarInstalacao(FInstalacao, {{QStringLiteral("BANCOTORMELA"), FStringBanco}});
        qputenv("QUORVAT_DRIVES", FDisco.toUtf8());
        qputenv("QUORVAT_NOTICE_HOST", FNotificacao.Host().toUtf8());
        qputenv("QUORVAT_CA_FILE", TCertificadosTeste::Instancia().Ca.toUtf8());
        DefinirPastaLog(FPasta.Caminho() + QStringLiteral("LogsQuorvat/"));
        DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
        DefinirHoje(QDateTime(QDate(2024, 2, 7), QTime(9, 5, 3, 42)));
        DefinirCaminho(QString());
        DefinirDialogos(&Roteiro);
    }
    ~TAmbienteAtualizacao()
    {
        FJanela.reset();
        DefinirDialogos(nullptr);
        DefinirRelogio({});
        DefinirPastaLog({});
        DefinirCaminho(QString());
        for (const char* nome : {"QUORVAT_DRIVES", "QUORVAT_NOTICE_HOST", "QUORVAT_CA_FILE"})
            qunsetenv(nome);
    }

    const TBancoTeste& Banco() const
    {
        if (!FBanco)
            throw std::logic_error("no test database in this environment");
        return *FBanco;
    }
    const TServidorTls& Notificacao() const { return FNotificacao; }
    TFrmPrincipal& Janela() { return *FJanela; }
    QString ArquivoIni() const { return FInstalacao + QStringLiteral("inis/kor.ini"); }

    void DefinirHoje(const QDateTime& agora)
    {
        DefinirRelogio([agora] { return agora; });
    }

    // Rewrites the settings file: the database line followed by these lines,
    // each enciphered as the ERP writes them.
    void GravarIni(const QStringList& linhas) const { GravarKorIniLinhas(FInstalacao, FStringBanco, linhas); }

    // Creates the main window; the selection dialog finds the one company and
    // the user continues.
    void AbrirJanela()
    {
        Roteiro.AoModal = [](QDialog& janela) {
            auto& d = static_cast<TFrmConfiguracao&>(janela);
            d.show();
            if (!QTest::qWaitForWindowActive(&d) || !QTest::qWaitFor([&] { return d.Confirmado; }))
                throw std::runtime_error("the selection dialog did not confirm the company");
            QTest::mouseClick(d.BtnContinuar, Qt::LeftButton);
            return d.result();
        };
        FJanela = std::make_unique<TFrmPrincipal>();
        if (FJanela->EmpresaAtual().CpfCnpj != CnpjTeste)
            throw std::runtime_error("the main window did not read the company");
        FJanela->show();
        if (!QTest::qWaitForWindowExposed(FJanela.get()))
            throw std::runtime_error("the main window was not shown");
        Roteiro.Pedidos.clear();
        Roteiro.AoModal = nullptr;
    }

    // Presses the button with these answers queued for the boxes. While the
    // run works a zero-interval timer (run by every event pass the band
    // makes) samples the band's text and the button; `aoPainel` is called
    // with every new band text.
    TExecucao Atualizar(std::deque<QMessageBox::StandardButton> respostas = {QMessageBox::Yes},
                        const std::function<void(const QString&)>& aoPainel = {})
    {
        TExecucao execucao;
        Roteiro.Pedidos.clear();
        Roteiro.UsCaixas.clear();
        Roteiro.Relogio.start();
        Roteiro.Respostas = std::move(respostas);
        Roteiro.AoModal = [&](QDialog& janela) {
            ++execucao.Previas;
            execucao.UsPrevia = Roteiro.Us();
            db::TConsulta& q = FJanela->Query;
            for (q.Primeiro(); !q.Fim(); q.Proximo())
                execucao.IdsNaPrevia.append(q.CampoTexto(QStringLiteral("IDPRODUTO")));
            janela.close();
            return int(QDialog::Rejected);
        };
        QTimer amostra;
        amostra.setInterval(0);
        QObject::connect(&amostra, &QTimer::timeout, [&] {
            if (FJanela->Btn_Atualizar->isEnabled())
                execucao.BotaoDesabilitado = false;
            auto* painel = FJanela->findChild<QLabel*>(QStringLiteral("P_FrmPrincipal"));
            if (AoAmostrar)
                AoAmostrar(Roteiro.Us(), painel ? painel->text() : QString());
            if (painel && (execucao.TextosPainel.isEmpty() || execucao.TextosPainel.last() != painel->text())) {
                execucao.TextosPainel.append(painel->text());
                if (aoPainel)
                    aoPainel(painel->text());
            }
        });
        amostra.start();
        FJanela->Btn_Atualizar->click();
        amostra.stop();
        execucao.UsTotal = Roteiro.Us();
        execucao.UsCaixas = Roteiro.UsCaixas;
        execucao.Caixas = Roteiro.Pedidos;
        execucao.PainelAoFim = FJanela->findChild<QLabel*>(QStringLiteral("P_FrmPrincipal")) != nullptr;
        execucao.BotaoHabilitadoAoFim = FJanela->Btn_Atualizar->isEnabled();
        Roteiro.AoModal = nullptr;
        return execucao;
    }

    // Every row of the tables the run may change, in key order.
    QStringList Conteudo(const QStringList& tabelas = TabelasAlteradas()) const
    {
        QStringList linhas;
        for (const QString& tabela : tabelas) {
            linhas.append(QStringLiteral("== ") + tabela);
            linhas.append(Banco().Linhas(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(tabela)));
        }
        return linhas;
    }
    QByteArray Soma(const QStringList& tabelas = TabelasAlteradas()) const
    {
        return QCryptographicHash::hash(Conteudo(tabelas).join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    }
    static QStringList TabelasAlteradas()
    {
        return {QStringLiteral("PRODUTOS"), QStringLiteral("SUBGRUPOS"), QStringLiteral("TRIBUTACAOESPECIAL"),
                QStringLiteral("TRIBUTACAOESPECIFICA")};
    }

    TRoteiroCronometrado Roteiro;
    // Called at every sample of a run: microseconds since the press and the
    // band's text (empty without a band).
    std::function<void(qint64, const QString&)> AoAmostrar;

private:
    static TRespostaTeste RespostaOk()
    {
        TRespostaTeste r;
        r.Corpo = "OK";
        return r;
    }

    TPastaTemp FPasta;
    std::unique_ptr<TBancoTeste> FBanco;
    QString FStringBanco;
    TServidorTls FNotificacao;
    QString FDisco;
    QString FInstalacao;
    std::unique_ptr<TFrmPrincipal> FJanela;
};

} // namespace quorvat::teste
