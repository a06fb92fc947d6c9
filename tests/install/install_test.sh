#!/usr/bin/env bash
# `make install` and `make uninstall` from a built tree: the install puts stripped, hardened
# programs, compressed pages, documents and completion under PREFIX (a path with a blank and
# shell syntax stays one path); zsh finds the completion of a /usr/local install; and the
# uninstall removes exactly what the last `make install` put there and the directories it
# created, even after another install from the same build directory, nothing else.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$(cd "$2" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The Makefile's targets, without rebuilding (-o build) and outside any calling make; the
# record is the test's own, so a real install from this build directory stays undoable.
run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$src" -o build BUILD="$build" \
    INSTALL_RECORD="$work/record" "$@" \
    >>"$work/make.log" 2>&1 || {
    cat "$work/make.log"
    fail "make $*"
  }
}
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

prefix="$work/a b;touch $work/injected"
# A directory the install shares with what was there before.
mkdir -p "$prefix/share/man"
touch "$prefix/share/man/other.1"
before=$(listing "$prefix")
run_make install PREFIX="$prefix"
[[ ! -e $work/injected ]] || fail "the prefix ran as shell code"

expected="./bin/cumulane-service
./bin/cumulane-submit
./share/bash-completion/completions/cumulane-submit
./share/doc/cumulane-service/changelog.gz
./share/doc/cumulane-service/copyright
./share/doc/cumulane-submit/changelog.gz
./share/doc/cumulane-submit/copyright
./share/man/man1/cumulane-service.1.gz
./share/man/man1/cumulane-submit.1.gz
./share/man/other.1
./share/zsh/site-functions/_cumulane-submit"
got=$(cd "$prefix" && find . -type f | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "installed files:"$'\n'"$got"

# Stripped of symbols, debug information and the compiler's notes; PIE; and, in a build made
# for users (CUMULANE_HARDENED=1, not a sanitizer or Debug build), full RELRO, stack protector
# and fortified calls.
for program in cumulane-submit cumulane-service; do
  binary=$prefix/bin/$program
  [[ -f $binary ]] || continue
  sections=$(readelf -SW "$binary")
  for section in .symtab .debug_info .comment .note; do
    grep -qF "] $section " <<<"$sections" && fail "$program keeps its $section section"
  done
  readelf -hW "$binary" | grep -qE 'Type: +DYN' || fail "$program is not position-independent"
  if [[ ${CUMULANE_HARDENED:-1} == 1 ]]; then
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
    readelf -dW "$binary" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' || fail "$program binds lazily"
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$program calls no fortified function"
  fi
  echo "$program installed: $(stat -c %s "$binary") bytes"
done

# Another install from the same build directory (as cpack's staging installs are) rewrites
# CMake's own manifest; the uninstall still goes by what `make install` put in place.
other=$work/other
cmake --install "$build" --prefix "$other" >/dev/null 2>&1 || fail "cmake --install to $other"
other_before=$(listing "$other")
run_make uninstall
after=$(listing "$prefix")
[[ $after == "$before" ]] || fail "after uninstall the prefix holds:"$'\n'"$after"
[[ $(listing "$other") == "$other_before" ]] || fail "uninstall touched another install"
# The record went with the files: a second uninstall says there is nothing to remove, removes
# nothing and succeeds.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$src" INSTALL_RECORD="$work/record" uninstall \
  >"$work/again.log" 2>&1; then
  fail "a second uninstall failed: $(cat "$work/again.log")"
fi
[[ $(cat "$work/again.log") == "nothing installed: no record at $work/record" ]] ||
  fail "a second uninstall said: $(cat "$work/again.log")"
[[ $(listing "$prefix") == "$before" ]] || fail "a second uninstall changed the prefix"

# Under /usr/local, the completion lands where zsh's default fpath looks; a staged install
# (DESTDIR) is recorded and removed like any other, down to the empty staging root.
root=$work/root
mkdir "$root"
run_make install DESTDIR="$root" PREFIX=/usr/local
bash "$here/zsh_finds_completion.sh" "$root" || fail "zsh does not find the completion"
run_make uninstall
[[ -z $(listing "$root") ]] || fail "after uninstall the staging root holds:"$'\n'"$(listing "$root")"

if ((failures > 0)); then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "install and uninstall put in place and remove exactly the installed files"
