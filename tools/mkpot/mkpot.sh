#!/bin/sh
# mkpot: writes a PO template with every translatable message of the given
# scripts and templates: the calls translate(msgid[, context]) and
# ntranslate(count, msgid, msgid_plural[, context]), and calls of the same
# shapes under names given with -k and -n. Each file is run through
# mkpot-filter into a temporary tree with the same relative paths, and GNU
# xgettext reads that tree, so the references name the real files and lines.
set -eu

usage() {
  cat <<'TEXT'
Usage: mkpot [OPTION]... FILE|DIR...
Writes a PO template with the translatable messages of scripts and templates.
FILEs ending in .ut are read as templates, all others as scripts; DIRs are
searched for *.uc and *.ut files. Name FILEs and DIRs relative to the source
directory: the template's references name them so.

  -o FILE   write the template to FILE (default: standard output)
  -C DIR    the source directory (default: the current directory)
  -k NAME   also extract NAME(msgid[, context]) calls
  -n NAME   also extract NAME(count, msgid, msgid_plural[, context]) calls
  -T        read every FILE as a template
  -S        read every FILE as a script
  -c TAG    translator comments are those that start with TAG (default: every
            comment right before a call)
  -p NAME   package name for the template's header
  -h        show this help
Exit status: 0 success, 1 failure, 2 wrong usage.
TEXT
}

die() {
  echo "mkpot: $*" >&2
  exit 1
}
usage_error() {
  echo "mkpot: $*" >&2
  usage >&2
  exit 2
}

output=- srcdir=. kind='' comments=--add-comments package=''
keywords="-k -ktranslate:1,1t -ktranslate:1,2c,2t -kntranslate:2,3,3t -kntranslate:2,3,4c,4t"
while getopts o:C:k:n:TSc:p:h opt; do
  case $opt in
    o) output=$OPTARG ;;
    C) srcdir=$OPTARG ;;
    k | n)
      # Names go into xgettext's keyword options: only script identifiers.
      case $OPTARG in '' | [0-9]* | *[!A-Za-z0-9_\$]*) usage_error "not a function name: '$OPTARG'" ;; esac
      if [ "$opt" = k ]; then
        keywords="$keywords -k$OPTARG:1,1t -k$OPTARG:1,2c,2t"
      else
        keywords="$keywords -k$OPTARG:2,3,3t -k$OPTARG:2,3,4c,4t"
      fi ;;
    T) kind=template ;;
    S) kind=script ;;
    c) comments=--add-comments=$OPTARG ;;
    p) package=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || usage_error "no input files"
[ -d "$srcdir" ] || die "$srcdir: not a directory"
filter=$(dirname "$0")/mkpot-filter
[ -x "$filter" ] || filter=$(command -v mkpot-filter) || die "mkpot-filter not found next to mkpot or in PATH"
command -v xgettext >/dev/null || die "xgettext not found (GNU gettext)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/mkpot.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
mkdir "$tmp/src"
: >"$tmp/files"

# Filters one source file into the temporary tree and lists it for xgettext.
add_file() {
  case $1 in *'
'*) die "file names with a line break are not supported" ;; esac
  file_kind=$kind
  if [ -z "$file_kind" ]; then
    case $1 in *.ut) file_kind=template ;; *) file_kind=script ;; esac
  fi
  mkdir -p "$tmp/src/$(dirname "$1")"
  "$filter" "$file_kind" "$srcdir/$1" "$tmp/src/$1" || die "cannot filter $1"
  printf '%s\n' "$1" >>"$tmp/files"
}

for arg in "$@"; do
  # The temporary tree mirrors the source directory: paths must stay inside it.
  case /$arg/ in
    //*) usage_error "$arg: name it relative to the source directory (-C DIR)" ;;
    */../*) usage_error "$arg: a name with '..' leaves the source directory" ;;
  esac
  if [ -d "$srcdir/$arg" ]; then
    (cd "$srcdir" && find "$arg" -type f \( -name '*.uc' -o -name '*.ut' \)) | LC_ALL=C sort >"$tmp/found"
    while IFS= read -r file; do add_file "${file#./}"; done <"$tmp/found"
  elif [ -f "$srcdir/$arg" ]; then
    add_file "$arg"
  else
    die "$arg: no such file or directory in $srcdir"
  fi
done

# shellcheck disable=SC2086 # the keyword options are words without blanks
xgettext --language=JavaScript --from-code=UTF-8 $keywords "$comments" --force-po \
  ${package:+"--package-name=$package"} --directory="$tmp/src" --files-from="$tmp/files" \
  --output="$output"
