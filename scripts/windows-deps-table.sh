# The Windows client's libraries: which ones, which Linux package's version each follows,
# and how a prefix's stamps are judged against this repository's recipes. Sourced by
# scripts/build-windows-deps.sh (which builds them) and scripts/windows-prefix.sh (which
# unpacks and checks a prepared prefix).
#
# A stamp is <prefix>/.built/<package>-<version>, written once the package's install
# succeeded; its content is "recipe=<digest>", the digest of the package's build function
# as it was when it built (comments and blank lines aside).

# Package of the build script -> the Linux build's binary package whose source version it builds.
ALL=(zlib pugixml fmt spdlog nlohmann-json utf8proc pcre2 libzip sdl2 sdl2-mixer curl espeak-ng qtbase)
declare -A BINARY=(
  [zlib]=zlib1g-dev [pugixml]=libpugixml-dev [fmt]=libfmt-dev [spdlog]=libspdlog-dev
  [nlohmann-json]=nlohmann-json3-dev [utf8proc]=libutf8proc-dev [pcre2]=libpcre2-dev
  [libzip]=libzip-dev [sdl2]=libsdl2-dev [sdl2-mixer]=libsdl2-mixer-dev
  [curl]=libcurl4-openssl-dev [espeak-ng]=libespeak-ng-dev [qtbase]=qt6-base-dev
)

# Where the mirror has lost the upstream tarball of the Linux build's version, the source
# of the next Debian release, taken straight from the pool: espeak-ng 1.51's tarball is
# gone; 1.52.0 reads the same voice data (phoneme data format 0x014801), so the Linux
# package's data still serves it.
declare -A NEXT_RELEASE=([espeak-ng]=1.52.0+dfsg-5)

# Left out when it cannot be built: the client is then built without it.
declare -A OPTIONAL=([espeak-ng]=1)

# wanted_version <package>: the Debian source version of the Linux build's package.
wanted_version() {
  dpkg-query -W -f='${source:Version}' "${BINARY[$1]}"
}

# upstream_of <Debian version>: the version without epoch and Debian revision.
upstream_of() {
  local u=${1#*:}
  echo "${u%-*}"
}

# version_fits <package> <built version>: the build script would build that version now
# (the wanted one, another Debian revision of the same upstream, or the next release's
# stand-in).
version_fits() {
  local want
  want=$(wanted_version "$1") || return 1
  [ "$2" = "$want" ] || [ "$(upstream_of "$2")" = "$(upstream_of "$want")" ] ||
    [ "$2" = "${NEXT_RELEASE[$1]:-}" ]
}

# recipe_of <package> <build script file>: the digest of the package's build function in
# that file, comments and blank lines left out.
recipe_of() {
  awk -v start="build_$1() {" '
    index($0, start) == 1 { inside = 1 }
    inside && $0 !~ /^[[:space:]]*(#.*)?$/ { sub(/[[:space:]]+#[^"'"'"']*$/, ""); print }
    inside && (/^}/ || (index($0, start) == 1 && /}[[:space:]]*$/)) { exit }
  ' "$2" | sha256sum | cut -c1-16
}
