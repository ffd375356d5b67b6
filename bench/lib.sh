# Helpers shared by the benchmark scripts (sourced, not run).

# Root runs apt-get directly, anybody else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Stops the script when a tool is missing, naming the package that brings it.
# Arguments: pairs of tool and package.
need() {
  local bad=0
  while [ $# -ge 2 ]; do
    if ! command -v "$1" >/dev/null 2>&1; then
      echo "error: '$1' not found (Debian package: $2)" >&2
      bad=1
    fi
    shift 2
  done
  [ "$bad" -eq 0 ] || exit 1
}

die() {
  echo "error: $*" >&2
  exit 1
}
