#!/usr/bin/env bash
# Installing: cmake --install into a temporary prefix puts the two
# programs, their compressed manual pages, the README and the notes of
# docs/, copyright file and changelog and the bash completion in place, and nothing else; the Debian
# package made by cpack holds the same files under /usr, depends on the
# libraries the programs link, has hardened and stripped programs, passes
# lintian without an error or a warning (where lintian is installed), and
# its programs run once unpacked.
# Both steps write the build folder's install manifest, so they run here
# one after the other rather than as two tests side by side.
#   package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -u
build=$(realpath -- "$1")
version=$2
source_dir=$(realpath -- "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

expected="bin/morvane
bin/morvane-cards
share/bash-completion/completions/morvane-cards
share/doc/morvane/README.md
share/doc/morvane/changelog.gz
share/doc/morvane/copyright
$(cd "$source_dir" && ls docs/*.md | sed 's|^|share/doc/morvane/|')
share/man/man1/morvane-cards.1.gz
share/man/man1/morvane.1.gz"
expected=$(LC_ALL=C sort <<<"$expected")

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
  cmp -s "$root/usr/share/man/man1/morvane.1.gz" "$prefix/share/man/man1/morvane.1.gz" ||
    fail "the package's manual page differs from the installed one"

  # Manual pages and changelog: gzip -9 without a name or time stamp, and
  # the changelog's latest entry is this version.
  for gz in share/man/man1/morvane.1.gz share/man/man1/morvane-cards.1.gz share/doc/morvane/changelog.gz; do
    header=$(od -An -tx1 -N10 "$root/usr/$gz" | tr -d ' \n')
    # magic 1f8b, deflate 08, no flags 00, time 00000000, best compression 02
    [ "${header:0:18}" = "1f8b08000000000002" ] ||
      fail "$gz is not gzip -9n: header $header"
  done
  first=$(gzip -dc "$root/usr/share/doc/morvane/changelog.gz" | head -1)
  [ "$first" = "morvane ($version) unstable; urgency=medium" ] || fail "changelog begins: $first"
  # The copyright file is in the machine-readable format and names the
  # package's maintainer as the contact.
  copyright=$root/usr/share/doc/morvane/copyright
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "the copyright file is not in the machine-readable format"
  grep -qxF "Upstream-Contact: $(field Maintainer)" "$copyright" ||
    fail "the copyright file's contact is not the maintainer $(field Maintainer)"

  # Modes: directories and programs 0755, every other file 0644, all root's.
  dpkg-deb -c "$deb" | awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "directory " $6 " is " $1 }
    $1 ~ /^-/ && $6 ~ /usr\/bin\// && $1 != "-rwxr-xr-x" { print "program " $6 " is " $1 }
    $1 ~ /^-/ && $6 !~ /usr\/bin\// && $1 != "-rw-r--r--" { print "file " $6 " is " $1 }
    $2 != "root/root" { print $6 " is owned by " $2 }' >"$work/modes"
  [ -s "$work/modes" ] && fail "modes in the package: $(cat "$work/modes")"

  # Hardened and stripped programs: position independent, RELRO with
  # bind-now, the stack protector and the checked C library calls, and no
  # symbol table or debugging information.
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  case $build_type in Release | RelWithDebInfo | MinSizeRel) optimised=yes ;; *) optimised=no ;; esac
  for p in morvane morvane-cards; do
    bin=$root/usr/bin/$p
    readelf -h "$bin" | grep -q 'Type: *DYN' || fail "$p is not position independent"
    readelf -lW "$bin" | grep -q GNU_RELRO || fail "$p has no RELRO segment"
    readelf -dW "$bin" | grep -qE 'FLAGS.*(BIND_NOW|NOW)' || fail "$p is not linked with -z now"
    nm -D "$bin" | grep -q '__stack_chk_fail' || fail "$p has no stack protector"
    # The checked calls need optimisation: a Debug build (the sanitizers')
    # has none.
    if [ "$optimised" = yes ]; then
      nm -D "$bin" | grep -q '_chk@' || fail "$p calls no checked (fortified) C library function"
    fi
    readelf -SW "$bin" | grep -qE '\.(symtab|debug_info)' && fail "$p is not stripped"
  done

  # lintian: not a single error or warning.
  if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
    grep -E '^[EW]: ' "$work/lintian" >"$work/lintian.bad" &&
      fail "lintian: $(cat "$work/lintian.bad")"
  else
    echo "lintian is not installed: the package's lintian report is not checked"
  fi
fi

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
