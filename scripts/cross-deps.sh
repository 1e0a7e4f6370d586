#!/usr/bin/env bash
# Builds the static libraries of a cross build from Debian's own source packages, at pinned
# versions, into a prefix in the cache folder outside the clone ($PELMARROW_CACHE, by default
# ~/.cache/pelmarrow):
#
#   bash scripts/cross-deps.sh windows     SDL2, SDL2_ttf, HarfBuzz, FreeType, libpng, zlib and
#                                          GoogleTest for x86_64-w64-mingw32 (mingw-w64)
#   bash scripts/cross-deps.sh web         SDL2, SDL2_ttf, HarfBuzz, FreeType, libpng and zlib
#                                          as WebAssembly (emscripten)
#
# What each target builds (the source packages and their versions, the options, the patches,
# which library waits for which) is the table scripts/cross-deps/TARGET.sh; how it is built is
# here, the same for every target. Builds only what is missing, then hands over the prefix's
# absolute path: written to the file $PELMARROW_RESULT names, when it names one (see
# scripts/result.sh), and printed. Progress goes to standard error.
#
# The prefix's folder is named by a hash of everything that decides what it holds: the target's
# table, this script, the source fetcher and the target's compilers. Every library is configured,
# built and installed in a temporary folder into a staging folder beside the final one, which is
# renamed into place only when everything succeeded: a prefix that exists is complete. One build
# per target and cache runs at a time; a second one waits and takes the first one's result.
#
# Environment:
#   PELMARROW_CACHE        the cache folder (default ~/.cache/pelmarrow)
#   PELMARROW_JOBS         compile jobs per library (default: the cores this process may use)
#   PELMARROW_FULL_CHECKS  1: run every configure check instead of using the results a table
#                          records for its compiler's release, and compare the two
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-}"
table="$here/scripts/cross-deps/$target.sh"
if [ $# -ne 1 ] || [ ! -f "$table" ]; then
  echo "usage: bash scripts/cross-deps.sh windows|web" >&2
  exit 2
fi

say() { printf 'cross-deps %s: [%ss] %s\n' "$target" "$SECONDS" "$*" >&2; }
fail() {
  say "error: $*"
  exit 1
}

# shellcheck source-path=SCRIPTDIR source=debian-sources.sh
. "$here/scripts/debian-sources.sh"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"

# What a table defines:
#   pins            the source packages, PACKAGE=VERSION
#   libraries       LIBRARY=PACKAGE KIND, KIND being cmake or configure (a configure script
#                   and make)
#   options         per library: its configure or CMake options; @STAGE@ stands for the
#                   staging prefix
#   make_targets    per configure library: what make builds before make install
#   waves           the build order: waves one after the other; in a wave, lanes (separated by
#                   commas) side by side; in a lane, libraries one after the other
#   cross_tools     the programs the build needs, and cross_hint, where they come from
#   cross_cmake, cross_configure, cross_make
#                   the commands that run CMake, a configure script and make for the target
#   cross_toolchain a function printing what identifies the compilers (their packages or
#                   release), which goes into the prefix's name
#   cross_release   the compiler's release, which recorded check results hold for
#   cross_drop      folders of the prefix that are left out (manual pages, ...)
#   patch_LIBRARY   optional: changes to the unpacked source (in its folder), with replace_line
#   cross_finish    optional: last changes to the staged prefix (in its folder)
#   recorded_release, checks_found, checks_missing, recorded_options
#                   optional: configure check results recorded for one compiler release
declare -a pins=() libraries=() waves=() cross_tools=() cross_cmake=() cross_configure=()
declare -a cross_make=() cross_drop=()
declare -A options=() make_targets=() checks_found=() checks_missing=() recorded_options=()
recorded_release=""
cross_release=""
cross_hint=""
# shellcheck source=scripts/cross-deps/windows.sh
. "$table"

# Replaces the line OLD of FILE with NEW (which may be several lines); fails if OLD is not a line
# of FILE, so that a changed source is noticed instead of built unchanged.
replace_line() {
  local file="$1" old="$2" new="$3" text
  grep -qxF -- "$old" "$file" || {
    echo "$file: the line '$old' is not there"
    return 1
  }
  text="$(<"$file")"
  printf '%s\n' "${text/$'\n'"$old"$'\n'/$'\n'"$new"$'\n'}" >"$file"
}

prefix_key() {
  {
    printf '%s\n' "$target" "${pins[@]}"
    cross_toolchain
    cat "${BASH_SOURCE[0]}" "$table" "$here/scripts/debian-sources.sh"
  } | sha256sum | cut -c1-16
}

cache="$(pelmarrow_cache_root)"
final="$cache/$target/$(prefix_key)"
stamp="pelmarrow-libraries.txt"
finished() {
  say "libraries in $final"
  pelmarrow_hand_over "$final"
  exit 0
}
[ -f "$final/$stamp" ] && finished

for tool in "${cross_tools[@]}" cmake make flock dpkg-source apt-get sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing ($cross_hint)"
done
mkdir -p "$cache/$target" "$cache/logs" || fail "cannot create $cache/$target"
exec 8>"$cache/$target/build.lock"
flock 8
[ -f "$final/$stamp" ] && finished

jobs="${PELMARROW_JOBS:-$(nproc)}"
# The prefix is named by the table and the compilers alone: flags from the caller's
# environment must not change what goes into it.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
rm -f "$cache/logs/$target-"*.log
work="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-$target-deps.XXXXXX")"
# The staging folder sits beside the final one so that the last step is a rename.
stage="$(mktemp -d "$cache/$target/.staging.XXXXXX")"
chmod 755 "$stage"
mkdir -p "$work/src" "$work/build"
background=()
# Stops the builds still running (each is a process group of its own) and removes the temporary
# folders, whatever ended the script.
cleanup() {
  local pid
  for pid in "${background[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  # Their compilers may take a moment to go: removing the folders meanwhile would race them.
  for pid in "${background[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$work" "$stage"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

use_recorded=0
if [ -n "$recorded_release" ] && [ "${PELMARROW_FULL_CHECKS:-0}" != 1 ] &&
  [ "$cross_release" = "$recorded_release" ]; then
  use_recorded=1
fi

# shellcheck disable=SC2178 # the names given are arrays
# The words of a table's entry, with @STAGE@ replaced by the staging folder (after the split, so
# that a staging folder with spaces in its name stays one word), into the array named $1.
words_of() {
  local -n into="$1"
  local word
  into=()
  for word in $2; do
    into+=("${word//@STAGE@/$stage}")
  done
}
# The same for a command given as an array: its elements are words already.
command_of() {
  local -n into="$1"
  local word
  shift
  into=()
  for word in "$@"; do
    into+=("${word//@STAGE@/$stage}")
  done
}

# Recorded configure check results of a library as a CMake initial cache, the option that loads
# it and the library's options that go with recorded results, into the array named $1 (nothing
# when they are not used).
recorded_cache() {
  local -n into="$1"
  local lib="$2" v extra=()
  into=()
  [ "$use_recorded" = 1 ] || return 0
  if [ -n "${checks_found[$lib]+set}${checks_missing[$lib]+set}" ]; then
    {
      for v in ${checks_found[$lib]:-}; do printf 'set(%s 1 CACHE INTERNAL "")\n' "$v"; done
      for v in ${checks_missing[$lib]:-}; do printf 'set(%s "" CACHE INTERNAL "")\n' "$v"; done
    } >"$work/$lib-checks.cmake"
    into=(-C "$work/$lib-checks.cmake")
  fi
  words_of extra "${recorded_options[$lib]:-}"
  into+=("${extra[@]}")
}

# After a configure that ran a library's checks itself, for the recorded release: did they give
# the recorded results? Says so; a difference is not a failure, but a reason to record anew.
compare_checks() {
  local lib="$1" cmake_cache="$work/build/$1/CMakeCache.txt" v got differ=0
  local found=" ${checks_found[$lib]:-} " known
  found="${found//$'\n'/ }"
  known="$found ${checks_missing[$lib]:-} "
  known="${known//$'\n'/ }"
  [ "$use_recorded" = 0 ] && [ -n "$recorded_release" ] && [ "$cross_release" = "$recorded_release" ] &&
    [ -n "${checks_found[$lib]+set}${checks_missing[$lib]+set}" ] || return 0
  for v in $known; do
    got="$(sed -n "s/^$v:INTERNAL=//p" "$cmake_cache")"
    case "$found" in
      *" $v "*) [ "$got" = 1 ] || { say "$lib check $v: recorded 1, now '$got'"; differ=1; } ;;
      *) [ -z "$got" ] || { say "$lib check $v: recorded empty, now '$got'"; differ=1; } ;;
    esac
  done
  # Checks that ran but are not recorded: their docstrings in the cache name them.
  while IFS= read -r v; do
    case "$known" in
      *" $v "*) ;;
      *) say "$lib check $v: not recorded"; differ=1 ;;
    esac
  done < <(awk '/^\/\/(Have (symbol|include|library|function)|Test) /{doc=1; next}
      doc && /^[A-Za-z0-9_]+:INTERNAL=/{sub(/:.*/, ""); print} {doc=0}' "$cmake_cache")
  if [ "$differ" = 0 ]; then
    say "$lib: its configure checks gave the recorded results"
  else
    say "$lib: its configure checks differ from the recorded results"
  fi
}

# The source package and the kind of build of a library, from the table.
library_entry() {
  local entry
  for entry in "${libraries[@]}"; do
    if [ "${entry%%=*}" = "$1" ]; then
      printf '%s\n' "${entry#*=}"
      return 0
    fi
  done
  echo "the table has no library $1"
  return 1
}

# Configures, builds and installs one library into the staging folder.
build_library() {
  local lib="$1" package kind src bld opts=() recorded=() cmake_command=() configure_command=()
  read -r package kind < <(library_entry "$lib")
  src="$work/src/$package"
  bld="$work/build/$lib"
  words_of opts "${options[$lib]:-}"
  case "$kind" in
    cmake)
      recorded_cache recorded "$lib"
      command_of cmake_command "${cross_cmake[@]}"
      "${cmake_command[@]}" -S "$src" -B "$bld" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
        "${recorded[@]}" "${opts[@]}"
      cmake --build "$bld" -j "$jobs"
      cmake --install "$bld"
      ;;
    configure)
      # In a copy: a configure script builds in its source folder.
      cp -a "$src" "$bld"
      cd "$bld"
      command_of configure_command "${cross_configure[@]}"
      "${configure_command[@]}" ./configure "${opts[@]}" --prefix="$stage"
      # shellcheck disable=SC2086 # a list of make targets
      "${cross_make[@]}" -j "$jobs" ${make_targets[$lib]:-}
      "${cross_make[@]}" install
      ;;
    *)
      echo "$lib: no such kind of build: $kind"
      return 1
      ;;
  esac
}

# Builds one library in a subshell that stops at its first failing command (a function called
# as an `if` condition would ignore set -e), with its output in a log. On failure the log is
# kept in the cache and the reason is noted for wait_background to report.
step() {
  local lib="$1" log="$work/$1.log" status t0=$SECONDS
  set +e
  (
    set -e
    build_library "$lib"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    cp "$log" "$cache/logs/$target-$lib.log"
    echo "$lib failed; its log is $cache/logs/$target-$lib.log" >>"$work/failures"
    return 1
  fi
  compare_checks "$lib"
  say "$lib done ($((SECONDS - t0)) s)"
}

# One lane: its libraries one after the other, stopping at the first that fails (set -e: a
# step called as a condition would run its build with set -e ignored).
lane() {
  local lib
  for lib in "$@"; do
    step "$lib"
  done
}

# Each lane runs as a process group of its own (job control on while it starts), so that
# cleanup can stop it with everything it started.
in_background() {
  set -m
  (
    set +m
    "$@"
  ) &
  background+=("$!")
  set +m
}
# Waits for every background lane, then fails with the first reason noted, if any.
wait_background() {
  local pid
  for pid in "${background[@]}"; do
    wait "$pid" || true
  done
  background=()
  if [ -s "$work/failures" ]; then
    fail "$(head -n 1 "$work/failures")"
  fi
}

say "building into $final ($jobs jobs per library)"
[ "$use_recorded" = 1 ] || [ -z "$recorded_release" ] ||
  say "running every configure check (they take minutes)"
for pin in "${pins[@]}"; do
  # The fetcher's last word says what went wrong; apt's warnings before it are left out.
  said="$(pelmarrow_debian_source "$pin" "$work/src/${pin%%=*}" 2>&1 >/dev/null)" ||
    fail "${said##*$'\n'}"
done
for entry in "${libraries[@]}"; do
  lib="${entry%%=*}"
  read -r package _ <<<"${entry#*=}"
  if declare -F "patch_${lib//-/_}" >/dev/null; then
    (cd "$work/src/$package" && "patch_${lib//-/_}") >"$work/patch-$lib.log" 2>&1 ||
      fail "the patch of $lib failed: $(tail -n 1 "$work/patch-$lib.log")"
  fi
done
say "sources unpacked"

for wave in "${waves[@]}"; do
  IFS=, read -r -a lanes <<<"$wave"
  for libs in "${lanes[@]}"; do
    # shellcheck disable=SC2086 # a lane is a list of names
    in_background lane $libs
  done
  wait_background
done

if declare -F cross_finish >/dev/null; then
  (cd "$stage" && cross_finish) || fail "the last changes to the prefix failed"
fi
for dropped in "${cross_drop[@]}"; do
  rm -rf "${stage:?}/$dropped"
done
# The installed text files (.pc, -config scripts, some CMake files) name the staging folder:
# point them at the final one, and make sure nothing else still names it.
pelmarrow_relocate_prefix "$stage" "$final" || fail "the libraries cannot be moved to $final"
if [ -n "$(find "$stage" -type l -lname "$stage*")" ]; then
  fail "a link in the staging folder points into it"
fi

{
  echo "Static libraries for $target, built by scripts/cross-deps.sh from Debian's sources:"
  printf '  %s\n' "${pins[@]}"
} >"$stage/$stamp"
mv -T "$stage" "$final" || fail "cannot move the finished prefix to $final"
finished
