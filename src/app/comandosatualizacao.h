#pragma once
// The statements of the rate update: the selection of the products it
// touches and the eight updates run in one transaction.

#include <QString>
#include <QStringList>

namespace quorvat {

extern const QString SelecaoProdutos;
extern const QStringList ComandosAtualizacao;

} // namespace quorvat
