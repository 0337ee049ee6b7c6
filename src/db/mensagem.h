#pragma once
// The contents of Firebird message buffers, both ways: a statement's
// parameters written into its input message, a fetched row's fields read out
// of its output message. Internal to the database layer; no call into the
// client library happens here, so it can be tested by itself.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include <ibase.h>

#include "db/valor.h"

namespace quorvat::db::interno {

// One parameter value as the caller set it.
struct TParam {
    enum class Tipo { Nulo, Texto, Inteiro, Data, DataHora, TextoLongo, Real, Escalado };
    Tipo T = Tipo::Nulo;
    QString S;
    std::int32_t I = 0;
    double D = 0;       // Real
    std::int64_t E = 0; // Escalado: the digits, with Escala (negative: after the point)
    int Escala = 0;
    QDate Dt;
    QDateTime DtHr;
};

// One column of the output message as it is read.
struct TColuna {
    QString Nome;
    unsigned Tipo = 0; // SQL_* without the nullable bit
    int Escala = 0;
    int SubTipo = 0;
    unsigned Charset = 0; // as described; text in another real charset arrives as UTF-8
    unsigned Tamanho = 0; // bytes of a CHAR field
    unsigned Deslocamento = 0;
    unsigned DeslocamentoNulo = 0;
};

inline constexpr std::int64_t MsPorDia = 86400000;
inline constexpr unsigned CharsetAscii = 2;
inline constexpr unsigned CharsetUtf8 = 4;
inline constexpr unsigned CharsetWin1252 = 53;

// Text columns decoded here with the code-page table.
bool CharsetAnsi(unsigned charset);

// An exact numeric's digits with the decimal point put in ("-0.0005").
QString EscaladoParaTexto(std::int64_t valor, int escala);
void AnexarEscalado(QByteArray& destino, std::int64_t valor, int escala);
double Potencia10(int n);

// Firebird dates count days from 17 November 1858.
ISC_DATE DataFirebird(const QDate& data);
QDate DeDataFirebird(ISC_DATE data);

// The bytes a text parameter is sent as: UTF-8 when the server is to
// transliterate it (a real character set, or a UTF8 database), else
// Windows-1252.
QByteArray BytesTexto(const QString& texto, bool unicode);

// Writes one parameter's value at its place in the input message, whose
// metadata gives the field the type of the value (`texto`: its bytes from
// BytesTexto; `blob`: the id of the blob already written for it).
void EscreverParametro(unsigned char* campo, short* indicador, const TParam& p, const QByteArray& texto,
                       const ISC_QUAD& blob);

// Reads every field of a fetched row into `destino` (one per column).
// `charsetUtf8`: the database's default is UTF8, so NONE text is UTF-8.
// Blobs are read through `lerBlob` (id, character set to read them in).
using TLerBlob = std::function<QString(ISC_QUAD, unsigned)>;
void LerLinha(const unsigned char* base, const std::vector<TColuna>& colunas, bool charsetUtf8, TValor* destino,
              const TLerBlob& lerBlob);

} // namespace quorvat::db::interno
