# Writes one language of a manual page from its source (packaging/man/*.1.in):
#   cmake -DFONTE=korini.1.in -DSAIDA=korini.1 -DIDIOMA=en|pt_BR
#         -DVERSAO=2.0 -DDATA=2026-12-12 -DMANTENEDOR="Nome <e-mail>"
#         -P gerar-manual.cmake
# In the source, a line starting with "en|" or "pt|" belongs to that language
# only and every other line to both, so the sections, options and files are
# written once; "@english|português@" gives one word in each language;
# "@DATA@", "@VERSAO@" and "@MANUAL@" are the page's header, "@MANTENEDOR@"
# its author. The source's own
# comment lines are left out.

cmake_minimum_required(VERSION 3.25)

foreach(_v FONTE SAIDA IDIOMA VERSAO DATA MANTENEDOR)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "gerar-manual: -D${_v}= is missing")
  endif()
endforeach()

if(NOT DATA MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-[0-9][0-9]$")
  message(FATAL_ERROR "gerar-manual: DATA \"${DATA}\" is not YYYY-MM-DD")
endif()
set(_ano ${CMAKE_MATCH_1})
math(EXPR _mes "${CMAKE_MATCH_2} - 1")

if(IDIOMA STREQUAL "en")
  set(_fica en)
  set(_sai pt)
  set(_palavra "\\1")
  set(_manual "User Commands")
  set(_meses January February March April May June July August September October November December)
  list(GET _meses ${_mes} _nome_mes)
  set(_data "${_nome_mes} ${_ano}")
  set(_secoes)
elseif(IDIOMA STREQUAL "pt_BR")
  set(_fica pt)
  set(_sai en)
  set(_palavra "\\2")
  set(_manual "Comandos do usuário")
  set(_meses janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro)
  list(GET _meses ${_mes} _nome_mes)
  set(_data "${_nome_mes} de ${_ano}")
  # Section titles, in the order "English=Português".
  set(_secoes "NAME=NOME" "SYNOPSIS=SINOPSE" "DESCRIPTION=DESCRIÇÃO" "COMMANDS=COMANDOS" "OPTIONS=OPÇÕES"
              "FILES=ARQUIVOS" "ENVIRONMENT=AMBIENTE" "EXIT STATUS=CÓDIGOS DE SAÍDA" "EXAMPLES=EXEMPLOS"
              "SEE ALSO=VEJA TAMBÉM" "AUTHOR=AUTOR")
else()
  message(FATAL_ERROR "gerar-manual: unknown IDIOMA \"${IDIOMA}\" (en or pt_BR)")
endif()

file(READ "${FONTE}" _texto)
# Every line starts after a line break, the first one included.
set(_texto "\n${_texto}")
string(REGEX REPLACE "\n\\.\\\\\"[^\n]*" "" _texto "${_texto}")
string(REGEX REPLACE "\n${_sai}\\|[^\n]*" "" _texto "${_texto}")
string(REPLACE "\n${_fica}|" "\n" _texto "${_texto}")
string(REGEX REPLACE "@([^@|\n]+)\\|([^@\n]+)@" "${_palavra}" _texto "${_texto}")
foreach(_secao IN LISTS _secoes)
  string(REPLACE "=" ";" _par "${_secao}")
  list(GET _par 0 _de)
  list(GET _par 1 _para)
  string(REPLACE "\n.SH ${_de}\n" "\n.SH ${_para}\n" _texto "${_texto}")
endforeach()
string(REPLACE "@DATA@" "${_data}" _texto "${_texto}")
string(REPLACE "@VERSAO@" "${VERSAO}" _texto "${_texto}")
string(REPLACE "@MANUAL@" "${_manual}" _texto "${_texto}")
string(REPLACE "@MANTENEDOR@" "${MANTENEDOR}" _texto "${_texto}")
string(SUBSTRING "${_texto}" 1 -1 _texto)

if(_texto MATCHES "(^|\n)(en|pt)\\|" OR _texto MATCHES "@[A-Za-z]+@")
  message(FATAL_ERROR "gerar-manual: ${FONTE} has a line or a word left for no language")
endif()
file(WRITE "${SAIDA}" "${_texto}")
