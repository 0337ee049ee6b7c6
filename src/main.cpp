// The program: finds the ERP installations, lets the user choose the company
// and opens the main window. No command line, no settings of its own.

#include "app/FrmPrincipal.h"
#include "common/ui/aplicacao.h"
#include "notice/confirmacao.h"
#include "platform/caminhos.h"
#include "platform/regional.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>

int main(int argc, char** argv)
{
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
