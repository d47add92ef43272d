# What the scripts share (sourced, not run): one default for JOBS, and one way of naming the Debian packages that a
# stage needs and of installing those the machine lacks.

# The jobs of a build: JOBS, or one per processor.
JOBS=${JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

have_cmd() { command -v "$1" >/dev/null 2>&1; }

# have_any COMMAND...: one of the commands is found.
have_any() {
  local command
  for command in "$@"; do have_cmd "$command" && return 0; done
  return 1
}

# have_system_python_module NAME: Debian's own Python 3 (which Debian's python3-* packages serve, whatever python3 is
# first on PATH) imports the module.
have_system_python_module() { /usr/bin/python3 -c "import $1" >/dev/null 2>&1; }

# need PACKAGE CHECK...: PACKAGE goes into NEED unless the check (a command and its arguments) succeeds. In a listing
# run (LIST_PACKAGES=1, a stage script's --packages) it goes in whatever the check says.
NEED=()
LIST_PACKAGES=0
need() {
  local package=$1
  shift
  if [ "$LIST_PACKAGES" = 1 ] || ! "$@"; then NEED+=("$package"); fi
}

# install_needed: installs what NEED names; in a listing run prints it instead, one a line, and ends the script.
# scripts/ci-fresh finds the stages' packages through this listing: a stage names its packages with need.
install_needed() {
  if [ "$LIST_PACKAGES" = 1 ]; then
    [ ${#NEED[@]} -eq 0 ] || printf '%s\n' "${NEED[@]}"
    exit 0
  fi
  install_packages "${NEED[@]}"
}

# install_packages PACKAGE...: installs the Debian packages named, as root or through sudo. The package lists are
# fetched only when the install fails without them (a fresh machine has none). Fails, installing nothing, when there
# is no apt-get or no way to become root.
install_packages() {
  [ $# -eq 0 ] && return 0
  if ! have_cmd apt-get; then
    echo "missing packages: $* (Debian's names; this system has no apt-get: install them with its own tools)" >&2
    return 1
  fi
  local sudo=
  if [ "$(id -u)" -ne 0 ]; then
    if have_cmd sudo; then sudo=sudo; else
      echo "missing packages: $* (install them, or run as root)" >&2
      return 1
    fi
  fi
  echo "installing: $*" >&2
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq
    --no-install-recommends "$@")
  if ! $sudo "${install[@]}" >/dev/null 2>&1; then
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo "${install[@]}" >/dev/null
  fi
}

# usage_error MESSAGE: the message and the script's usage (the USAGE variable) on standard error, then status 2.
usage_error() {
  echo "$(basename "$0"): $1" >&2
  echo "$USAGE" >&2
  exit 2
}

# stage_mode MODE... -- ARGUMENT...: a stage script's one argument, one of its modes (the first is the default),
# --packages (LIST_PACKAGES=1) or --help (the usage, then status 0); sets MODE. Anything else is a usage error.
stage_mode() {
  local modes=()
  while [ "$1" != -- ]; do
    modes+=("$1")
    shift
  done
  shift
  MODE=${modes[0]}
  if [ $# -gt 0 ]; then
    case $1 in
      --packages) LIST_PACKAGES=1 ;;
      -h | --help) echo "$USAGE"; exit 0 ;;
      *) printf '%s\n' "${modes[@]}" | grep -qxF -- "$1" || usage_error "unknown argument '$1'"; MODE=$1 ;;
    esac
  fi
  [ $# -le 1 ] || usage_error "one argument at most"
}
