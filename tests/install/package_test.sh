#!/usr/bin/env bash
# Installing: cmake --install into a temporary prefix puts the two
# programs, their manual pages and the README in place, and nothing else;
# the Debian package made by cpack holds the same files under /usr, depends
# on the libraries the programs link, and its programs run once unpacked.
# Both steps write the build folder's install manifest, so they run here
# one after the other rather than as two tests side by side.
#   package_test.sh BUILD_DIR VERSION
set -u
build=$(realpath -- "$1")
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

expected="bin/morvane
bin/morvane-cards
share/doc/morvane/README.md
share/man/man1/morvane-cards.1
share/man/man1/morvane.1"

# files DIR: every file below DIR, by its path inside it, sorted.
files() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }

# -- cmake --install --------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { fail "cmake --install: $(tail -5 "$work/install.log")"; }
installed=$(files "$prefix")
[ "$installed" = "$expected" ] || fail "installed files:
$installed"
for p in morvane morvane-cards; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not installed as a program"
  [ "$("$prefix/bin/$p" --version </dev/null)" = "$p $version" ] ||
    fail "installed $p --version: $("$prefix/bin/$p" --version 2>&1)"
done
# man finds the page in the prefix's manual folder by its name.
MANROFFSEQ='' MANWIDTH=80 man -M "$prefix/share/man" morvane-cards >"$work/page.txt" 2>"$work/page.err" ||
  fail "man -M PREFIX/share/man morvane-cards: $(cat "$work/page.err")"
grep -q '^NAME' "$work/page.txt" || fail "man -M PREFIX/share/man morvane-cards shows no page"

# -- cpack -G DEB -----------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -5 "$work/cpack.log")"
debs=("$work"/package/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single .deb: $(ls "$work/package")"
else
  deb=${debs[0]}
  dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I cannot read the package"
  field() { sed -n "s/^ $1: //p" "$work/info"; }
  [ "$(field Package)" = morvane ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
  [ -n "$(field Description)" ] || fail "no summary line in the Description"
  depends=$(field Depends)
  for lib in libsqlite3 libncursesw libc6; do
    grep -q "\b$lib" <<<"$depends" || fail "Depends has no $lib: $depends"
  done
  # The long description follows the summary as indented lines.
  [ "$(grep -c '^  ' "$work/info")" -ge 3 ] || fail "no long description"

  root=$work/root
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
  packaged=$(files "$root/usr")
  [ "$packaged" = "$expected" ] || fail "the package's files under /usr:
$packaged"
  [ "$(files "$root" | grep -v '^usr/')" = "" ] || fail "the package has files outside /usr"
  for p in morvane-cards morvane; do
    got=$(cd "$work" && env -u TERM "$root/usr/bin/$p" --version </dev/null 2>&1)
    [ "$got" = "$p $version" ] || fail "the package's $p --version: $got"
  done
  cmp -s "$root/usr/share/man/man1/morvane.1" "$prefix/share/man/man1/morvane.1" ||
    fail "the package's manual page differs from the installed one"
fi

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
