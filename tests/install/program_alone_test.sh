#!/usr/bin/env bash
# The two programs build without the test and benchmark libraries: a build
# folder of its own, configured with the tests and benchmarks off and with
# GoogleTest and Google Benchmark made unfindable (as on a machine that has
# neither), builds both programs; nothing in the build names either library
# and neither program needs one.
#   program_alone_test.sh SOURCE_DIR
set -u
source_dir=$(realpath -- "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-alone-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

dir=$work/build
if ! cmake -S "$source_dir" -B "$dir" -G Ninja -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      >"$work/configure.log" 2>&1; then
  fail "configuring without the test libraries: $(tail -15 "$work/configure.log")"
elif ! cmake --build "$dir" -j 4 >"$work/build.log" 2>&1; then
  fail "building without the test libraries: $(grep -m5 -E 'error|Error' "$work/build.log")"
else
  for p in morvane morvane-cards; do
    [ -x "$dir/$p" ] || { fail "$p was not built"; continue; }
    [ "$("$dir/$p" --version </dev/null)" = "$p $(sed -n 's/^project(morvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
      fail "$p --version: $("$dir/$p" --version 2>&1)"
    readelf -dW "$dir/$p" | grep -iE 'NEEDED.*(gtest|gmock|benchmark)' &&
      fail "$p needs a test library"
  done
  grep -ilE 'gtest|gmock|libbenchmark' "$dir/build.ninja" >/dev/null &&
    fail "the build names a test library: $(grep -oiE '[^ ]*(gtest|gmock|libbenchmark)[^ ]*' "$dir/build.ninja" | sort -u | head -3)"
  [ -e "$dir/tests" ] && fail "the tests were configured"
  [ -e "$dir/bench" ] && fail "the benchmarks were configured"
fi

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
