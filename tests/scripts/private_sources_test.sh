#!/usr/bin/env bash
# The private source list of the cross builds, made from machines' own apt configurations: for
# each, the machine's apt reads its lists without error, and so must apt reading the private
# list, which has to name a deb-src entry for every archive and suite of the machine's.
# Offline: apt only prints the index files it would fetch.
#   bash tests/scripts/private_sources_test.sh
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/debian-sources.sh
. "$here/scripts/debian-sources.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0 passed=0

key=/usr/share/keyrings/debian-archive-keyring.gpg
main="URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main"
security="Types: deb
URIs: http://deb.debian.org/debian-security/
Suites: bookworm-security
Components: main
Signed-By: $key"

# Prints the Sources index files apt would fetch for the lists in folder $1 (sources.list and
# parts/), or fails with apt's error; the remaining arguments are more apt options.
sources_indexes() {
  local dir="$1"
  shift
  mkdir -p "$dir/lists/partial" "$dir/cache"
  apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/parts" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" "$@" \
    --print-uris update 2>"$dir/apt.err" | sed -n "s|^'\([^']*/source/Sources\)[^']*'.*|\1|p" | sort
  ! grep -q '^E:' "$dir/apt.err"
}

# check NAME [INDEX...]: the machine in $tmp/NAME (sources.list and parts/) against its private
# list, which gives the three suites' main components and the further INDEX files named.
check() {
  local name="$1" machine="$tmp/$1" got expected
  printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\n' \
    "$machine/sources.list" "$machine/parts" >"$machine/apt.conf"
  if ! sources_indexes "$machine" >/dev/null; then
    echo "FAILED $name: the machine's own apt refuses its lists: $(cat "$machine/apt.err")"
    failed=$((failed + 1))
    return
  fi
  mkdir -p "$machine/private/parts"
  : >"$machine/private/sources.list"
  if ! APT_CONFIG="$machine/apt.conf" pelmarrow_private_sources >"$machine/private/parts/machine.sources"; then
    echo "FAILED $name: no private list"
    failed=$((failed + 1))
    return
  fi
  shift
  expected="$(printf '%s\n' "$@" \
    http://deb.debian.org/debian-security/dists/bookworm-security/main/source/Sources \
    http://deb.debian.org/debian/dists/bookworm-updates/main/source/Sources \
    http://deb.debian.org/debian/dists/bookworm/main/source/Sources | sort)"
  if ! got="$(sources_indexes "$machine/private")"; then
    echo "FAILED $name: apt refuses the private list: $(cat "$machine/private/apt.err")"
    failed=$((failed + 1))
  elif [ "$got" != "$expected" ]; then
    printf 'FAILED %s: the private list gives\n%s\ninstead of\n%s\n' "$name" "$got" "$expected"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

# machine NAME SOURCES_LIST [PART_NAME PART_TEXT]...
machine() {
  local dir="$tmp/$1"
  mkdir -p "$dir/parts"
  printf '%s\n' "$2" >"$dir/sources.list"
  shift 2
  while [ $# -ge 2 ]; do
    printf '%s\n' "$2" >"$dir/parts/$1"
    shift 2
  done
}

# The same suites in sources.list (no key) and in a .sources file (with one), as a fresh
# Debian 12 may have them.
machine both-styles "deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main" \
  debian.sources "Types: deb
$main
Signed-By: $key

$security"
# Binary entries in one style, source entries in the other, both with the key.
machine deb-and-deb-src "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main
deb-src [ arch=amd64 signed-by=$key ] http://deb.debian.org/debian bookworm-updates main" \
  debian.sources "Types: deb
$main
Signed-By: $key

$security"
# deb822 only, with a disabled entry, comments and several types in one entry; a .list file
# in the parts folder with extra components; sources.list empty.
machine deb822-only "" \
  a.list "deb http://deb.debian.org/debian bookworm main contrib # a comment" \
  debian.sources "# Debian
Types: deb deb-src
$main
Signed-By: $key

Enabled: no
Types: deb
URIs: http://example.invalid/debian
Suites: bookworm
Components: main

$security"
# One-line style only, as an older install has it.
machine one-line-only "deb http://deb.debian.org/debian/ bookworm main
deb http://deb.debian.org/debian bookworm-updates main
# deb http://example.invalid/debian bookworm main
deb http://deb.debian.org/debian-security bookworm-security main"

check both-styles
check deb-and-deb-src
check deb822-only http://deb.debian.org/debian/dists/bookworm/contrib/source/Sources
check one-line-only
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
