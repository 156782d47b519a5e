#!/usr/bin/env bash
# Cross-builds the libraries of the Windows client with mingw-w64 (posix threads) from
# Debian's source packages, the versions the Linux build links, into a prefix outside
# the repository:
#   OSTREL_WIN_PREFIX  the prefix (default ~/.cache/ostrel-win64)
#   OSTREL_WIN_SRC     sources, build trees and logs (default <prefix>-src)
#   OSTREL_WIN_JOBS    parallel jobs (default 2)
# Usage: scripts/build-windows-deps.sh [package...]   (default: all, in the order below)
# Each package is skipped when its stamp (<prefix>/.built/<package>-<version>, written
# after its install succeeded, naming the recipe that built it) is there and matches this
# script; a stale one is built again. Its log is <src>/logs/<package>.log and the time it
# took is printed and kept in <src>/logs/times.txt. Everything runs at the lowest CPU
# priority. The toolkit's host tools (moc, rcc, uic) are the Linux ones of the same
# version (qt6-base-dev-tools). Needs root or sudo once, to add Debian's deb-src lines.
set -euo pipefail
if [ "$(nice)" -lt 19 ]; then exec nice -n 19 "$0" "$@"; fi

repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=${OSTREL_WIN_PREFIX:-$HOME/.cache/ostrel-win64}
work=${OSTREL_WIN_SRC:-$prefix-src}
jobs=${OSTREL_WIN_JOBS:-2}
host=x86_64-w64-mingw32
toolchain=$repo/cmake/toolchain-mingw64.cmake
self=$repo/scripts/build-windows-deps.sh
export OSTREL_WIN_PREFIX=$prefix
mkdir -p "$prefix/.built" "$work/sources" "$work/build" "$work/logs"

# The libraries, their versions and the stamps' recipes.
# shellcheck source=windows-deps-table.sh
source "$repo/scripts/windows-deps-table.sh"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

need_packages() {  # need_packages <Debian package>...: the build tools a package needs
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] || as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Debian's source lines for the suites the binary lines name (bookworm, its updates and
# its security archive), added once.
ensure_deb_src() {
  if apt-cache showsrc zlib 2>/dev/null | grep -q '^Package:'; then return; fi
  local list=/etc/apt/sources.list.d/ostrel-deb-src.sources
  as_root tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: https://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: https://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get update -qq
}

# pool_fetch <source package> <version> <dir>: the source straight from the archives'
# pools over https, for a revision the mirror still carries but its index no longer names
# (a security update superseded since the Linux build was installed). No signed index
# vouches for these files, so the .dsc must carry a valid signature of a Debian
# developer or maintainer (dscverify against debian-keyring), which also checks each
# file against the .dsc's checksums before dpkg-source unpacks them.
pool_fetch() {
  local v=${2#*:} letter=${1:0:1} f dest=$3
  case $1 in lib?*) letter=${1:0:4} ;; esac
  need_packages devscripts debian-keyring
  local bases=(https://deb.debian.org/debian/pool/main/$letter/$1
               https://deb.debian.org/debian-security/pool/updates/main/$letter/$1)
  local dsc=$1_$v.dsc
  get() {  # get <file>: from whichever pool has it
    for base in "${bases[@]}"; do
      if curl -fsS --proto =https --tlsv1.2 -o "$dest/$1" "$base/$1"; then return 0; fi
    done
    return 1
  }
  get "$dsc" || return 1
  for f in $(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f {print $3}' "$dest/$dsc"); do
    get "$f" || return 1
  done
  (cd "$dest" && dscverify "$dsc") || { echo "  $dsc: no valid signature of a Debian developer" >&2; return 1; }
  (cd "$dest" && dpkg-source -x "$dsc")
}

# fetch <package>: unpacks the Debian source of the Linux build's version (patches
# applied) and sets SRC_DIR and SRC_VERSION. When the mirror no longer carries that exact
# revision, the newest revision of the same upstream version is taken, and said.
fetch() {
  local bin=${BINARY[$1]} spkg want
  spkg=$(dpkg-query -W -f='${source:Package}' "$bin")
  want=$(dpkg-query -W -f='${source:Version}' "$bin")
  local upstream=${want#*:}
  upstream=${upstream%-*}
  local tries=("$want")
  while read -r v; do
    local u=${v#*:}
    u=${u%-*}
    if [ "$u" = "$upstream" ] && [ "$v" != "$want" ]; then tries+=("$v"); fi
  done < <(apt-cache showsrc "$spkg" | awk '/^Version:/ {print $2}' | sort -ruV)
  local v dir
  local next=${NEXT_RELEASE[$1]:-}
  [ -z "$next" ] || tries+=("$next")
  for v in "${tries[@]}"; do
    dir=$work/sources/$spkg-${v#*:}  # no epoch: a colon in a path trips some tools
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source -qq "$spkg=$v") >>"$work/logs/$1.fetch.log" 2>&1 &&
        ! pool_fetch "$spkg" "$v" "$dir" >>"$work/logs/$1.fetch.log" 2>&1; then
        echo "  $spkg $v: not on the mirror (see $work/logs/$1.fetch.log)"
        continue
      fi
      touch "$dir/.unpacked"
    fi
    SRC_DIR=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
    SRC_VERSION=$v
    if [ "$v" = "$next" ]; then
      echo "  WARNING: no source of $spkg $upstream is on the mirror; built $v, of the next Debian release"
    elif [ "$v" != "$want" ]; then
      echo "  WARNING: $spkg $want (what the Linux build links) is not on the mirror; built $v, the same upstream version"
    fi
    return 0
  done
  echo "  $spkg: no revision of upstream $upstream could be fetched" >&2
  return 1
}

cmake_build() {  # cmake_build <package> <cmake arguments...>
  # An earlier, interrupted build tree is taken up where it stopped.
  local b=$work/build/$1
  shift
  cmake -S "$SRC_DIR" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    "${launcher[@]}" "$@"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

build_zlib() {
  # Debian's source leaves out win32/ and with it the DLL's version resource.
  sed -i 's|^if(MINGW)$|if(MINGW AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/win32/zlib1.rc)|' "$SRC_DIR/CMakeLists.txt"
  cmake_build zlib
  rm -f "$prefix/lib/libzlibstatic.a"
}
build_pugixml() { cmake_build pugixml -DPUGIXML_BUILD_TESTS=OFF; }
build_fmt() { cmake_build fmt -DFMT_TEST=OFF -DFMT_DOC=OFF; }
build_spdlog() {
  cmake_build spdlog -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_SHARED=ON -DSPDLOG_BUILD_EXAMPLE=OFF \
    -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF
}
build_nlohmann-json() { cmake_build nlohmann-json -DJSON_BuildTests=OFF -DJSON_Install=ON; }
build_utf8proc() {
  cmake_build utf8proc -DUTF8PROC_ENABLE_TESTING=OFF
  # Its .pc hands the define of the library's own build to every user, whose calls would
  # then be compiled as exports.
  sed -i 's/ -DUTF8PROC_EXPORTS//' "$prefix/lib/pkgconfig/libutf8proc.pc"
  if [ ! -f "$prefix/lib/pkgconfig/libutf8proc.pc" ]; then
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libutf8proc
Description: UTF8 processing
Version: ${SRC_VERSION%%-*}
Libs: -L\${libdir} -lutf8proc
Cflags: -I\${includedir}
EOF
  fi
}
build_pcre2() {
  cmake_build pcre2 -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_UNICODE=ON
}
build_libzip() {
  cmake_build libzip -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}
build_sdl2() {
  cmake_build sdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
  # The Windows sdl2.pc renames main to SDL_main and links SDL's own WinMain; the client
  # has its own main and never includes SDL_main.h's entry point.
  sed -i -e 's/ -Dmain=SDL_main//' -e 's/-lmingw32 //' -e 's/ -lSDL2main//' -e 's/ -mwindows//' \
    "$prefix/lib/pkgconfig/sdl2.pc"
}
build_sdl2-mixer() {
  cmake_build sdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_VORBIS=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_DEPS_SHARED=OFF
}
build_curl() {
  # TLS through Windows' own Schannel, which also reads Windows' certificate store.
  cmake_build curl -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}
build_espeak-ng() {
  # The library only: its voice data is the Linux package's (espeak-ng-data), the same
  # files on every little-endian system, laid beside the client by build-windows.sh.
  # Its source ships no configure script: autotools make it.
  need_packages autoconf automake libtool
  local b=$work/build/espeak-ng
  rm -rf "$b"
  cp -a "$SRC_DIR" "$b"
  cd "$b"
  [ -x configure ] || ./autogen.sh
  ./configure --host=$host --prefix="$prefix" CC=$host-gcc-posix CXX=$host-g++-posix \
    --without-pcaudiolib --without-sonic --without-async --without-mbrola --without-speechplayer \
    --disable-static --enable-shared
  make -j"$jobs" src/libespeak-ng.la LDFLAGS=-no-undefined  # a DLL may leave no symbol undefined
  mkdir -p "$prefix/include/espeak-ng" "$prefix/lib/pkgconfig" "$prefix/bin"
  cp src/include/espeak-ng/*.h "$prefix/include/espeak-ng/"
  ./libtool --mode=install install -c src/libespeak-ng.la "$prefix/lib/"
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|${SRC_VERSION%%[+-]*}|" \
    espeak-ng.pc.in >"$prefix/lib/pkgconfig/espeak-ng.pc"
}
build_qtbase() {
  # Core, Gui, Widgets and the Windows platform plugin; the toolkit's own copies of its
  # third-party code (zlib, PCRE2, libpng, HarfBuzz). OpenGL stays in (the desktop one of
  # the system's opengl32.dll): the Windows plugin of this version uses its OpenGL context
  # whether the feature is on or not, and does not compile without it; the widgets still
  # draw in software. No tablet input: the Windows plugin's tablet support needs
  # wintab.h, which Debian's source leaves out (its licence forbids changes).
  local host_cmake
  host_cmake=$(dirname "$(dpkg -L qt6-base-dev | grep '/Qt6HostInfo/Qt6HostInfoConfig.cmake$' | head -n1)")
  cmake_build qtbase -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$(dirname "$host_cmake")" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_opengl=ON -DFEATURE_vulkan=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_jpeg=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_sql=OFF -DFEATURE_tabletevent=OFF
}

selected=("$@")
if [ ${#selected[@]} -eq 0 ]; then selected=("${ALL[@]}"); fi
for p in "${selected[@]}"; do
  if [ -z "${BINARY[$p]:-}" ]; then
    echo "unknown package: $p (known: ${ALL[*]})" >&2
    exit 2
  fi
done

total_start=$(date +%s)
for p in "${selected[@]}"; do
  start=$(date +%s)
  stamp=$(compgen -G "$prefix/.built/$p-*" | head -n1 || true)
  if [ -n "$stamp" ]; then
    built=${stamp##*/.built/$p-}
    recipe=$(sed -n 's/^recipe=//p' "$stamp")
    if ! version_fits "$p" "$built"; then
      echo "$p: $built is stale ($(wanted_version "$p") wanted), built again"
      rm -f "$stamp"
    elif [ -n "$recipe" ] && [ "$recipe" != "$(recipe_of "$p" "$self")" ]; then
      echo "$p: built by an earlier recipe, built again"
      rm -f "$stamp"
    else
      echo "$p: already built ($(basename "$stamp")), skipped"
      continue
    fi
  fi
  echo "$p: fetching the source of ${BINARY[$p]} $(dpkg-query -W -f='${Version}' "${BINARY[$p]}")"
  ensure_deb_src
  status=0
  if fetch "$p"; then
    echo "$p: building $SRC_VERSION (log: $work/logs/$p.log)"
    # set -e holds inside the subshell only when its status is not tested by an if.
    set +e
    (set -e; "build_$p") >"$work/logs/$p.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
      echo "$p: FAILED after $(($(date +%s) - start)) s; last lines of $work/logs/$p.log:" >&2
      tail -n 25 "$work/logs/$p.log" >&2
    fi
  else
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    # Without espeak-ng the client is built with speech from the neural service only.
    if [ "$p" = espeak-ng ]; then
      echo "$p: left out; the client will be built without the embedded speech engine" | tee -a "$work/logs/times.txt"
      continue
    fi
    exit 1
  fi
  echo "recipe=$(recipe_of "$p" "$self")" >"$prefix/.built/$p-$SRC_VERSION"
  took=$(($(date +%s) - start))
  echo "$p $SRC_VERSION: $took s" | tee -a "$work/logs/times.txt"
done
echo "prefix $prefix ready for: ${selected[*]} ($(($(date +%s) - total_start)) s)"
