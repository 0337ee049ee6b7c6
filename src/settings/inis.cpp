/*
 * TIni forwards every call to one TCustomIniSource, whose map holds the settings as text. Each
 * typed read looks up the key and converts the text with the conversao functions, so an absent key
 * or a text that does not convert gives the default. Each typed write stores the value's text in
 * the map, and nothing reaches the backing store until Save. The static reads build a temporary
 * TIni on the file, read one key and drop it unsaved.
 */
#include "settings/inis.h"

#include "platform/erro.h"
#include "platform/regional.h"

#include <QStringList>

namespace kor::inis {

TIni::TIni(const QString& IniFile, bool Crypto) : FSource(new TFileIniSource(IniFile, Crypto)), FSourceOwner(true) { }

// A null source raises here, so the other methods can dereference FSource without a check.
TIni::TIni(TCustomIniSource* Source, bool SourceOwner) : FSource(Source), FSourceOwner(SourceOwner)
{
    if (!FSource)
        throw quorvat::Erro(QStringLiteral("TIni sem fonte de configurações."));
}

TIni::~TIni()
{
    // A source that is not owned must outlive this TIni, since every method goes through FSource.
    if (FSourceOwner)
        delete FSource;
}

QString TIni::ReadString(const QString& Ident, const QString& Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    // The stored text is returned as it stands, so a key holding an empty value gives an empty
    // string, not Default.
    return it == FSource->Data().cend() ? Default : it.value();
}

std::int32_t TIni::ReadInteger(const QString& Ident, std::int32_t Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    return conversao::LerInteiro(it.value()).value_or(Default);
}

bool TIni::ReadBool(const QString& Ident, bool Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    // Any nonzero integer reads as true: "2" gives true and "0" gives false. A text such as "true"
    // does not convert, so Default comes back through the 1 or 0 fallback.
    return conversao::LerInteiro(it.value()).value_or(Default ? 1 : 0) != 0;
}

long double TIni::ReadFloat(const QString& Ident, long double Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    return conversao::LerReal(it.value()).value_or(Default);
}

QDate TIni::ReadDate(const QString& Ident, const QDate& Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    return conversao::LerData(it.value()).value_or(Default);
}

QTime TIni::ReadTime(const QString& Ident, const QTime& Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    return conversao::LerHora(it.value()).value_or(Default);
}

QDateTime TIni::ReadDateTime(const QString& Ident, const QDateTime& Default) const
{
    const auto it = FSource->Data().constFind(Ident);
    if (it == FSource->Data().cend())
        return Default;
    return conversao::LerDataHora(it.value()).value_or(Default);
}

// This only replaces the map entry. Refresh before Save discards it.
void TIni::WriteString(const QString& Ident, const QString& Value) { FSource->Data().insert(Ident, Value); }

void TIni::WriteInteger(const QString& Ident, std::int32_t Value) { WriteString(Ident, QString::number(Value)); }

void TIni::WriteBool(const QString& Ident, bool Value)
{
    // Written as "1" or "0", which ReadBool reads back through LerInteiro.
    WriteString(Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Written with the regional decimal separator that LerReal expects.
void TIni::WriteFloat(const QString& Ident, long double Value) { WriteString(Ident, conversao::TextoReal(Value)); }

void TIni::WriteDate(const QString& Ident, const QDate& Value)
{
    // Written in the short date format, whose field order and separator LerData follows when
    // reading.
    WriteString(Ident, quorvat::Regional().toString(Value, quorvat::FormatoDataCurta()));
}

void TIni::WriteTime(const QString& Ident, const QTime& Value)
{
    WriteString(Ident, quorvat::Regional().toString(Value, quorvat::FormatoHoraLonga()));
}

void TIni::WriteDateTime(const QString& Ident, const QDateTime& Value)
{
    WriteString(Ident, quorvat::DataHoraTexto(Value));
}

void TIni::RemoveAll(const QString& Ident) { FSource->RemoveAll(Ident); }

void TIni::Merge(const TCustomIniSource& Source) { FSource->Merge(Source); }

void TIni::Merge(const TIni& Ini) { FSource->Merge(*Ini.FSource); }

void TIni::Refresh() { FSource->Refresh(); }

void TIni::Save() { FSource->Save(); }

QString TIni::ReadString(const QString& IniFile, const QString& Ident, const QString& Default, bool Crypto)
{
    // The temporary TIni loads the file at once. It is destroyed without saving, so the file is
    // never written.
    return TIni(IniFile, Crypto).ReadString(Ident, Default);
}

std::int32_t TIni::ReadInteger(const QString& IniFile, const QString& Ident, std::int32_t Default, bool Crypto)
{
    return TIni(IniFile, Crypto).ReadInteger(Ident, Default);
}

double TIni::ReadFloat(const QString& IniFile, const QString& Ident, double Default, bool Crypto)
{
    // Default is widened to long double and the result is narrowed back to double.
    return double(TIni(IniFile, Crypto).ReadFloat(Ident, Default));
}

bool TIni::ReadBool(const QString& IniFile, const QString& Ident, bool Default, bool Crypto)
{
    return TIni(IniFile, Crypto).ReadBool(Ident, Default);
}

QDate TIni::ReadDate(const QString& IniFile, const QString& Ident, const QDate& Default, bool Crypto)
{
    return TIni(IniFile, Crypto).ReadDate(Ident, Default);
}

QTime TIni::ReadTime(const QString& IniFile, const QString& Ident, const QTime& Default, bool Crypto)
{
    return TIni(IniFile, Crypto).ReadTime(Ident, Default);
}

QDateTime TIni::ReadDateTime(const QString& IniFile, const QString& Ident, const QDateTime& Default, bool Crypto)
{
    return TIni(IniFile, Crypto).ReadDateTime(Ident, Default);
}

} // namespace kor::inis
