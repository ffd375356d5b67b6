# Helpers shared by the benchmark scripts (sourced, not run).

# Root runs apt-get directly, anybody else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages among the arguments that are not installed yet.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
