#!/usr/bin/env bash
# Builds the client for Windows and makes dist/file-manager-<version>-windows-x64.zip
# (portable: the program, its DLLs, the Qt plugins and QML modules it loads,
# the mingw runtime, OKUBENI.txt) and dist/file-manager-<version>-setup.exe
# (NSIS, per-user, no administrator rights).
#
#   DIST=dir          where the zip and the installer go (default: dist/)
#   WINDOWS_TARGETS   cmake targets to build (default: file-manager)
# Extra arguments go to cmake's configure step (e.g. -DSTORE_ENDPOINT=...).
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt
DIST=${DIST:-$repo/dist}
mkdir -p "$DIST"
DIST=$(cd "$DIST" && pwd)

WINDOWS_TARGETS=${WINDOWS_TARGETS:-file-manager} "$windows_scripts/build.sh" "$@"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD/CMakeCache.txt")
name=file-manager-$version-windows-x64
stage=$WINDOWS_BUILD/package/$name
rm -rf "$stage"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/imageformats"

x86_64-w64-mingw32-strip -o "$stage/file-manager.exe" "$WINDOWS_BUILD/file-manager.exe"
cp "$windows_scripts/package/qt.conf" "$stage/"
# Notepad reads UTF-8 with a byte order mark and CRLF lines.
printf '\xef\xbb\xbf' >"$stage/OKUBENI.txt"
sed 's/$/\r/' "$windows_scripts/package/OKUBENI.txt" >>"$stage/OKUBENI.txt"

# Plugins: the Windows platform (the store is plain HTTP, the icons are a font),
# and the image readers the preview shows JPEG, GIF and ICO files with (PNG
# and BMP are read by Qt itself).
cp "$WINDOWS_QT/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$WINDOWS_QT/plugins/imageformats/"{qjpeg,qgif,qico}.dll "$stage/plugins/imageformats/"

# QML modules: what the program's QML imports, and the dialogs it creates
# from C++ strings, with everything those import in turn.
scan=$WINDOWS_BUILD/package/imports.json
/usr/lib/qt6/libexec/qmlimportscanner -rootPath "$repo/src/qml" -rootPath "$windows_scripts/package" \
  -importPath "$WINDOWS_QT/qml" -importPath "$WINDOWS_BUILD/qml" >"$scan"
python3 - "$scan" "$WINDOWS_QT/qml" "$stage/qml" <<'PY'
import json, os, shutil, sys
scan, qml, out = sys.argv[1:]
paths = sorted({os.path.realpath(i["path"]) for i in json.load(open(scan))
                if i.get("type") == "module" and i.get("path", "").startswith(qml)})
# A module folder holds its sub-modules too; copy only its own files for a
# parent whose sub-modules are not all needed.
for path in paths:
    rel = os.path.relpath(path, qml)
    for entry in os.listdir(path):
        src = os.path.join(path, entry)
        if os.path.isfile(src) and not entry.endswith((".a", ".prl")):
            os.makedirs(os.path.join(out, rel), exist_ok=True)
            shutil.copy2(src, os.path.join(out, rel, entry))
print("\n".join(os.path.relpath(p, qml) for p in paths))
PY

# DLLs: follow the import tables from the program and every plugin; what is
# found in Qt's bin or the mingw runtime is shipped, the rest is Windows' own.
search=("$WINDOWS_QT/bin" "$mingw_gcc_dlls" "$mingw_dlls")
declare -A seen=()
queue=()
while IFS= read -r -d '' binary; do queue+=("$binary"); done < <(find "$stage" -name '*.exe' -print0 -o -name '*.dll' -print0)
while ((${#queue[@]})); do
  binary=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    for dir in "${search[@]}"; do
      if [[ -f $dir/$dll ]]; then
        cp "$dir/$dll" "$stage/"
        queue+=("$stage/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done

# The zip.
rm -f "$DIST/$name.zip"
(cd "$stage/.." && zip -qr9 "$DIST/$name.zip" "$name")

# The installer: every file by name, so the uninstaller removes exactly those.
nsi=$WINDOWS_BUILD/package/installer.nsi
{
  printf '\xef\xbb\xbf'
  sed -e "s|@VERSION@|$version|g" -e "s|@STAGE@|$stage|g" -e "s|@OUT@|$DIST/file-manager-$version-setup.exe|g" \
    -e "s|@ICON@|$repo/src/windows/file-manager.ico|g" "$windows_scripts/package/installer.nsi.in" |
    sed -n '1,/@FILES@/p' | sed '$d'
  (cd "$stage" && find . -mindepth 1 -type d | sort) | sed 's|^\./||; s|/|\\|g' | while read -r d; do
    printf '  CreateDirectory "$INSTDIR\\%s"\n' "$d"
  done
  (cd "$stage" && find . -type f | sort) | sed 's|^\./||' | while read -r f; do
    printf '  File "/oname=%s" "%s"\n' "${f//\//\\}" "$stage/$f"
  done
  sed -n '/@FILES@/,/@UNFILES@/p' "$windows_scripts/package/installer.nsi.in" | sed '1d;$d'
  (cd "$stage" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g' | while read -r f; do
    printf '  Delete "$INSTDIR\\%s"\n' "$f"
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g' | while read -r d; do
    printf '  RMDir "$INSTDIR\\%s"\n' "$d"
  done
  sed -n '/@UNFILES@/,$p' "$windows_scripts/package/installer.nsi.in" | sed '1d'
} >"$nsi"
makensis -V2 -INPUTCHARSET UTF8 "$nsi"
echo "package: $DIST/$name.zip ($(du -k "$DIST/$name.zip" | cut -f1) KiB), $DIST/file-manager-$version-setup.exe"
