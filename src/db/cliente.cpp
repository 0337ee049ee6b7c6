/*
 * Loads the Firebird client library once per process under a mutex and keeps its master, util and
 * provider interfaces in a static TClienteFB. TStatus wraps a status object taken from that master
 * and turns its error vector into EBancoDados. Cliente must have succeeded before any TStatus is
 * built, because the constructor calls through Master.
 */
#include "db/cliente.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <dlfcn.h>

namespace quorvat::db::interno {

TClienteFB& Cliente(const QString& biblioteca)
{
    static QMutex trava;
    static TClienteFB cliente;
    QMutexLocker travado(&trava);
    // Once Master is set, later calls return the cached client and ignore the library name they
    // pass.
    if (cliente.Master)
        return cliente;

    const QByteArray nome = biblioteca.toLocal8Bit();
    void* modulo = dlopen(nome.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        const char* motivo = dlerror();
        throw EBancoDados(QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird \"%1\" (%2). "
                                         "Instale-a ou indique outra na configuração QUORVAT_FB_CLIENT.")
                              .arg(biblioteca, QString::fromLocal8Bit(motivo ? motivo : "")));
    }
    using FuncMaster = Firebird::IMaster* (*)();
    auto obterMaster = reinterpret_cast<FuncMaster>(dlsym(modulo, "fb_get_master_interface"));
    // Master stays null after this failure, so a later call tries the load again.
    if (!obterMaster) {
        dlclose(modulo);
        throw EBancoDados(
            QStringLiteral("A biblioteca \"%1\" não é um cliente Firebird 3 (falta fb_get_master_interface). "
                           "Verifique a configuração QUORVAT_FB_CLIENT.")
                .arg(biblioteca));
    }
    // When fb_sqlstate is missing, SqlState stays null and Erro leaves the five-character state
    // empty.
    cliente.SqlState = reinterpret_cast<int (*)(char*, const ISC_STATUS*)>(dlsym(modulo, "fb_sqlstate"));
    cliente.Master = obterMaster();
    cliente.Util = cliente.Master->getUtilInterface();
    cliente.Provedor = cliente.Master->getDispatcher();
    return cliente;
}

TStatus::TStatus(TClienteFB& cliente) : FCliente(cliente), FWrapper(cliente.Master->getStatus()) { }

TStatus::~TStatus() { FWrapper.dispose(); }

bool TStatus::Falhou() const
{
    return (const_cast<Firebird::CheckStatusWrapper&>(FWrapper).getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void TStatus::Verificar()
{
    if (Falhou())
        throw Erro();
}

EBancoDados TStatus::Erro()
{
    char texto[8192];
    const unsigned n = FCliente.Util->formatStatus(texto, sizeof texto - 1, &FWrapper);
    // n is clamped to the buffer, so an over-long report is cut rather than read past its end.
    QString mensagem = QString::fromLocal8Bit(texto, static_cast<qsizetype>(std::min<unsigned>(n, sizeof texto - 1)));

    const ISC_STATUS* vetor = FWrapper.getErrors();
    char estado[6] = {0};
    if (FCliente.SqlState)
        FCliente.SqlState(estado, vetor);

    // Every error code of the vector, in order: the first is often generic.
    std::vector<std::intptr_t> codigos;
    // A cstring argument takes a length slot and a pointer slot, so it is stepped over by two;
    // every other type is followed by one value.
    for (const ISC_STATUS* p = vetor; *p != isc_arg_end;) {
        const ISC_STATUS tipo = *p++;
        if (tipo == isc_arg_gds)
            codigos.push_back(static_cast<std::intptr_t>(*p));
        p += (tipo == isc_arg_cstring) ? 2 : 1;
    }
    // Resets the wrapper so the same TStatus can be passed to the next call.
    FWrapper.init();
    return EBancoDados(mensagem.trimmed(), QString::fromLatin1(estado), std::move(codigos));
}

} // namespace quorvat::db::interno
