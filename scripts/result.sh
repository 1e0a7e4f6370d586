# shellcheck shell=bash
# Sourced by the scripts that make something (a library prefix, a build folder, a package) and by
# those that call them: how a product's path is handed over, through a file rather than the last
# line of output.
#
#   pelmarrow_hand_over PATH
#       In a script that makes something: writes PATH to the file $PELMARROW_RESULT names, when
#       it names one, and prints it for a person reading along.
#   pelmarrow_result_of VARIABLE SCRIPT [ARGUMENT]...
#       Runs `bash SCRIPT ARGUMENT...` with its output shown and sets VARIABLE to the path it
#       handed over; fails when the script failed or handed over nothing.

pelmarrow_hand_over() {
  if [ -n "${PELMARROW_RESULT:-}" ]; then
    printf '%s\n' "$1" >"$PELMARROW_RESULT" || return 1
  fi
  printf '%s\n' "$1"
}

pelmarrow_result_of() {
  local -n pelmarrow_into="$1"
  local file status=0
  shift
  file="$(mktemp "${TMPDIR:-/tmp}/pelmarrow-result.XXXXXX")" || return 1
  PELMARROW_RESULT="$file" bash "$@" || status=$?
  if [ "$status" -eq 0 ] && [ -s "$file" ]; then
    pelmarrow_into="$(<"$file")"
  elif [ "$status" -eq 0 ]; then
    echo "$(basename "$1") handed over nothing" >&2
    status=1
  fi
  rm -f "$file"
  return "$status"
}
