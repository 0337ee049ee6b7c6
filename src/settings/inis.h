#pragma once
// KOR.Inis: a flat map of text keys to text values, loaded from a backing
// store, read and changed in memory, written back only on Save.
//
// Keys are exact strings (case-sensitive, nothing trimmed). The map is a hash:
// its iteration order, and so the line order of a saved file, is unspecified.
//
// Sources:
//  - TFileIniSource: a text file of key=value lines, each line enciphered
//    on its own when Crypto is set (settings/cipher.h, pass phrase from
//    FraseCifra()). The key is the text before the first "=", the value all
//    after it; lines without "=" or with an empty key are ignored; the last
//    line of a key wins. A missing file is an empty store; Save writes
//    Windows-1252 with CR LF after every line, replacing the file only once
//    the new one is complete.
//  - TDBIniSource: a table of two text columns (PREFERENCIAS: NOME, VALOR by
//    default) on a connection of its own with a copy of the given
//    connection's settings, connected only during a load or a save. Save
//    replaces the table's contents in one transaction.
//
// Typed reads never fail: an absent key or a text that does not convert gives
// the default. Numbers, dates and times are written and read in the
// process-wide regional settings (platform/regional.h).

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorvat::db {
class TConexao;
}

namespace kor::inis {

class TCustomIniSource {
public:
    TCustomIniSource();
    virtual ~TCustomIniSource();
    TCustomIniSource(const TCustomIniSource&) = delete;
    TCustomIniSource& operator=(const TCustomIniSource&) = delete;

    QHash<QString, QString>& Data() { return FData; }
    const QHash<QString, QString>& Data() const { return FData; }

    // Removes every key that begins with Ident (case-sensitive); an empty
    // Ident removes nothing.
    void RemoveAll(const QString& Ident);
    // Empties the map and loads it again; unsaved changes are lost.
    void Refresh();
    // Copies every entry of Source into this map (Source's value wins).
    void Merge(const TCustomIniSource& Source);
    // Writes the map to the backing store.
    void Save();

protected:
    // Adds the entries of the backing store to FData.
    virtual void LoadData() = 0;
    // Writes FData to the backing store.
    virtual void SaveData() = 0;

    QHash<QString, QString> FData;
};

class TFileIniSource : public TCustomIniSource {
public:
    // Loads the file at once; raises EArquivo when it exists but cannot be read.
    TFileIniSource(const QString& IniFile, bool Crypto);

    const QString& IniFile() const { return FIniFile; }
    bool Crypto() const { return FCrypto; }

protected:
    void LoadData() override;
    void SaveData() override;

private:
    QString FIniFile;
    bool FCrypto;
};

class TDBIniSource : public TCustomIniSource {
public:
    // Empty names take the defaults PREFERENCIAS, NOME and VALOR. Names must
    // be plain SQL identifiers (a letter, then letters, digits, "_" or "$",
    // at most 31 characters); anything else raises Erro. Loads at once.
    explicit TDBIniSource(const quorvat::db::TConexao& AConnection, const QString& TableName = {},
                          const QString& KeyName = {}, const QString& ValueName = {});
    ~TDBIniSource() override;

    const QString& TableName() const { return FTableName; }
    const QString& KeyName() const { return FKeyName; }
    const QString& ValueName() const { return FValueName; }
    // The source's own connection (not the one it was created from).
    quorvat::db::TConexao& Connection() const { return *FConnection; }

protected:
    void LoadData() override;
    void SaveData() override;

private:
    std::unique_ptr<quorvat::db::TConexao> FConnection;
    QString FTableName;
    QString FKeyName;
    QString FValueName;
};

class TIni {
public:
    // A file source on IniFile (enciphered lines when Crypto), loaded at once.
    TIni(const QString& IniFile, bool Crypto);
    // A database source on a copy of Connection's settings with the default
    // table and columns, loaded at once.
    explicit TIni(const quorvat::db::TConexao& Connection);
    // Wraps an existing source without loading it again; deletes it on
    // destruction when SourceOwner.
    TIni(TCustomIniSource* Source, bool SourceOwner);
    // Never saves.
    ~TIni();
    TIni(const TIni&) = delete;
    TIni& operator=(const TIni&) = delete;

    TCustomIniSource& Source() const { return *FSource; }
    const QHash<QString, QString>& Data() const { return FSource->Data(); }

    QString ReadString(const QString& Ident, const QString& Default) const;
    std::int32_t ReadInteger(const QString& Ident, std::int32_t Default) const;
    bool ReadBool(const QString& Ident, bool Default) const;
    long double ReadFloat(const QString& Ident, long double Default) const;
    QDate ReadDate(const QString& Ident, const QDate& Default) const;
    QTime ReadTime(const QString& Ident, const QTime& Default) const;
    QDateTime ReadDateTime(const QString& Ident, const QDateTime& Default) const;

    void WriteString(const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Ident, std::int32_t Value);
    void WriteBool(const QString& Ident, bool Value);
    void WriteFloat(const QString& Ident, long double Value);
    void WriteDate(const QString& Ident, const QDate& Value);
    void WriteTime(const QString& Ident, const QTime& Value);
    void WriteDateTime(const QString& Ident, const QDateTime& Value);

    void RemoveAll(const QString& Ident);
    void Merge(const TCustomIniSource& Source);
    void Merge(const TIni& Ini);
    void Refresh();
    void Save();

    // Class-level reads: open the file as TIni(IniFile, Crypto) does, read,
    // release.
    static QString ReadString(const QString& IniFile, const QString& Ident, const QString& Default, bool Crypto);
    static std::int32_t ReadInteger(const QString& IniFile, const QString& Ident, std::int32_t Default, bool Crypto);
    static double ReadFloat(const QString& IniFile, const QString& Ident, double Default, bool Crypto);
    static bool ReadBool(const QString& IniFile, const QString& Ident, bool Default, bool Crypto);
    static QDate ReadDate(const QString& IniFile, const QString& Ident, const QDate& Default, bool Crypto);
    static QTime ReadTime(const QString& IniFile, const QString& Ident, const QTime& Default, bool Crypto);
    static QDateTime ReadDateTime(const QString& IniFile, const QString& Ident, const QDateTime& Default, bool Crypto);

private:
    TCustomIniSource* FSource;
    bool FSourceOwner;
};

// The key and value of one settings line: false for a line without "=" or
// whose first character is "=".
bool SepararEntrada(const QString& linha, QString& chave, QString& valor);

// The text conversions of the typed reads and writes, in the process-wide
// regional settings; a read gives nothing when the text does not convert.
namespace conversao {

std::optional<std::int32_t> LerInteiro(const QString& texto);
std::optional<long double> LerReal(const QString& texto);
std::optional<QDate> LerData(const QString& texto);
// A time as the locale's long time format writes it, or hours and minutes,
// optionally seconds, at its time separator with or without a 12-hour marker
// ("8:05", "3:04:05 PM", "PM 3:04").
std::optional<QTime> LerHora(const QString& texto);
std::optional<QDateTime> LerDataHora(const QString& texto);
QString TextoReal(long double valor);

} // namespace conversao

} // namespace kor::inis
