#!/usr/bin/env bash
# The prefix of the Windows client's libraries (scripts/build-windows-deps.sh makes it):
#
#   windows-prefix.sh check
#       exit 0 when every library's stamp matches what the build script builds today;
#       otherwise one line on standard output saying what is stale or missing, and
#       exit 3. The toolkit's configuration counts: a stamp whose recipe digest differs
#       from the script's build function is stale.
#   windows-prefix.sh unpack <folder>
#       unpacks a prepared prefix (<folder>/ostrel-win64-prefix.tar.zst, checked against
#       <folder>/SHA256SUMS first) into the prefix place when no prefix is there yet. The
#       archive's pkg-config and CMake files name the absolute prefix it was built in;
#       they are moved to this prefix. When <folder>/README names the commit of the build
#       script that made it and this repository has that commit, stamps that carry no
#       recipe are given the recipes of that commit's script.
#
#   OSTREL_WIN_PREFIX  the prefix (default ~/.cache/ostrel-win64)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-deps-table.sh
source "$repo/scripts/windows-deps-table.sh"
prefix=${OSTREL_WIN_PREFIX:-$HOME/.cache/ostrel-win64}
script=$repo/scripts/build-windows-deps.sh

# stamp_of <package>: the package's stamp file, if any.
stamp_of() {
  compgen -G "$prefix/.built/$1-*" | head -n1 || true
}

check() {
  local p stamp built recipe problems=()
  for p in "${ALL[@]}"; do
    stamp=$(stamp_of "$p")
    if [ -z "$stamp" ]; then
      [ -n "${OPTIONAL[$p]:-}" ] || problems+=("$p missing")
      continue
    fi
    built=${stamp##*/.built/$p-}
    if ! version_fits "$p" "$built"; then
      problems+=("$p $built built, $(wanted_version "$p") wanted")
      continue
    fi
    recipe=$(sed -n 's/^recipe=//p' "$stamp")
    if [ -n "$recipe" ] && [ "$recipe" != "$(recipe_of "$p" "$script")" ]; then
      problems+=("$p built by another recipe than the script's")
    fi
  done
  if [ ${#problems[@]} -gt 0 ]; then
    local IFS=';'
    echo "Windows libraries at $prefix are stale (${problems[*]/#/ }): rebuild them with scripts/build-windows-deps.sh"
    return 3
  fi
}

# relocate <from>: every text file of the prefix that names <from> names the prefix instead.
relocate() {
  local from=$1
  [ "$from" != "$prefix" ] || return 0
  grep -rlIF --null -- "$from" "$prefix" | xargs -0 -r sed -i "s|$from|$prefix|g"
}

# record_recipes <commit>: stamps without a recipe get that commit's recipes.
record_recipes() {
  local commit=$1 old p stamp
  git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null || return 0
  old=$(mktemp)
  git -C "$repo" show "$commit:scripts/build-windows-deps.sh" >"$old"
  for p in "${ALL[@]}"; do
    stamp=$(stamp_of "$p")
    if [ -n "$stamp" ] && [ ! -s "$stamp" ]; then
      echo "recipe=$(recipe_of "$p" "$old")" >"$stamp"
    fi
  done
  rm -f "$old"
}

unpack() {
  local from=$1 archive=ostrel-win64-prefix.tar.zst tmp top built_in commit
  if [ -d "$prefix/.built" ]; then
    echo "Windows libraries: $prefix is already there; the archive in $from is left alone"
    return 0
  fi
  (cd "$from" && sha256sum --quiet -c SHA256SUMS) || {
    echo "Windows libraries: $from/$archive does not match its SHA256SUMS; not unpacked" >&2
    return 1
  }
  mkdir -p "$(dirname "$prefix")"
  tmp=$(mktemp -d "$(dirname "$prefix")/.unpack.XXXXXX")
  zstd -dc "$from/$archive" | tar -xf - -C "$tmp"
  top=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
  built_in=$(sed -n 's/^prefix=//p' "$top/lib/pkgconfig/libcurl.pc")
  mv "$top" "$prefix"
  rmdir "$tmp"
  relocate "$built_in"
  commit=$(grep -oE '\b[0-9a-f]{40}\b' "$from/README" 2>/dev/null | head -n1 || true)
  [ -z "$commit" ] || record_recipes "$commit"
  echo "Windows libraries: unpacked $from/$archive into $prefix"
}

case ${1:-} in
  check) check ;;
  unpack) unpack "${2:?usage: windows-prefix.sh unpack <folder>}" ;;
  *) echo "usage: windows-prefix.sh check | unpack <folder>" >&2; exit 2 ;;
esac
