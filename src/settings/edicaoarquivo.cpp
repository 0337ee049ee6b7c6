/*
 * Edits an INI-style settings file as raw bytes, so everything not changed keeps its encoding,
 * BOM, line breaks and any bytes after a NUL. The constructor reads the file and detects the
 * encoding from its first three bytes. Dividir then maps the bytes to line records (start, end of
 * text, end including the break), and Texto and Linhas decode through those records. DefinirValor
 * splices bytes into FBytes and calls Dividir again, so line records are valid only until the next
 * change.
 */
#include "settings/edicaoarquivo.h"

#include "platform/codepage.h"
#include "settings/cipher.h"

namespace kor::inis {

using quorvat::Codificacao;

TArquivoIniBruto::TArquivoIniBruto(const QString& caminho)
{
    // A file that cannot be read leaves FBytes empty, so Dividir finds no lines.
    if (const auto bytes = quorvat::LerBytesArquivo(caminho)) {
        FExistia = true;
        FBytes = *bytes;
        quorvat::DecodificarTexto(FBytes.left(3), &FCod);
    }
    Dividir();
}

int TArquivoIniBruto::Largura() const
{
    return FCod == Codificacao::Utf16LEBom || FCod == Codificacao::Utf16BEBom ? 2 : 1;
}

char16_t TArquivoIniBruto::Unidade(qsizetype posicao) const
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(FBytes.at(i)); };
    switch (FCod) {
    case Codificacao::Utf16LEBom: return static_cast<char16_t>(byte(posicao) | (byte(posicao + 1) << 8));
    case Codificacao::Utf16BEBom: return static_cast<char16_t>((byte(posicao) << 8) | byte(posicao + 1));
    default:
        // In UTF-8 the bytes of CR, LF and NUL never occur inside another
        // character, so bytes serve as well as characters.
        return byte(posicao);
    }
}

void TArquivoIniBruto::Dividir()
{
    FLinhas.clear();
    // BOM length to skip: 3 bytes for UTF-8 and 2 for the other non-ANSI encodings.
    FInicio = FCod == Codificacao::Ansi ? 0 : FCod == Codificacao::Utf8Bom ? 3 : 2;
    const int w = Largura();
    // An odd last byte of UTF-16 belongs to no character.
    const qsizetype fim = FInicio + (FBytes.size() - FInicio) / w * w;
    FFimTexto = fim;
    qsizetype inicio = FInicio;
    for (qsizetype p = FInicio; p < fim; p += w) {
        const char16_t u = Unidade(p);
        // A NUL ends the text; the bytes after it are kept but never read as lines.
        if (u == 0) {
            FFimTexto = p;
            break;
        }
        if (u != u'\r' && u != u'\n')
            continue;
        qsizetype depois = p + w;
        // CRLF counts as one break; a lone CR or a lone LF is also a break.
        if (u == u'\r' && depois < fim && Unidade(depois) == u'\n')
            depois += w;
        FLinhas.push_back({inicio, p, depois});
        inicio = depois;
        // Set so that the loop's p += w lands on depois.
        p = depois - w;
    }
    // A last line with no break gets Fim == FimTexto. A file ending in a break gets no empty last
    // line.
    if (inicio < FFimTexto)
        FLinhas.push_back({inicio, FFimTexto, FFimTexto});
}

QString TArquivoIniBruto::Texto(const Linha& linha) const
{
    return quorvat::DecodificarSemMarca(FBytes.mid(linha.Inicio, linha.FimTexto - linha.Inicio), FCod);
}

QStringList TArquivoIniBruto::Linhas() const
{
    QStringList linhas;
    linhas.reserve(qsizetype(FLinhas.size()));
    for (const Linha& linha : FLinhas)
        linhas.append(Texto(linha));
    return linhas;
}

QByteArray TArquivoIniBruto::Quebra() const
{
    for (auto it = FLinhas.rbegin(); it != FLinhas.rend(); ++it)
        if (it->Fim > it->FimTexto)
            return FBytes.mid(it->FimTexto, it->Fim - it->FimTexto);
    return quorvat::CodificarSemMarca(QStringLiteral("\r\n"), FCod);
}

// Enciphered lines, and every line of an ANSI file, pass through Windows-1252. A text holds only
// if it survives that round trip unchanged.
bool TArquivoIniBruto::Representavel(const QString& texto, bool cifrado) const
{
    if (!cifrado && FCod != Codificacao::Ansi)
        return true;
    return quorvat::DeAnsi(quorvat::ParaAnsi(texto)) == texto;
}

qsizetype TArquivoIniBruto::DefinirValor(const QString& Ident, const QString& Value, const TCifraLinhas* cifra)
{
    const QString entrada = Ident + QLatin1Char('=') + Value;
    const QByteArray bytes = quorvat::CodificarSemMarca(cifra ? cifra->Cifrar(entrada) : entrada, FCod);

    // The readers take the last line of a key: that is the one to change.
    const QString prefixo = Ident + QLatin1Char('=');
    // The prefix match is exact and case-sensitive: "Porta =" does not match "Porta=". In an
    // enciphered file, each line is deciphered before the comparison.
    for (qsizetype i = qsizetype(FLinhas.size()) - 1; i >= 0; --i) {
        const Linha& linha = FLinhas[size_t(i)];
        const QString texto = cifra ? cifra->Decifrar(Texto(linha)) : Texto(linha);
        if (texto.startsWith(prefixo)) {
            // Only the text is replaced, so the line keeps its own break.
            FBytes.replace(linha.Inicio, linha.FimTexto - linha.Inicio, bytes);
            Dividir();
            return i;
        }
    }

    const QByteArray quebra = Quebra();
    qsizetype onde = FFimTexto;
    // If the last line has no break, one is added first so the new line starts on its own line.
    // The new line always ends with Quebra(), the file's last break style, for example LF in a
    // file that uses LF only.
    if (!FLinhas.empty() && FLinhas.back().Fim == FLinhas.back().FimTexto) {
        FBytes.insert(onde, quebra);
        onde += quebra.size();
    }
    FBytes.insert(onde, bytes + quebra);
    Dividir();
    return qsizetype(FLinhas.size()) - 1;
}

} // namespace kor::inis
