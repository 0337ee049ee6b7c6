#!/usr/bin/env bash
# The bash completion of korini and quorvat-desfazer as bash-completion loads
# it: the files are found by the commands' names in a folder of
# XDG_DATA_DIRS, and each case sets COMP_WORDS as the shell would.
#   test_completar.sh <folder of the completion files> <folder of the programs>
set -euo pipefail
completar=$1
programas=$2
[ -r /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/dados/bash-completion/completions"
for programa in korini quorvat-desfazer; do
  ln -s "$completar/$programa" "$tmp/dados/bash-completion/completions/$programa"
done

# Replies to the command line "$@" (its last word is the one completed), one
# per line, sorted. Runs in a bash of its own, as a new interactive shell.
respostas() {
  (cd "$tmp/casa" && env -i HOME="$tmp/casa" PATH="$programas:/usr/bin:/bin" XDG_DATA_DIRS="$tmp/dados" \
    XDG_STATE_HOME="$tmp/estado" LANG=C.UTF-8 bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion "$1" || { echo "no completion found for $1"; exit 0; }
    funcao=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    "$funcao" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' completar "$@") | LC_ALL=C sort
}

falhas=0
caso() { # name, expected replies (one per line), then the command line
  local nome=$1 esperado=$2
  shift 2
  local obtido
  obtido=$(respostas "$@")
  if [ "$obtido" != "$esperado" ]; then
    printf 'FAIL %s: "%s"\n  expected:\n%s\n  got:\n%s\n' "$nome" "$*" "$esperado" "$obtido" >&2
    falhas=$((falhas + 1))
  fi
}
linhas() { printf '%s\n' "$@" | LC_ALL=C sort; }

mkdir -p "$tmp/loja/inis/sub" "$tmp/logs" "$tmp/estado/quorvat/LogsQuorvat" "$tmp/casa"
printf 'EMPRESA=Loja\nBANCOTORMELA=C:\\DADOS\\LOJA.FDB\n' >"$tmp/loja/inis/plano.ini"
cp "$(dirname "$0")/../data/settings/kor.ini" "$tmp/loja/inis/kor.ini"
touch "$tmp/loja/inis/leia.txt"
touch "$tmp/logs/Desfazer-12345678000199-20261212-101010.csv" "$tmp/logs/outro.csv" "$tmp/logs/Desfazer.txt"
mkdir "$tmp/logs/antigos"
touch "$tmp/estado/quorvat/LogsQuorvat/Desfazer-1-20261213-080000.csv"

caso "korini: commands" "$(linhas config decipher encipher get set show)" korini ""
caso "korini: commands after an option" "$(linhas set show)" korini --plain s
caso "korini: options" "$(linhas --plain)" korini --p
caso "korini: every option" "$(linhas --force --help --plain --reveal --version)" korini show --
caso "korini: settings files and folders" "$(linhas "$tmp/loja/inis/kor.ini" "$tmp/loja/inis/plano.ini" "$tmp/loja/inis/sub")" \
  korini show "$tmp/loja/inis/"
caso "korini: keys of a plain file" "$(linhas BANCOTORMELA EMPRESA)" korini --plain get "$tmp/loja/inis/plano.ini" ""
caso "korini: keys of an enciphered file" "BANCOTORMELA" korini set "$tmp/loja/inis/kor.ini" BANCOT
caso "korini: nothing after show's file" "" korini show "$tmp/loja/inis/kor.ini" ""
caso "korini: nothing for a missing file" "" korini get "$tmp/nada.ini" ""
caso "quorvat-desfazer: options" "$(linhas --help --sim --version)" quorvat-desfazer --
caso "quorvat-desfazer: undo files and folders" \
  "$(linhas "$tmp/logs/Desfazer-12345678000199-20261212-101010.csv" "$tmp/logs/antigos")" quorvat-desfazer --sim "$tmp/logs/"
caso "quorvat-desfazer: the run log's folder when nothing is typed" \
  "$tmp/estado/quorvat/LogsQuorvat/Desfazer-1-20261213-080000.csv" quorvat-desfazer ""
caso "quorvat-desfazer: one file only" "" quorvat-desfazer "$tmp/logs/outro.csv" ""

if [ "$falhas" -ne 0 ]; then
  echo "test_completar: $falhas case(s) failed" >&2
  exit 1
fi
echo "test_completar: every case passed"
