#pragma once
// Feedback for long steps on the one GUI thread: a band with a status text
// laid over a window, and the information message box.

#include <QColor>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace quorvat {

// A colour as the installations' programs write it: either 0x00BBGGRR, or a
// system colour, 0xFF000000 plus the system colour's index.
using TCor = std::uint32_t;
inline constexpr TCor clBtnFace = 0xFF00000F;

// The colour the value stands for on the given window (system colours are
// taken from its palette).
QColor CorDaPlataforma(TCor cor, const QWidget& janela);

// Shows, replaces or removes the status band of the window. The band is a
// child named "P_" + the window's objectName and is found again by that name.
// Pending events are processed so that it paints at once. Returns the band,
// or nullptr when the call removed it: a blank text removes it, and so does a
// positive delay once that many milliseconds have passed.
QLabel* ExibirPainelStatus(const QString& texto, QWidget& janela, int atraso, int largura, int altura, TCor cor,
                           const QString& fonte, int tamanhoFonte);

// Where the band goes, from the window's outer size (frame included):
// each coordinate halved with halves rounded away from zero.
int TopoPainel(int alturaJanela, int alturaPainel);
int EsquerdaPainel(int larguraJanela, int larguraPainel);

// An information box (OK, information icon, kept on top) with the trimmed
// text; nothing at all when the text is blank.
void Mensagem(const QString& texto, const QString& titulo);

} // namespace quorvat
