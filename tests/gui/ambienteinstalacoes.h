#pragma once
// What the window tests of start-up share: a temporary "drive" that stands
// for the machine's disks, scripted message boxes, a recorded process exit,
// and installations each with a database of its own.

#include "common/instalacoes.h"
#include "common/ui/aplicacao.h"
#include "common/ui/dialogos.h"
#include "support/bancoteste.h"
#include "support/instalacaoteste.h"

#include <QDir>
#include <QList>
#include <memory>
#include <vector>

namespace quorvat::teste {

struct TAmbienteInstalacoes {
    std::unique_ptr<TPastaTemp> pasta;
    std::unique_ptr<TDialogosRoteiro> roteiro;
    std::vector<std::unique_ptr<TBancoTeste>> bancos;
    QList<int> codigos; // exit codes the program asked for
    QString disco;

    void Preparar()
    {
        pasta = std::make_unique<TPastaTemp>();
        roteiro = std::make_unique<TDialogosRoteiro>();
        DefinirDialogos(roteiro.get());
        codigos.clear();
        DefinirEncerramento([this](int codigo) { codigos.append(codigo); });
        DefinirCaminho(QString());
        disco = pasta->Caminho() + QStringLiteral("c/");
        QDir().mkpath(disco);
        qputenv("QUORVAT_DRIVES", disco.toUtf8());
    }

    void Limpar()
    {
        DefinirDialogos(nullptr);
        DefinirEncerramento({});
        qunsetenv("QUORVAT_DRIVES");
        bancos.clear();
        pasta.reset();
    }

    // An installation on the drive with its own database holding one company.
    QString Instalacao(const QString& relativa, const QString& cnpj, const QString& razao)
    {
        return CriarInstalacaoComEmpresa(*pasta, bancos, disco + relativa, cnpj, razao);
    }
};

} // namespace quorvat::teste
