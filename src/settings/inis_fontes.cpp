// The settings sources: what every source does with its store, and the
// file source (one line per entry, each enciphered on its own or plain).
#include "settings/inis.h"

#include "platform/erro.h"
#include "platform/textfile.h"
#include "settings/cipher.h"

#include <QStringList>
#include <utility>

namespace kor::inis {

TCustomIniSource::TCustomIniSource() = default;
TCustomIniSource::~TCustomIniSource() = default;

// Drops each key that begins with Ident (case-sensitive), gathering the keys first so the map is
// not changed while it is walked; an empty Ident would match every key, so it returns.
void TCustomIniSource::RemoveAll(const QString& Ident)
{
    if (Ident.isEmpty())
        return;
    QStringList chaves;
    for (auto it = FData.cbegin(); it != FData.cend(); ++it)
        if (it.key().startsWith(Ident, Qt::CaseSensitive))
            chaves.append(it.key());
    for (const QString& chave : chaves)
        FData.remove(chave);
}

// LoadData only inserts, so clearing first drops entries that are gone from the store.
void TCustomIniSource::Refresh()
{
    FData.clear();
    LoadData();
}

void TCustomIniSource::Merge(const TCustomIniSource& Source)
{
    if (&Source == this)
        return;
    for (auto it = Source.FData.cbegin(); it != Source.FData.cend(); ++it)
        FData.insert(it.key(), it.value());
}

void TCustomIniSource::Save() { SaveData(); }

// Splits at the first "=": "a=b=c" gives "a" and "b=c"; no "=" or an empty key returns false,
// leaving chave and valor untouched.
bool SepararEntrada(const QString& linha, QString& chave, QString& valor)
{
    const qsizetype igual = linha.indexOf(QLatin1Char('='));
    if (igual <= 0)
        return false;
    chave = linha.left(igual);
    valor = linha.mid(igual + 1);
    return true;
}

// Refresh here runs this class's own LoadData, so the file is read at construction.
TFileIniSource::TFileIniSource(const QString& IniFile, bool Crypto) : FIniFile(IniFile), FCrypto(Crypto) { Refresh(); }

// An unreadable file leaves FData empty; lines that do not split are skipped.
void TFileIniSource::LoadData()
{
    auto texto = quorvat::LerLinhasArquivo(FIniFile);
    if (!texto)
        return;
    std::optional<TCifraLinhas> cifra;
    if (FCrypto && !texto->Linhas.isEmpty())
        cifra.emplace(FraseCifra());
    QString chave, valor;
    for (const QString& linha : std::as_const(texto->Linhas))
        if (SepararEntrada(cifra ? cifra->Decifrar(linha) : linha, chave, valor))
            FData.insert(chave, valor);
}

// Writes one key=value line per entry, in FData's order, each enciphered on its own when FCrypto
// is set.
void TFileIniSource::SaveData()
{
    std::optional<TCifraLinhas> cifra;
    if (FCrypto && !FData.isEmpty())
        cifra.emplace(FraseCifra());
    QStringList linhas;
    linhas.reserve(FData.size());
    for (auto it = FData.cbegin(); it != FData.cend(); ++it) {
        const QString linha = it.key() + QLatin1Char('=') + it.value();
        linhas.append(cifra ? cifra->Cifrar(linha) : linha);
    }
    quorvat::GravarLinhasArquivo(FIniFile, linhas);
}

} // namespace kor::inis
