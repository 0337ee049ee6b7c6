#!/usr/bin/env bash
# The manual pages, written in English and in Brazilian Portuguese from one
# source each: both languages render without a warning and list the same
# sections, options and files; each page lists every option its program's
# --help shows, and names the program's version.
#   test_manuais.sh <packaging folder> <folder of the programs>
set -euo pipefail
pacote=$1
programas=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

versao=$("$programas/korini" --version | sed -n 's/^korini (Quorvat) //p')
[ -n "$versao" ] || { echo "korini --version gave no version" >&2; exit 1; }

falhas=0
falhar() {
  echo "FAIL $*" >&2
  falhas=$((falhas + 1))
}

# Troff source with escaped hyphens made plain.
plano() { sed 's/\\-/-/g' "$1"; }
# An option stands after a blank, a quote, a bracket or a bar (not inside a
# word: "lê-lo" is no option).
opcoes() { plano "$1" | grep -oE -- '(^|[] "([,|])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | LC_ALL=C sort -u; }
arquivos() { plano "$1" | grep -v '^\.TH' |
  grep -oE '(~|\$XDG_[A-Z_]+)?/[A-Za-z0-9_./*-]+|[A-Za-z0-9_*-]+\.(conf|ini|csv|txt|bak|exe)' | LC_ALL=C sort -u; }
# The shape: sections, tagged paragraphs and list items, in order.
forma() { grep -oE '^\.(SH|SS|TP|IP|RS|RE|PP|nf|fi)' "$1" | tr '\n' ' '; }

for programa in quorvat korini quorvat-desfazer; do
  for idioma in en pt_BR; do
    cmake -DFONTE="$pacote/man/$programa.1.in" -DSAIDA="$tmp/$idioma-$programa.1" -DIDIOMA="$idioma" \
      -DVERSAO="$versao" -DDATA=2026-12-12 -P "$pacote/man/gerar-manual.cmake" ||
      { falhar "$programa ($idioma): the page is not written"; continue 2; }
    pagina="$tmp/$idioma-$programa.1"
    avisos=$(LC_ALL=C.UTF-8 groff -k -man -ww -z -Tutf8 "$pagina" 2>&1) || true
    [ -z "$avisos" ] || falhar "$programa ($idioma): groff warns: $avisos"
    grep -q "^\.TH .* \"quorvat $versao\" " "$pagina" || falhar "$programa ($idioma): .TH lacks version $versao"
    # Every option of --help is in the page.
    ajuda=$("$programas/$programa" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' |
      LC_ALL=C sort -u)
    faltam=$(LC_ALL=C comm -23 <(echo "$ajuda") <(opcoes "$pagina"))
    [ -z "$faltam" ] || falhar "$programa ($idioma): options of --help not in the page: $faltam"
  done
  en="$tmp/en-$programa.1"
  pt="$tmp/pt_BR-$programa.1"
  [ "$(forma "$en")" = "$(forma "$pt")" ] ||
    falhar "$programa: the two languages differ in shape: $(forma "$en") / $(forma "$pt")"
  [ "$(opcoes "$en")" = "$(opcoes "$pt")" ] ||
    falhar "$programa: options differ: $(diff <(opcoes "$en") <(opcoes "$pt") | grep '^[<>]' | tr '\n' ' ')"
  [ "$(arquivos "$en")" = "$(arquivos "$pt")" ] ||
    falhar "$programa: files differ: $(diff <(arquivos "$en") <(arquivos "$pt") | grep '^[<>]' | tr '\n' ' ')"
  grep -qE '^\.SH (NAME|SYNOPSIS|DESCRIPTION|OPTIONS|FILES|SEE ALSO)$' "$pt" && falhar "$programa: English section in pt_BR"
  grep -q '^\.SH NOME$' "$pt" || falhar "$programa: pt_BR page has no NOME"
done

if [ "$falhas" -ne 0 ]; then
  echo "test_manuais: $falhas check(s) failed" >&2
  exit 1
fi
echo "test_manuais: both languages of every page agree"
