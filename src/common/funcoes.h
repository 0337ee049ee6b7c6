#pragma once
// Plain routines shared by the windows: they keep no state and return their
// results.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace quorvat {

// The text without the characters of code U+0020 or lower (blanks and
// control characters) at either end.
QString Aparar(const QString& texto);

// Removes a class of characters chosen by the mode and trims the rest:
//  0  blank $ % ( ) . R, after every "(" became "-" (amounts: "R$ (1.234,56)" -> "-1234,56")
//  1  blank , .          2  blank % ( ) , - . / _ (document numbers)
//  3  , .                4  punctuation set A: " ' ( ) - . / : [ ] _ ` { | } ¦ § ª ° ´ º
//  5  set A and blank + , \       6  blank ,        7  blank $ - R
//  8  set B: the digits and " $ ' ( ) , . / : [ \ ] _ ` { | } ¦ § ª ° ´ º (keeps "-")
//  9  ,                  above 9: everything
// An empty text gives "" in modes 2, 4 and 5 and "0" in every other mode; a
// non-empty text of which nothing remains gives "".
QString LimparTexto(const QString& texto, std::uint16_t modo);

// The trimmed text with zeros on its left up to the width; a longer text is
// returned whole.
QString ZerosEsquerda(const QString& texto, std::int32_t largura);

// The CPF (up to 11 characters: 999.999.999-99) or CNPJ (12 or more:
// 99.999.999/9999-99) mask over the text without blanks, %, parentheses,
// comma, hyphen, full stop, slash and underscore, zero-padded on the left; a
// CNPJ keeps its first 14 characters. Length decides, not the digits: no
// check digit is verified. Nothing left gives "".
QString FormatarCpfCnpj(const QString& texto);

// The lines of a text file, in file order (see platform/textfile.h for the
// encodings and line breaks); an empty list when no file exists there.
// decifrar: each line is deciphered with the settings pass phrase.
// manterCaixa false: each line is then upper-cased, ASCII letters only.
// Raises EArquivo when the file exists but cannot be read.
QStringList CarregarLinhas(const QString& arquivo, bool manterCaixa, bool decifrar);

} // namespace quorvat
