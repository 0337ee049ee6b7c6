#!/usr/bin/env bash
# The manual pages, written in English and in Brazilian Portuguese from one
# source each: both languages render without a warning and list the same
# sections, options and files; each page lists every option its program's
# --help shows, and names the program's version and its maintainer.
#   test_manuais.sh <packaging folder> <folder of the programs> <maintainer>
set -euo pipefail
pacote=$1
programas=$2
mantenedor=$3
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
      -DVERSAO="$versao" -DDATA=2026-12-12 -DMANTENEDOR="$mantenedor" -P "$pacote/man/gerar-manual.cmake" ||
      { falhar "$programa ($idioma): the page is not written"; continue 2; }
    pagina="$tmp/$idioma-$programa.1"
    avisos=$(LC_ALL=C.UTF-8 groff -k -man -ww -z -Tutf8 "$pagina" 2>&1) || true
    [ -z "$avisos" ] || falhar "$programa ($idioma): groff warns: $avisos"
    grep -q "^\.TH .* \"quorvat $versao\" " "$pagina" || falhar "$programa ($idioma): .TH lacks version $versao"
    grep -qxF "$mantenedor" "$pagina" || falhar "$programa ($idioma): the author is not $mantenedor"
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

# What man shows: the Portuguese page under LANG=pt_BR.UTF-8, the English one
# otherwise. The locale is made in the scratch folder (LOCPATH), so the test
# does not depend on the machine's generated locales.
mkdir -p "$tmp/man/man1" "$tmp/man/pt_BR/man1" "$tmp/locale"
for programa in quorvat korini quorvat-desfazer; do
  gzip -9nc "$tmp/en-$programa.1" >"$tmp/man/man1/$programa.1.gz"
  gzip -9nc "$tmp/pt_BR-$programa.1" >"$tmp/man/pt_BR/man1/$programa.1.gz"
done
localedef -i pt_BR -f UTF-8 "$tmp/locale/pt_BR.UTF-8" 2>/dev/null ||
  [ -d "$tmp/locale/pt_BR.UTF-8" ] || falhar "localedef cannot make pt_BR.UTF-8 (package locales)"
for programa in quorvat korini quorvat-desfazer; do
  for idioma in pt_BR en; do
    if [ "$idioma" = en ]; then lingua=C.UTF-8 pasta=man1 titulo=NAME; else lingua=pt_BR.UTF-8 pasta=pt_BR/man1 titulo=NOME; fi
    caminho=$(env -i PATH=/usr/bin:/bin MANPATH="$tmp/man" LOCPATH="$tmp/locale" LANG=$lingua man -w "$programa" 2>&1)
    [ "$caminho" = "$tmp/man/$pasta/$programa.1.gz" ] || falhar "LANG=$lingua man -w $programa: $caminho"
    texto=$(env -i PATH=/usr/bin:/bin MANPATH="$tmp/man" LOCPATH="$tmp/locale" LANG=$lingua MANWIDTH=80 \
      man --warnings -E UTF-8 "$programa" 2>"$tmp/man.err")
    grep -qx "$titulo" <<<"$texto" || falhar "LANG=$lingua man $programa shows no $titulo"
    [ -s "$tmp/man.err" ] && falhar "LANG=$lingua man $programa: $(cat "$tmp/man.err")"
  done
done

if [ "$falhas" -ne 0 ]; then
  echo "test_manuais: $falhas check(s) failed" >&2
  exit 1
fi
echo "test_manuais: both languages of every page agree"
