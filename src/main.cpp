// The program: finds the ERP installations, lets the user choose the company
// and opens the main window. No command line of its own beyond --help and
// --version, which are answered before any display is opened.

#include "app/FrmPrincipal.h"
#include "app/opcoesprograma.h"
#include "common/ui/aplicacao.h"
#include "notice/confirmacao.h"
#include "platform/caminhos.h"
#include "platform/regional.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>

#include <cstdio>

namespace {

void Escrever(std::FILE* saida, const QString& texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), saida);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    const bool haTela = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (const auto resposta = quorvat::ResponderOpcoes(argumentos, haTela)) {
        Escrever(stdout, resposta->Saida);
        Escrever(stderr, resposta->Erro);
        return resposta->Codigo;
    }

    quorvat::IniciarRegional();
    // The HTTP library is prepared before any thread may use it.
    quorvat::IniciarCurl();
    // Follow the screen's scaling factor exactly, fractional ones included.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    quorvat::TAplicacao aplicacao(argc, argv);
    quorvat::CarregarTraducoes(aplicacao);
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvat"));
    // A portable copy carries its icon beside the program; an installed one
    // finds it in the icon theme (hicolor/scalable/apps/quorvat.svg).
    const QString icone = quorvat::PastaExecutavel() + QStringLiteral("quorvat.svg");
    if (QFile::exists(icone))
        QGuiApplication::setWindowIcon(QIcon(icone));
    else
        QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvat")));

    TFrmPrincipal janela;
    janela.show();
    aplicacao.exec();
    return 0;
}
