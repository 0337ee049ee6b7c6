#!/usr/bin/env bash
# Regenerates the enciphered fixtures from kor.txt (UTF-8, one settings line
# per line) with the korini tool of a build:  ./gerar.sh ../../../build/bin/korini
# The tests check these files byte for byte against the library's own cipher.
set -euo pipefail
cd "$(dirname "$0")"
korini=${1:?path of the korini executable}
crlf() { sed 's/$/\r/'; }
"$korini" encipher < kor.txt | crlf > kor.ini
{ printf '\xEF\xBB\xBF'; cat kor.ini; } > kor-utf8bom.ini
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE kor.ini; } > kor-utf16le.ini
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE kor.ini; } > kor-utf16be.ini
# The same settings unenciphered, in Windows-1252 (for --plain and the plain mode).
iconv -f UTF-8 -t WINDOWS-1252 kor.txt | crlf > plano.ini
# A file as it comes back from the field, for editing in place: UTF-8 mark,
# a key on two lines, a blank line, a note in clear, a damaged line (an
# enciphered line cut short), one break of a lone LF and none after the last
# line.
enc() { printf '%s\n' "$1" | "$korini" encipher | tr -d '\n'; }
{
  printf '\xEF\xBB\xBF'
  printf '%s\r\n' "$(enc 'BANCOTORMELA=C:\SISTEMASKOR\TEV\DADOS\ANTIGO.FDB')"
  printf '\r\n'
  printf '%s\r\n' '; alterado pelo suporte em 12/01/2024'
  printf '%s\r\n' "$(enc 'BANCOTORMELA=C:\SISTEMASKOR\TEV\DADOS\TORMELA.FDB')"
  printf '%s\r\n' "$(enc 'PATHDSX1=\\CAIXA01\SISTEMASKOR\TEV\')"
  printf '%s\r\n' "$(enc 'PATHDSX2=\\CAIXA02\SISTEMASKOR\TEV\' | cut -c1-18)"
  printf '%s\n' "$(enc 'EMPRESA=Padaria São João Ltda')"
  printf '%s\r\n' "$(enc 'PATHDSX1=\\CAIXA09\SISTEMASKOR\TEV\')"
  printf '%s' "$(enc 'VERSAO=2.4.1')"
} > kor-remendado.ini
