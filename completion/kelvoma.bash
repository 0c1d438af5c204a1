# bash completion for kelvoma and kelvoma-command, installed under both names
# in bash-completion's directory, which loads it when either is first completed.

_kelvoma() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i
  # After `--` kelvoma takes no argument.
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { COMPREPLY=(); return 0; }
  done
  # bash splits --directory=DIR at the `=` (COMP_WORDBREAKS).
  if [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --directory ]]; then
    prev=--directory
  fi
  case $prev in
    -C | --directory)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0
      ;;
    --at)
      # A time of day: the minute now, as a start.
      COMPREPLY=($(compgen -W "$(date +%H:%M) $(date +%H:%M:%S)" -- "$cur"))
      return 0
      ;;
  esac
  case $cur in
    --directory=*)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "${cur#--directory=}"))
      return 0
      ;;
  esac
  COMPREPLY=($(compgen -W '--check --at -C --directory= -h --help -V --version --' -- "$cur"))
  [[ ${COMPREPLY[0]-} == --directory= ]] && compopt -o nospace 2>/dev/null
  return 0
}

_kelvoma_command() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W '/C -h --help -V --version' -- "$cur"))
    return 0
  fi
  # The command after /C: its verb, then the names of the copy.
  if [[ ${COMP_WORDS[1]} == [/][Cc] ]]; then
    if ((COMP_CWORD == 2)); then
      COMPREPLY=($(compgen -W 'copy exit' -- "$cur"))
    else
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
    fi
  fi
  return 0
}

complete -F _kelvoma kelvoma
complete -F _kelvoma_command kelvoma-command
