# SPDX-License-Identifier: Apache-2.0
# bash completion for envwright and sealwright: option names, with one dash
# or two as the programs accept both, and file names for the options whose
# value is a file. bash-completion loads it under either program's name;
# both programs are served by whichever copy is loaded first.

# Sets _kit_words to the arguments up to the cursor as the program will see
# them. bash splits a word at '=' for completion (COMP_WORDBREAKS); the
# program does not, so pieces typed without blanks between them are joined
# again, which COMP_LINE shows.
_kit_rejoin_words() {
  local line=${COMP_LINE:0:COMP_POINT} at=0 i word rest blanks
  _kit_words=()
  for ((i = 0; i <= COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    rest=${line:at}
    blanks=${rest%%[![:space:]]*}
    if ((i > 0 && ${#blanks} == 0)); then
      _kit_words[-1]+=$word
    else
      _kit_words+=("$word")
    fi
    at=$((at + ${#blanks} + ${#word}))
  done
}

# Offers the file names that begin with $1, each prefixed with $2.
_kit_complete_files() {
  compopt -o filenames 2>/dev/null
  local name
  while IFS= read -r name; do
    COMPREPLY+=("$2$name")
  done < <(compgen -f -- "$1")
}

_kit_complete() {
  local options file_options
  case ${1##*/} in
    envwright) options="config outfile" file_options=" config outfile " ;;
    sealwright) options="commonName key" file_options=" key " ;;
    *) return 0 ;;
  esac
  COMPREPLY=()
  local _kit_words
  _kit_rejoin_words
  local count=${#_kit_words[@]}
  local cur=${_kit_words[count - 1]}

  # Read the arguments before the cursor by the programs' rules, to learn
  # whether the cursor stands on an option's value.
  local i word name value_of=
  for ((i = 1; i < count - 1; i++)); do
    word=${_kit_words[i]}
    if [[ -n $value_of ]]; then
      value_of=
      continue
    fi
    # Reading stops at "--" and at the first word that is no option;
    # nothing after it is read, so there is nothing to offer.
    [[ $word == -- || $word != -?* ]] && return 0
    [[ $word == *=* ]] && continue
    name=${word#-}
    name=${name#-}
    # A help request ends the run before anything else is read.
    [[ $name == h || $name == help ]] && return 0
    # Every option takes a value, the next word whatever it looks like.
    value_of=$name
  done

  if [[ -n $value_of ]]; then
    [[ $file_options == *" $value_of "* ]] && _kit_complete_files "$cur" ""
    return 0
  fi
  if [[ $cur == -?*=* ]]; then
    name=${cur%%=*}
    name=${name#-}
    name=${name#-}
    [[ $file_options == *" $name "* ]] || return 0
    # bash replaces only the part after '=' when '=' breaks words.
    local prefix=
    [[ $COMP_WORDBREAKS == *=* ]] || prefix=${cur%%=*}=
    _kit_complete_files "${cur#*=}" "$prefix"
    return 0
  fi
  if [[ $cur == --* ]]; then
    mapfile -t COMPREPLY < <(compgen -P -- -W "$options help" -- "${cur#--}")
  elif [[ -z $cur || $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -P - -W "$options help" -- "${cur#-}")
  fi
  return 0
}

complete -F _kit_complete envwright sealwright
