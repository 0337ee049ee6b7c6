#pragma once
// Another user of a database: an isql-fb process that keeps its transaction
// open between statements (isql commits nothing until told to).

#include <QProcess>
#include <QString>

namespace quorvat::teste {

class TIsql {
public:
    explicit TIsql(const QString& banco);
    ~TIsql();
    // Runs the statements (ending in ";") and waits until isql has done them.
    void Executar(const QString& comandos);

private:
    QProcess FProcesso;
    int FMarca = 0;
};

} // namespace quorvat::teste
