#!/usr/bin/env bash
# Builds the Qt 6.4.2 for Windows the client needs (qtbase, a trimmed
# qtdeclarative, QCoro 0.8.0) with the mingw-w64 cross compilers and Debian's
# own Qt 6.4.2 as host tools. About 1-1.5 h on 2 cores.
#
#   build-qt.sh SOURCES PREFIX
#
# SOURCES holds qtdeclarative-everywhere-src-6.4.2.tar.xz, qcoro-0.8.0.tar.xz,
# qtdeclarative-6.4.2-trim.patch, qtbase-6.4.2-directwrite-without-direct2d.patch
# and either qtbase-everywhere-src-6.4.2.tar.xz (upstream) or nothing for qtbase:
# then Debian's source package is fetched (`apt-get source qt6-base`, needs a
# deb-src line) and its patches are applied.
set -euo pipefail
(($# == 2)) || {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}
sources=$(cd "$1" && pwd)
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw64.cmake
work=${WINDOWS_QT_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/file-manager/qt-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for tool in x86_64-w64-mingw32-g++-posix ninja cmake /usr/lib/qt6/libexec/moc /usr/lib/qt6/libexec/qmlcachegen \
  /usr/lib/qt6/bin/qsb; do
  command -v "$tool" >/dev/null || {
    echo "build-qt: $tool missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
host_version=$(/usr/lib/qt6/libexec/moc -v | awk '{print $2}')
[[ $host_version == 6.4.2 ]] || {
  echo "build-qt: the host Qt tools are $host_version; they must be 6.4.2" >&2
  exit 1
}

mkdir -p "$work"
cd "$work"

# qtbase: upstream tarball if given, else Debian's source package with its patches.
if [[ ! -d qtbase-src ]]; then
  if [[ -f $sources/qtbase-everywhere-src-6.4.2.tar.xz ]]; then
    tar -xJf "$sources/qtbase-everywhere-src-6.4.2.tar.xz"
    mv qtbase-everywhere-src-6.4.2 qtbase-src
  else
    rm -rf debian-src && mkdir debian-src
    (cd debian-src && apt-get source qt6-base=6.4.2+dfsg-*)
    mv debian-src/qt6-base-6.4.2* qtbase-src # apt-get source applies debian/patches
    rm -rf debian-src
  fi
  patch -d qtbase-src -p1 <"$sources/qtbase-6.4.2-directwrite-without-direct2d.patch"
fi
if [[ ! -f $prefix/lib/cmake/Qt6Gui/Qt6GuiConfig.cmake ]]; then
  cmake -G Ninja -S qtbase-src -B build/qtbase \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_pkg_config=OFF \
    -DFEATURE_sql=OFF -DFEATURE_widgets=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
  nice -n 10 ninja -C build/qtbase -j"$jobs"
  cmake --install build/qtbase
fi

# qtdeclarative, trimmed to what the client loads.
if [[ ! -d qtdeclarative-src ]]; then
  tar -xJf "$sources/qtdeclarative-everywhere-src-6.4.2.tar.xz"
  mv qtdeclarative-6.4.2 qtdeclarative-src 2>/dev/null || mv qtdeclarative-everywhere-src-6.4.2 qtdeclarative-src
  patch -d qtdeclarative-src -p1 <"$sources/qtdeclarative-6.4.2-trim.patch"
fi
if [[ ! -f $prefix/lib/cmake/Qt6QuickControls2/Qt6QuickControls2Config.cmake ]]; then
  "$prefix/bin/qt-cmake" -G Ninja -S qtdeclarative-src -B build/qtdeclarative \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_qml_debug=OFF -DFEATURE_qml_profiler=OFF -DFEATURE_qml_preview=OFF \
    -DFEATURE_qml_devtools=OFF -DFEATURE_qml_jit=OFF -DFEATURE_qml_xmllistmodel=OFF \
    -DFEATURE_quick_particles=OFF -DFEATURE_quick_designer=OFF \
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
    -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_windows=OFF \
    -DFEATURE_quickcontrols2_macos=OFF -DFEATURE_quickcontrols2_ios=OFF \
    -DQT_BUILD_QUICKTEST=OFF -DQT_BUILD_LABS_PLATFORM=OFF -DQT_BUILD_LABS_EXTRAS=OFF \
    -DQT_BUILD_QUICK_TOOLING=OFF -DQT_INTERNAL_NO_QMLCACHEGEN=ON
  nice -n 10 ninja -C build/qtdeclarative -j"$jobs"
  cmake --install build/qtdeclarative
fi

# QCoro, static, Core and Network only.
if [[ ! -d qcoro-src ]]; then
  tar -xJf "$sources/qcoro-0.8.0.tar.xz"
  mv qcoro-0.8.0 qcoro-src
fi
if [[ ! -f $prefix/lib/cmake/QCoro6Network/QCoro6NetworkConfig.cmake ]]; then
  "$prefix/bin/qt-cmake" -G Ninja -S qcoro-src -B build/qcoro \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DUSE_QT_VERSION=6 \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF
  nice -n 10 ninja -C build/qcoro -j"$jobs"
  cmake --install build/qcoro
fi
echo "build-qt: Qt for Windows in $prefix"
