#!/usr/bin/env bash
# Cross-builds the Windows client (mingw-w64, cmake/toolchain-mingw64.cmake) against the
# prefix that scripts/build-windows-deps.sh fills, and lays out
# OstrelMonitor-<version>-win64.zip with the layout of the Linux install:
#   bin/OstrelMonitor.exe and the DLLs it loads (found by walking the imports from the
#     executable and the toolkit's plugins; Windows' own DLLs stay out)
#   bin/platforms/qwindows.dll, bin/styles/, bin/imageformats/qico.dll
#   share/ostrelmonitor/sounds/*.wav, share/ostrelmonitor/ostrel-icon.ico
#   share/icons/hicolor/.../io.ostrel.OstrelMonitor.{svg,png}
#   share/espeak-ng-data/ when the prefix has espeak-ng
# Environment: OSTREL_WIN_PREFIX (default ~/.cache/ostrel-win64), BUILD_DIR (default
# build-win64), DIST_DIR (default $BUILD_DIR/dist), OSTREL_WIN_JOBS (default 2).
# Beside the zip, the per-user installer OstrelMonitor-<version>-win64-setup.exe
# (scripts/make-windows-installer.sh). Prints the zip's path on its last line.
#
# `build-windows.sh core` builds only the Qt-free core's console program,
# ostrel-core-smoke.exe, with its DLLs beside it in $BUILD_DIR-core/smoke (the toolkit
# need not be in the prefix yet), and prints the program's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(nice)" -lt 19 ]; then exec nice -n 19 "$0" "$@"; fi

prefix=${OSTREL_WIN_PREFIX:-$HOME/.cache/ostrel-win64}
build=${BUILD_DIR:-build-win64}
jobs=${OSTREL_WIN_JOBS:-2}
host=x86_64-w64-mingw32
core_only=0
if [ "${1:-}" = core ]; then
  core_only=1
  build=$build-core
fi
dist=${DIST_DIR:-$build/dist}

if [ "$core_only" = 1 ] && [ ! -f "$prefix/lib/pkgconfig/libcurl.pc" ]; then
  echo "No Windows libraries at $prefix: prepare them with scripts/build-windows-deps.sh" >&2
  exit 2
fi
if [ "$core_only" = 0 ] && [ ! -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "No Windows toolkit at $prefix: prepare it once with scripts/build-windows-deps.sh" >&2
  exit 2
fi
if [ "$core_only" = 0 ] && ! stale=$(OSTREL_WIN_PREFIX=$prefix scripts/windows-prefix.sh check); then
  echo "$stale" >&2
  exit 2
fi
espeak=ON
if [ ! -f "$prefix/lib/pkgconfig/espeak-ng.pc" ]; then
  espeak=OFF
  [ "$core_only" = 1 ] || echo "espeak-ng is not in $prefix: the client is built without the embedded speech engine" >&2
fi

host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/Qt6HostInfo/Qt6HostInfoConfig.cmake$' | head -n1)")")
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DOSTREL_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" -DOSTREL_CORE_ONLY="$([ "$core_only" = 1 ] && echo ON || echo OFF)" \
  -DOSTREL_ESPEAK="$espeak" -DOSTREL_WERROR="${OSTREL_WERROR:-OFF}" "${launcher[@]}" >/dev/null

# copy_dlls <directory> <file>...: every DLL the files import, and theirs in turn, that
# the prefix or mingw-w64's runtime provides, copied into the directory. Anything else is
# Windows' own.
gcc_dir=$(dirname "$($host-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$prefix/lib" "$gcc_dir" "/usr/$host/lib" "/usr/$host/bin")
find_dll() {
  local d hit
  for d in "${search[@]}"; do
    hit=$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    if [ -n "$hit" ]; then
      echo "$hit"
      return
    fi
  done
}
copy_dlls() {
  local to=$1 file dll key found
  shift
  local queue=("$@")
  declare -A seen=()
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
      key=${dll,,}
      [ -z "${seen[$key]:-}" ] || continue
      seen[$key]=1
      found=$(find_dll "$dll")
      [ -n "$found" ] || continue
      cp "$found" "$to/"
      queue+=("$to/$(basename "$found")")
    done < <($host-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
}

if [ "$core_only" = 1 ]; then
  cmake --build "$build" -j"$jobs" --target ostrel-core-smoke
  rm -rf "$build/smoke"
  mkdir -p "$build/smoke"
  cp "$build/tools/core-smoke/ostrel-core-smoke.exe" "$build/smoke/"
  copy_dlls "$build/smoke" "$build/smoke/ostrel-core-smoke.exe"
  echo "$PWD/$build/smoke/ostrel-core-smoke.exe"
  exit 0
fi
cmake --build "$build" -j"$jobs" --target OstrelMonitor

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=OstrelMonitor-$version-win64
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
stage=$dist/$name
rm -rf "$stage" "$dist/$name.zip"
cmake --install "$build" --prefix "$stage" --strip >/dev/null

# The toolkit's plugins: the Windows platform, the native widget style and the .ico reader
# (the window's icon).
plugins=$prefix/plugins
for p in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll; do
  if [ -f "$plugins/$p" ]; then
    mkdir -p "$stage/bin/$(dirname "$p")"
    cp "$plugins/$p" "$stage/bin/$p"
  elif [ "$p" = platforms/qwindows.dll ]; then
    echo "The Windows platform plugin is missing from $plugins" >&2
    exit 1
  fi
done

# The toolkit's own texts (dialog buttons) in Portuguese and Spanish: the same .qm files as
# the Linux packages', in <root>/translations, where the relocatable toolkit looks (its
# prefix is the folder above its DLLs).
mkdir -p "$stage/translations"
cp /usr/share/qt6/translations/qtbase_pt_BR.qm /usr/share/qt6/translations/qtbase_es.qm "$stage/translations/"

# The DLLs of the executable and the plugins.
plugin_files=()
while IFS= read -r -d '' plugin; do plugin_files+=("$plugin"); done < <(find "$stage/bin" -mindepth 2 -name '*.dll' -print0)
copy_dlls "$stage/bin" "$stage/bin/OstrelMonitor.exe" "${plugin_files[@]}"
$host-strip --strip-unneeded "$stage"/bin/*.dll "$stage"/bin/*/*.dll 2>/dev/null || true

if [ "$espeak" = ON ]; then
  cp -r /usr/lib/x86_64-linux-gnu/espeak-ng-data "$stage/share/espeak-ng-data"
fi

(cd "$dist" && cmake -E tar cf "$name.zip" --format=zip "$name")
start=$(date +%s)
scripts/make-windows-installer.sh "$stage" "$version" "$dist/$name-setup.exe"
echo "installer $dist/$name-setup.exe: $(du -sh "$dist/$name-setup.exe" | cut -f1), made in $(($(date +%s) - start)) s"
echo "$(find "$stage" -type f | wc -l) files, $(du -sh "$dist/$name.zip" | cut -f1) zipped:"
echo "$dist/$name.zip"
