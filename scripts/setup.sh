# Shared by scripts/run and scripts/test: installs missing build packages
# (as root, with apt-get), then configures and builds a build directory.
# Sourced, not run; the caller sets -euo pipefail.
# shellcheck shell=bash

KALVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$KALVO_ROOT" || return 1

# Debian packages the build needs (clang and its runtimes for the fuzz
# build); a build tool is added when neither ninja nor make is present.
kalvo_missing_packages() {
    local pkg
    for pkg in cmake g++ pkg-config libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev \
               clang libclang-rt-dev; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
    if ! command -v ninja >/dev/null 2>&1 && ! command -v make >/dev/null 2>&1; then
        echo ninja-build
    fi
}

kalvo_setup() {
    local missing
    missing="$(kalvo_missing_packages | tr '\n' ' ')"
    missing="${missing% }"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "setup: installing $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        # shellcheck disable=SC2086
        apt-get install -y --no-install-recommends $missing
    else
        echo "setup: missing packages: $missing" >&2
        echo "setup: run as root, or: sudo apt-get install $missing" >&2
        return 1
    fi
}

# kalvo_build DIR [cmake options...]: configures DIR (once; later runs keep
# its generator) and builds everything in it.
kalvo_build() {
    local dir="$1"
    shift
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        if command -v ninja >/dev/null 2>&1; then
            generator=(-G Ninja)
        else
            generator=(-G "Unix Makefiles")
        fi
    fi
    cmake -S "$KALVO_ROOT" -B "$dir" "${generator[@]}" "$@"
    cmake --build "$dir" -j "$(nproc)"
}
