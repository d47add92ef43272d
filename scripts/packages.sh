# What the stage scripts share (sourced by install-deps, web-check and windows-check): one default for JOBS, and one
# way of installing the Debian packages that the machine lacks.

# The jobs of a build: JOBS, or one per processor.
JOBS=${JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

have_cmd() { command -v "$1" >/dev/null 2>&1; }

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
