#pragma once
// The one door through which the program shows message boxes, questions,
// error displays and modal windows such as the report preview. The real door
// uses QMessageBox / QDialog::exec; tests install a scripted door that answers
// at once and records what was asked.

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;

namespace quorvat {

struct PedidoCaixa {
    QString Texto;
    QString Titulo;
    QMessageBox::Icon Icone = QMessageBox::Information;
    QMessageBox::StandardButtons Botoes = QMessageBox::Ok;
    QMessageBox::StandardButton Padrao = QMessageBox::NoButton;
    bool NoTopo = false; // kept above all other windows
};

class TDialogos {
public:
    virtual ~TDialogos() = default;
    // Shows the box owned by the application's active window and returns the
    // button pressed.
    virtual QMessageBox::StandardButton Caixa(const PedidoCaixa& pedido) = 0;
    // Runs a modal window until it closes.
    virtual int Modal(QDialog& janela) = 0;
};

// The door in force (the real one unless a test replaced it).
TDialogos& Dialogos();
// Replaces the door; nullptr restores the real one. The caller keeps ownership.
void DefinirDialogos(TDialogos* dialogos);

// The real door.
class TDialogosReais : public TDialogos {
public:
    QMessageBox::StandardButton Caixa(const PedidoCaixa& pedido) override;
    int Modal(QDialog& janela) override;
};

// A scripted door for tests: answers boxes from a queue (Ok / the default
// button when the queue is empty), records every request, and hands modal
// windows to a callback (or closes them at once) instead of blocking.
class TDialogosRoteiro : public TDialogos {
public:
    std::vector<PedidoCaixa> Pedidos;
    std::deque<QMessageBox::StandardButton> Respostas;
    std::function<int(QDialog&)> AoModal;
    int ModaisMostrados = 0;

    QMessageBox::StandardButton Caixa(const PedidoCaixa& pedido) override;
    int Modal(QDialog& janela) override;
};

} // namespace quorvat
