#include "common/ui/aplicacao.h"

#include "platform/configprograma.h"
#include "platform/erro.h"
#include "common/ui/dialogos.h"

#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

namespace quorvat {

namespace {

std::function<void(int)>& Encerramento()
{
    static std::function<void(int)> encerrar;
    return encerrar;
}

// The windows are drawn for Tahoma and Arial Black; where those are not
// installed, the closest metric-compatible faces stand in.
void SubstituirFontesAusentes()
{
    const QStringList familias = QFontDatabase::families();
    if (!familias.contains(QStringLiteral("Tahoma")))
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"),
                                                              QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    if (!familias.contains(QStringLiteral("Arial Black")))
        QFont::insertSubstitutions(
            QStringLiteral("Arial Black"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
}

} // namespace

void ExibirErroPadrao(const std::exception_ptr& erro)
{
    QString mensagem;
    try {
        std::rethrow_exception(erro);
    } catch (const EAbortoSilencioso&) {
        return;
    } catch (const Erro& e) {
        mensagem = e.Mensagem();
    } catch (const std::exception& e) {
        mensagem = QString::fromUtf8(e.what());
    } catch (...) {
        mensagem = QStringLiteral("Erro desconhecido.");
    }
    // A password read from a file other users may read is told once, here,
    // where the user reads anyway.
    for (const QString& aviso : AvisosConfig())
        mensagem += QStringLiteral("\n\n") + aviso;
    PedidoCaixa pedido;
    pedido.Texto = mensagem;
    pedido.Titulo = QCoreApplication::applicationName();
    pedido.Icone = QMessageBox::Critical;
    pedido.Botoes = QMessageBox::Ok;
    pedido.Padrao = QMessageBox::Ok;
    try {
        Dialogos().Caixa(pedido);
    } catch (...) {
        // The error display itself failed (no memory for the box): there is
        // nobody left to tell, and nothing may leave the event loop.
    }
}

void Protegido(const std::function<void()>& acao)
{
    try {
        acao();
    } catch (...) {
        ExibirErroPadrao(std::current_exception());
    }
}

bool CarregarTraducoes(QCoreApplication& aplicacao)
{
    auto* traducao = new QTranslator(&aplicacao);
    if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}

void EncerrarProcesso(int codigo)
{
    if (Encerramento()) {
        Encerramento()(codigo);
        return;
    }
    std::_Exit(codigo);
}

void DefinirEncerramento(std::function<void(int)> encerrar) { Encerramento() = std::move(encerrar); }

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quorvat"));
    setApplicationVersion(QStringLiteral("2.0"));
    SubstituirFontesAusentes();
}

bool TAplicacao::notify(QObject* receptor, QEvent* evento)
{
    bool tratado = false;
    Protegido([&] { tratado = QApplication::notify(receptor, evento); });
    return tratado;
}

} // namespace quorvat
