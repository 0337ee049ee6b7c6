/*
 * Gathers the file's lines into the current statement and closes it at each line that is only ";".
 * Lines starting with "--" are dropped even inside a statement, and blank statements are skipped.
 */
#include "db/script.h"

#include "db/erros.h"
#include "platform/textfile.h"

namespace quorvat::db {

QStringList LerScriptSql(const QString& arquivo)
{
    const auto texto = LerLinhasArquivo(arquivo);
    if (!texto)
        throw EBancoDados(QStringLiteral("Arquivo de comandos SQL não encontrado: %1").arg(arquivo));
    QStringList comandos;
    QString atual;
    for (const QString& linha : texto->Linhas) {
        const QString limpa = linha.trimmed();
        if (limpa == QLatin1String(";")) {
            if (!atual.trimmed().isEmpty())
                comandos.append(atual.trimmed());
            atual.clear();
        } else if (!limpa.startsWith(QLatin1String("--"))) {
            atual += linha + QLatin1Char('\n');
        }
    }
    // The last statement needs no closing ";".
    if (!atual.trimmed().isEmpty())
        comandos.append(atual.trimmed());
    return comandos;
}

} // namespace quorvat::db
