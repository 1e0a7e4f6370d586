# shellcheck shell=bash
# What the script tests ask of /proc about the processes a script started; sourced.

# The processes whose parent is $1.
children_of() {
  local stat line ppid dir
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # After the name in parentheses: the state, then the parent's id.
    read -r _ ppid _ <<<"${line##*) }"
    if [ "$ppid" = "$1" ]; then
      dir="${stat%/stat}"
      echo "${dir#/proc/}"
    fi
  done
}

# Whether process $1 has ended (or is a zombie) within 5 s: PostgreSQL's main process, say,
# removes its lock file a moment before it ends.
gone() {
  local line state
  for _ in $(seq 1 50); do
    read -r line 2>/dev/null <"/proc/$1/stat" || return 0
    read -r state _ <<<"${line##*) }"
    [ "$state" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

# The command line of process $1, its arguments separated by spaces.
command_of() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null; }
