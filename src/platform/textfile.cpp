/*
 * Turns whole files into lines of text and lines back into file bytes. Reading goes from
 * LerLinhasArquivo to LerBytesArquivo, then DecodificarTexto, which checks for a byte-order mark,
 * decodes the rest and cuts it at the first U+0000; DividirLinhas then splits it on CR, LF or CR
 * LF. Writing joins the lines with CR LF, puts the mark of the chosen encoding before the encoded
 * text and hands the bytes to GravarArquivo. UTF-16 is encoded and decoded here by hand, one
 * 16-bit unit per QChar, while the Ansi encoding goes through ParaAnsi and DeAnsi.
 */
#include "platform/textfile.h"

#include "platform/erro.h"
#include "platform/codepage.h"
#include "platform/gravacao.h"

#include <QFile>
#include <QFileInfo>

namespace quorvat {
namespace {

// Builds the text EArquivo carries: the action, the path in quotes and the reason QFile gives.
QString MensagemArquivo(const QString& acao, const QString& caminho, const QString& motivo)
{
    return QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3").arg(acao, caminho, motivo);
}

// Reads the bytes from inicio on as 16-bit units in the given byte order, one QChar each, so a
// surrogate pair passes through as its two units. Example: the bytes 41 00 read little-endian give
// alto 0x00 and baixo 0x41, so U+0041.
QString DeUtf16(const QByteArray& bytes, qsizetype inicio, bool bigEndian)
{
    // An odd last byte belongs to no character and is dropped.
    const qsizetype unidades = (bytes.size() - inicio) / 2;
    // The string is left uninitialized because the loop writes each of its unidades characters.
    QString texto(unidades, Qt::Uninitialized);
    QChar* destino = texto.data();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + inicio);
    for (qsizetype i = 0; i < unidades; ++i) {
        const unsigned alto = bigEndian ? b[2 * i] : b[2 * i + 1];
        const unsigned baixo = bigEndian ? b[2 * i + 1] : b[2 * i];
        destino[i] = QChar(static_cast<char16_t>((alto << 8) | baixo));
    }
    return texto;
}

// The mark written before the text. Ansi gets none, so a file written as Ansi is taken as Ansi
// again when it is read back.
QByteArray Marca(Codificacao cod)
{
    switch (cod) {
    case Codificacao::Ansi: return {};
    case Codificacao::Utf8Bom: return QByteArray("\xEF\xBB\xBF", 3);
    case Codificacao::Utf16LEBom: return QByteArray("\xFF\xFE", 2);
    case Codificacao::Utf16BEBom: return QByteArray("\xFE\xFF", 2);
    }
    // Reached only with a value outside the four enumerators; no mark is written then.
    return {};
}

} // namespace

// UTF-16 is built one unit at a time, with each QChar's high and low byte in the order of the
// encoding. Example: U+00E9 gives 00 E9 in BE and E9 00 in LE.
QByteArray CodificarSemMarca(const QString& texto, Codificacao cod)
{
    switch (cod) {
    case Codificacao::Ansi: return ParaAnsi(texto);
    case Codificacao::Utf8Bom: return texto.toUtf8();
    case Codificacao::Utf16LEBom:
    case Codificacao::Utf16BEBom: {
        const bool be = cod == Codificacao::Utf16BEBom;
        QByteArray bytes;
        bytes.reserve(2 * texto.size());
        for (const QChar c : texto) {
            const char16_t u = c.unicode();
            const char alto = static_cast<char>(u >> 8);
            const char baixo = static_cast<char>(u & 0xFF);
            bytes.append(be ? alto : baixo);
            bytes.append(be ? baixo : alto);
        }
        return bytes;
    }
    }
    // Reached only with a value outside the enum; gives no bytes.
    return {};
}

// Decodes bytes that carry no mark. Unlike DecodificarTexto, it neither looks for a mark nor cuts
// the text at U+0000.
QString DecodificarSemMarca(const QByteArray& bytes, Codificacao cod)
{
    switch (cod) {
    case Codificacao::Ansi: return DeAnsi(bytes);
    case Codificacao::Utf8Bom: return QString::fromUtf8(bytes);
    case Codificacao::Utf16LEBom: return DeUtf16(bytes, 0, false);
    case Codificacao::Utf16BEBom: return DeUtf16(bytes, 0, true);
    }
    return {};
}

// A mark counts only at the very start and is skipped: 3 bytes for UTF-8, 2 for UTF-16. Bytes
// without a mark are read as Ansi, and Ansi is then what *cod reports.
QString DecodificarTexto(const QByteArray& bytes, Codificacao* cod)
{
    Codificacao achada = Codificacao::Ansi;
    QString texto;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        achada = Codificacao::Utf8Bom;
        texto = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        achada = Codificacao::Utf16LEBom;
        texto = DeUtf16(bytes, 2, false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        achada = Codificacao::Utf16BEBom;
        texto = DeUtf16(bytes, 2, true);
    } else {
        texto = DeAnsi(bytes);
    }
    // cod may be null when the caller wants only the text.
    if (cod)
        *cod = achada;
    // Everything after the first U+0000 is dropped, so a file padded with zeros reads as its text
    // alone.
    const qsizetype zero = texto.indexOf(QChar(u'\0'));
    if (zero >= 0)
        texto.truncate(zero);
    return texto;
}

// Walks the text once and cuts at each CR or LF; a CR followed directly by LF counts as one break.
// Example: a, CR, LF, CR, b, LF gives the lines "a", "" and "b", with no empty line after the last
// break.
QStringList DividirLinhas(const QString& texto)
{
    QStringList linhas;
    const QChar* p = texto.constData();
    const qsizetype n = texto.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        linhas.append(QString(p + inicio, i - inicio));
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        inicio = i + 1;
    }
    // Text after the last break is a line even without a break of its own; an empty text gives no
    // lines.
    if (inicio < n)
        linhas.append(QString(p + inicio, n - inicio));
    return linhas;
}

// A folder or any other entry that is not a regular file counts as absent, so readers get nullopt
// instead of an error.
bool ArquivoExiste(const QString& caminho)
{
    const QFileInfo info(caminho); // follows links: a link counts by its target
    return info.exists() && info.isFile();
}

// A missing file is not an error and gives nullopt. A file that exists but cannot be opened or
// read raises EArquivo with the system's reason.
std::optional<QByteArray> LerBytesArquivo(const QString& caminho)
{
    if (!ArquivoExiste(caminho))
        return std::nullopt;
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EArquivo(MensagemArquivo(QStringLiteral("abrir"), caminho, arquivo.errorString()));
    QByteArray bytes = arquivo.readAll();
    // The error state is checked after readAll, so a failed read raises instead of returning
    // partial bytes.
    if (arquivo.error() != QFileDevice::NoError)
        throw EArquivo(MensagemArquivo(QStringLiteral("ler"), caminho, arquivo.errorString()));
    return bytes;
}

std::optional<TextoArquivo> LerLinhasArquivo(const QString& caminho)
{
    const auto bytes = LerBytesArquivo(caminho);
    if (!bytes)
        return std::nullopt;
    TextoArquivo resultado;
    // The encoding that was found is kept in the result, so a caller can write the file back in
    // the same encoding.
    resultado.Linhas = DividirLinhas(DecodificarTexto(*bytes, &resultado.Cod));
    return resultado;
}

// Every line gets CR LF, the last one included, so writing back the lines of a file that was read
// keeps the same line count. The total length (each line plus two) is reserved first, so the text
// is built without regrowing.
void GravarLinhasArquivo(const QString& caminho, const QStringList& linhas, Codificacao cod,
                         const TOpcoesGravacao& opcoes)
{
    QString texto;
    qsizetype tamanho = 0;
    for (const QString& linha : linhas)
        tamanho += linha.size() + 2;
    texto.reserve(tamanho);
    for (const QString& linha : linhas) {
        texto += linha;
        texto += QLatin1String("\r\n");
    }
    // The mark goes before the encoded text; the opcoes reach GravarArquivo unchanged.
    GravarBytesArquivo(caminho, Marca(cod) + CodificarSemMarca(texto, cod), opcoes);
}

void GravarBytesArquivo(const QString& caminho, const QByteArray& bytes, const TOpcoesGravacao& opcoes)
{
    GravarArquivo(caminho, bytes, opcoes);
}

} // namespace quorvat
