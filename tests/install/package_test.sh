#!/usr/bin/env bash
# Builds the Debian package from the build directory into a temporary directory, unpacks
# it with dpkg-deb (nothing is installed on the machine) and runs what it holds: the
# unpacked cumulane-submit prints the usage text, man formats the unpacked pages, and the
# completion files sit where bash and zsh look for them.
# Usage: package_test.sh BUILD_DIR USAGE_TEXT
set -uo pipefail
build=$1
usage=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$work"/out/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "FAIL: expected one package, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
[[ $(basename "$deb") == cumulane-submit_*_*.deb ]] || fail "package file name $(basename "$deb")"

# The control fields: name, a version, the maintainer, and dependencies dpkg-shlibdeps found.
[[ $(dpkg-deb -f "$deb" Package) == cumulane-submit ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "Version field"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer field"
[[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "no Description field"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcurl4; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for file in usr/bin/cumulane-submit usr/bin/cumulane-service \
  usr/share/man/man1/cumulane-submit.1 usr/share/man/man1/cumulane-service.1 \
  usr/share/bash-completion/completions/cumulane-submit \
  usr/share/zsh/vendor-completions/_cumulane-submit; do
  [[ -f $root/$file ]] || fail "the package lacks /$file"
done

# The unpacked program, run from a directory without settings.
(cd "$work" && "$root/usr/bin/cumulane-submit" -h >"$work/usage.out" 2>&1)
status=$?
[[ $status == 0 ]] || fail "cumulane-submit -h exited with $status"
cmp -s "$usage" "$work/usage.out" || {
  fail "cumulane-submit -h differs from the usage text"
  diff "$usage" "$work/usage.out" | head -20
}

# The unpacked pages through man itself; its sandbox is off, as containers often forbid it.
for page in cumulane-submit cumulane-service; do
  rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C man -l \
    "$root/usr/share/man/man1/$page.1" 2>"$work/man.err")
  status=$?
  [[ $status == 0 ]] || fail "man -l $page.1 exited with $status: $(cat "$work/man.err")"
  grep -qE "^ +$page +- " <<<"$rendered" || fail "man -l $page.1 shows no NAME line"
done
rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C man -l \
  "$root/usr/share/man/man1/cumulane-submit.1" 2>/dev/null)
for heading in SYNOPSIS OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$heading" <<<"$rendered" || fail "cumulane-submit(1) lacks $heading"
done

if ((failures > 0)); then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "the package unpacks and its program and pages work"
