#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need.
# Fast when everything is already there: only missing packages go to apt-get.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git curl ca-certificates
  qt6-base-dev qt6-declarative-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qttest
  qcoro-qt6-dev fonts-material-design-icons-iconfont libboost1.81-dev
  qt6-base-private-dev
  fonts-dejavu-core
  dbus-daemon
)
if [[ "${INSTALL_FUZZ_DEPS:-1}" == 1 ]]; then
  packages+=(clang libclang-rt-dev)
fi
# Only bench/run.sh asks for these: the reference web server (its dav module
# stores PUTs) and the client that drives both.
if [[ "${INSTALL_BENCH_DEPS:-0}" == 1 ]]; then
  packages+=(nginx-light curl python3)
fi

# The Windows build (scripts/windows/): mingw-w64 with posix threads, Debian's
# Qt 6.4.2 host tools for the cross build, wine to run it, NSIS and zip to ship it.
if [[ "${INSTALL_WINDOWS_DEPS:-0}" == 1 ]]; then
  packages+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    qt6-base-dev-tools qt6-declarative-dev-tools qt6-shadertools-dev ninja-build
    wine wine64 xvfb xauth nsis zip unzip imagemagick xz-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
