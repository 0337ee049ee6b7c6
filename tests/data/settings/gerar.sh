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
