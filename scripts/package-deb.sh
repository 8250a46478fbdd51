#!/usr/bin/env bash
# Builds the Debian package of the shell, zarvel_<version>_<arch>.deb, with the "release"
# preset for the prefix /usr (in build-release/, or $ZARVEL_BUILD_DIR), and puts it in
# the folder given (default: the build folder). Its Depends are computed by dpkg-shlibdeps.
#   scripts/package-deb.sh [OUT-DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARVEL_BUILD_DIR:-$root/build-release}
out=$(realpath -m "${1:-$build}")
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset release -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"${ZARVEL_JOBS:-2}"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/zarvel_*.deb
