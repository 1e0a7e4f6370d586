# shellcheck shell=bash
# Sourced by the package checks.
#
#   pelmarrow_lintian DEB WORK
#       Runs lintian on DEB, its errors and warnings failing it and its notes shown. As root it
#       runs as the unprivileged user nobody, on a copy in WORK (a folder of the check's own,
#       opened for reading) and from a home made there: the caller's working folder may be
#       closed to that user (a clone in root's home). Returns lintian's status.
pelmarrow_lintian() {
  local deb="$1" work="$2"
  cp "$deb" "$work/lintian.deb"
  chmod 755 "$work"
  chmod 644 "$work/lintian.deb"
  local command=(lintian --fail-on "error,warning" --display-info "$work/lintian.deb")
  if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$work/home"
    chown nobody "$work/home"
    (cd "$work/home" && runuser -u nobody -- env HOME="$work/home" "${command[@]}")
  else
    "${command[@]}"
  fi
}
