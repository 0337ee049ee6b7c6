/*
 * Keeps the dialog door in force in a file-level pointer. Dialogos() returns that door, or a
 * function-local real one when none is set. The real door runs boxes and windows modally. The
 * scripted door records each box request and answers at once.
 */
#include "common/ui/dialogos.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace quorvat {
namespace {
// Null means the real door is in force.
TDialogos* DialogosAtuais = nullptr;
} // namespace

TDialogos& Dialogos()
{
    static TDialogosReais reais;
    return DialogosAtuais ? *DialogosAtuais : reais;
}

void DefinirDialogos(TDialogos* dialogos) { DialogosAtuais = dialogos; }

QMessageBox::StandardButton TDialogosReais::Caixa(const PedidoCaixa& pedido)
{
    QMessageBox caixa(pedido.Icone, pedido.Titulo, pedido.Texto, pedido.Botoes, QApplication::activeWindow());
    // Texts carry file names, company names and servers' messages: shown as
    // they are, never taken for markup.
    caixa.setTextFormat(Qt::PlainText);
    if (pedido.Padrao != QMessageBox::NoButton)
        caixa.setDefaultButton(pedido.Padrao);
    if (pedido.NoTopo)
        caixa.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // exec returns the pressed standard button as an int.
    return static_cast<QMessageBox::StandardButton>(caixa.exec());
}

int TDialogosReais::Modal(QDialog& janela) { return janela.exec(); }

QMessageBox::StandardButton TDialogosRoteiro::Caixa(const PedidoCaixa& pedido)
{
    Pedidos.push_back(pedido);
    // Queued answers are used first-in first-out; after that come the request's default button,
    // then Ok.
    if (!Respostas.empty()) {
        const auto resposta = Respostas.front();
        Respostas.pop_front();
        return resposta;
    }
    if (pedido.Padrao != QMessageBox::NoButton)
        return pedido.Padrao;
    return QMessageBox::Ok;
}

int TDialogosRoteiro::Modal(QDialog& janela)
{
    ++ModaisMostrados;
    if (AoModal)
        return AoModal(janela);
    // With no callback, each modal window counts as rejected without being shown.
    return QDialog::Rejected;
}

} // namespace quorvat
