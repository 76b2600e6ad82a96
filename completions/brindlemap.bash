# bash completion for brindlemap: options, the values of those that take a word from a list,
# directories for -C, files for -o, -t and the style files. Checked against the program's option
# table by its unit tests.

_brindlemap_reply() {
  # Offers the words in $1 for the value after the option's "=" in $cur; bash replaces only
  # the text after the "=" when "=" breaks words, else the whole word.
  local value=${cur#*=}
  COMPREPLY=($(compgen -W "$1" -- "$value"))
  if [[ $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
  fi
}

_brindlemap_list() {
  # A comma list of the words in $1 ("html,json"), in $2: completes its last item with the words
  # it does not hold yet; bash replaces the text after the "=" when "=" breaks words, else the
  # whole word.
  local value=$2 done= last=$2 word words=
  if [[ $value == *,* ]]; then done=${value%,*},; last=${value##*,}; fi
  for word in $1; do [[ ,$done == *,$word,* ]] || words+=" $word"; done
  COMPREPLY=($(compgen -P "$done" -W "$words" -- "$last"))
  if [[ $cur == --*=* && $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
  fi
}

_brindlemap_files() {
  local value=${cur#*=} IFS=$'\n'
  COMPREPLY=($(compgen "$1" -- "$value"))
  if [[ $COMP_WORDBREAKS != *=* ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
  fi
}

_brindlemap() {
  # Words split at blanks only, so that "--format=js" is one word whatever COMP_WORDBREAKS says.
  local line=${COMP_LINE:0:COMP_POINT}
  local cur=${line##*[[:space:]]}
  local before=${line%"$cur"}
  before=${before%"${before##*[![:space:]]}"}
  local prev=${before##*[[:space:]]}
  COMPREPLY=()

  case $prev in
    -C|--directory) local IFS=$'\n'; COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -o|-t|--template|--custom|--itemstyle) local IFS=$'\n'; COMPREPLY=($(compgen -f -- "$cur")); return ;;
    -T|--title|-j|--jobs|--sortdir|--filter|--layout|--lang|--charset|--base-url|--depth|\
    --include|--exclude|--format|--author|--limit)
      case $prev in
        --format) _brindlemap_list "html json atom sitemap" "$cur" ;;
        --layout) COMPREPLY=($(compgen -W "classic modern" -- "$cur")) ;;
        --sortdir) COMPREPLY=($(compgen -W "rev normal" -- "$cur")) ;;
        --filter) COMPREPLY=($(compgen -W "category= category!= author= author!= newerthan= olderthan=" -- "$cur"))
                  compopt -o nospace 2>/dev/null || true ;;
      esac
      return ;;
  esac

  case $cur in
    --format=*) _brindlemap_list "html json atom sitemap" "${cur#*=}" ;;
    --layout=*) _brindlemap_reply "classic modern" ;;
    --sort=*) _brindlemap_reply "file title desc cat date author size mtime" ;;
    --sortdir=*) _brindlemap_reply "rev normal" ;;
    --filter=*)
      _brindlemap_reply "category= category!= author= author!= newerthan= olderthan="
      compopt -o nospace 2>/dev/null || true ;;
    --directory=*) _brindlemap_files -d ;;
    --template=*|--custom=*|--itemstyle=*|--ignoreold=*) _brindlemap_files -f ;;
    --*=*) ;;
    -*)
      local options="--help --verbose --quiet --version --overwrite --date --usemeta --title=
--stylesheet --stylesheet= --no-stylesheet --template= --ignoreold --ignoreold= --no-ignore
--custom= --sort --sort= --sortdir= --filter= --natural --layout= --lang= --charset=
--escape-text --full-titles --list-redirects --itemstyle= --directory= --base-url= --recursive --depth= --include= --exclude=
--format= --author= --limit= --jobs= --no-cache --watch -h -v -q -V -f -d -m -u -n -p -o -T -s -S -t -i -I -C -r -j -"
      local IFS=$' \n'
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
      if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
        compopt -o nospace 2>/dev/null || true
      fi
      ;;
  esac
  return 0
}

complete -F _brindlemap brindlemap
