#!/usr/bin/env bash
# scripts/windows-prefix.sh: which prefixes it calls stale, and what its unpack does with
# a prepared archive (digest, relocation, recipes). Fake prefixes hold stamps only.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tool=$repo/scripts/windows-prefix.sh
source "$repo/scripts/windows-deps-table.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# fresh_prefix <dir>: the stamps a build with today's script writes.
fresh_prefix() {
  local p
  mkdir -p "$1/.built" "$1/lib/cmake/Qt6" "$1/lib/pkgconfig"
  touch "$1/lib/cmake/Qt6/Qt6Config.cmake" "$1/lib/pkgconfig/libcurl.pc"
  for p in "${ALL[@]}"; do
    echo "recipe=$(recipe_of "$p" "$repo/scripts/build-windows-deps.sh")" >"$1/.built/$p-$(wanted_version "$p")"
  done
}
restamp() {  # restamp <dir> <package> <version> <content>
  rm -f "$1/.built/$2-"*
  [ "$3" = none ] || printf '%s' "$4" >"$1/.built/$2-$3"
}
recipe() { cat "$(compgen -G "$1/.built/$2-*")"; }

qt=$(wanted_version qtbase)
curl_up=$(upstream_of "$(wanted_version curl)")
# name | package | stamp version ("none": no stamp) | stamp content ("keep": as built) | stale?
cases=(
  "as built today|qtbase|$qt|keep|no"
  "another Qt version|qtbase|6.4.1+dfsg-1|keep|qtbase 6.4.1+dfsg-1 built"
  "the toolkit configured otherwise|qtbase|$qt|recipe=0123456789abcdef|qtbase built by another recipe"
  "another Debian revision of the same upstream|curl|$curl_up-99|keep|no"
  "another curl upstream|curl|7.74.0-1.3|keep|curl 7.74.0-1.3 built"
  "a stamp from before recipes were recorded|pcre2|$(wanted_version pcre2)||no"
  "espeak-ng from the next release|espeak-ng|${NEXT_RELEASE[espeak-ng]}|keep|no"
  "espeak-ng left out|espeak-ng|none||no"
  "a library missing|pcre2|none||pcre2 missing"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name pkg version content stale <<<"$c"
  dir=$work/prefix
  rm -rf "$dir"
  fresh_prefix "$dir"
  [ "$content" != keep ] || content=$(recipe "$dir" "$pkg")
  restamp "$dir" "$pkg" "$version" "$content"
  status=0
  out=$(OSTREL_WIN_PREFIX=$dir "$tool" check) || status=$?
  if [ "$stale" = no ]; then
    [ "$status" = 0 ] && [ -z "$out" ] || fail "$name: called stale ($status): $out"
  else
    [ "$status" = 3 ] || fail "$name: status $status, not 3"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "$name: more than one line: $out"
    [[ $out == *"$stale"* ]] || fail "$name: '$out' does not say '$stale'"
  fi
done

# The test stage skips a stale prefix in one line and succeeds.
rm -rf "$work/prefix"
fresh_prefix "$work/prefix"
restamp "$work/prefix" qtbase 6.4.1+dfsg-1 ""
out=$(cd "$repo" && OSTREL_WIN_PREFIX=$work/prefix DISPLAY=unused scripts/test-windows-client.sh) ||
  fail "the test stage failed on a stale prefix: $out"
[[ $out == "Windows client: skipped. Windows libraries at $work/prefix are stale"* ]] ||
  fail "the test stage did not say it skipped a stale prefix: $out"

# unpack: the archive's digest is checked, its absolute prefix becomes this one, and its
# README's commit gives empty stamps their recipes.
archive=$work/archive
mkdir -p "$archive" "$work/pack/ostrel-win64/lib/pkgconfig" "$work/pack/ostrel-win64/.built"
printf 'prefix=/root/.cache/ostrel-win64\nlibdir=${prefix}/lib\n' >"$work/pack/ostrel-win64/lib/pkgconfig/libcurl.pc"
touch "$work/pack/ostrel-win64/.built/qtbase-$qt"
tar -C "$work/pack" -cf - ostrel-win64 | zstd -q >"$archive/ostrel-win64-prefix.tar.zst"
(cd "$archive" && sha256sum ostrel-win64-prefix.tar.zst >SHA256SUMS)
commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null || true)
echo "Built by scripts/build-windows-deps.sh of the project at commit $commit" >"$archive/README"

target=$work/home/.cache/ostrel-win64
cp "$archive/SHA256SUMS" "$work/good-sums"
echo "0000000000000000000000000000000000000000000000000000000000000000  ostrel-win64-prefix.tar.zst" >"$archive/SHA256SUMS"
if OSTREL_WIN_PREFIX=$target "$tool" unpack "$archive" >/dev/null 2>&1 || [ -e "$target" ]; then
  fail "an archive that does not match its digest was unpacked"
fi
cp "$work/good-sums" "$archive/SHA256SUMS"
OSTREL_WIN_PREFIX=$target "$tool" unpack "$archive" >/dev/null || fail "a good archive was refused"
grep -qx "prefix=$target" "$target/lib/pkgconfig/libcurl.pc" || fail "the pkg-config file still names the old prefix"
if [ -n "$commit" ]; then
  git -C "$repo" show "$commit:scripts/build-windows-deps.sh" >"$work/script-then"
  [ "$(recipe "$target" qtbase)" = "recipe=$(recipe_of qtbase "$work/script-then")" ] ||
    fail "the stamp did not get the recipe of $commit"
fi

[ "$failures" = 0 ] && echo "windows-prefix: all cases passed"
exit "$failures"
