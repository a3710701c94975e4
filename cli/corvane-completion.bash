# bash completion for corvane: commands, their action words, setting keys,
# PII types and option names.
_corvane() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="status languages download-model stop redact get set profiles regex keywords pii-types password uninstall help"
  local keys="start-on-boot logging show-sensitive app-language listen-all-interfaces alias upstream-url api-key port confidence-threshold use-ai-model"
  local pii_types="account_number private_address private_date private_email private_person private_phone private_url secret"
  local options="--profile --port --upstream-url --api-key --ignore-case --show --help --version"

  case "$prev" in
    --profile|--port|--upstream-url|--api-key) return ;;
  esac

  # The command word is the first word that is neither an option nor an option's value.
  local i command="" command_index=0
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      --profile|--port|--upstream-url|--api-key) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; command_index=$i; break ;;
    esac
  done

  if [[ $cur == -* ]]; then
    if [[ $command == uninstall ]]; then
      COMPREPLY=($(compgen -W "--yes" -- "$cur"))
      return
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --console" -- "$cur"))
    return
  fi

  local position=$((cword - command_index))
  case "$command" in
    get|set)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "$keys" -- "$cur"))
      if [[ $position -eq 2 && $command == set ]]; then
        case "${words[command_index+1]}" in
          start-on-boot|logging|show-sensitive|listen-all-interfaces|use-ai-model)
            COMPREPLY=($(compgen -W "true false" -- "$cur")) ;;
        esac
      fi
      ;;
    profiles)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "list add delete" -- "$cur")) ;;
    regex|keywords)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "list add remove" -- "$cur")) ;;
    pii-types)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "list enable disable" -- "$cur"))
      [[ $position -eq 2 ]] && COMPREPLY=($(compgen -W "$pii_types" -- "$cur"))
      ;;
    password)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "enable disable" -- "$cur")) ;;
    redact)
      [[ $position -eq 1 ]] && COMPREPLY=($(compgen -W "-" -- "$cur")) ;;
  esac
}
complete -F _corvane corvane
