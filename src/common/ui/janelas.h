#pragma once
// What the program's windows share: a fixed dialog border, a white client
// area, the default window font, centring on the screen and the status bar
// with the credit line.

#include <QFont>
#include <QString>

class QStatusBar;
class QWidget;

namespace quorvat {

// Texts of the status bars.
QString LinhaCredito();

// A font of the given family whose character height (em size) is `altura`
// pixels at 96 dpi.
QFont FonteAltura(const QString& familia, int altura);

// Not resizable, no minimise or maximise box, close box only; the client
// area `largura` × `altura` in white; the default font Tahoma 11 px.
void PrepararJanelaFixa(QWidget& janela, int largura, int altura);

// Centres the window, frame included, on the screen it is on.
void CentrarNaTela(QWidget& janela);

// A status bar at the bottom edge of the window with one panel holding the
// credit line; `direitaParaEsquerda` right-aligns it as a right-to-left
// reading order does.
QStatusBar* CriarBarraStatus(QWidget& janela, int topo, int largura, bool direitaParaEsquerda);

} // namespace quorvat
