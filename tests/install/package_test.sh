#!/usr/bin/env bash
# Builds the Debian packages from the build directory into a temporary directory, unpacks
# them with dpkg-deb (nothing is installed on the machine) and runs what they hold: two
# packages, the client without the HTTP server library the local service needs; the unpacked
# cumulane-submit prints the usage text the built program prints, man formats the unpacked pages, zsh finds the
# completion, and lintian, when it is there, reports no error and none of the hardening,
# stripping or compression notes.
# Usage: package_test.sh BUILD_DIR BUILT_CUMULANE_SUBMIT
set -uo pipefail
build=$1
built=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if ! "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the packages"
  exit 1
fi
names=$(find "$work/out" -maxdepth 1 -name '*.deb' -printf '%f\n' | sed 's/_.*//' | LC_ALL=C sort | paste -sd ' ')
if [[ $names != "cumulane-service cumulane-submit" ]]; then
  echo "FAIL: expected the packages cumulane-service and cumulane-submit, found: $names"
  exit 1
fi

# package NAME EXPECTED_FILES REQUIRED_DEPENDS FORBIDDEN_DEPENDS RECOMMENDS
check_package() {
  local name=$1 expected=$2 required=$3 forbidden=$4 recommended=$5
  local deb
  deb=$(echo "$work/out/${name}"_*_*.deb)
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "$name: Package field"
  [[ $(dpkg-deb -f "$deb" Version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$name: Version field"
  [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "$name: no Maintainer field"
  [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "$name: no Description field"
  local depends library
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in $required; do
    [[ $depends == *"$library"* ]] || fail "$name: Depends lacks $library: $depends"
  done
  for library in $forbidden; do
    [[ $depends != *"$library"* ]] || fail "$name: Depends names $library: $depends"
  done
  [[ $(dpkg-deb -f "$deb" Recommends) == "$recommended" ]] ||
    fail "$name: Recommends is '$(dpkg-deb -f "$deb" Recommends)', not '$recommended'"
  local files
  files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | LC_ALL=C sort)
  [[ $files == "$expected" ]] || fail "$name holds:"$'\n'"$files"
  dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x $name"
  if command -v lintian >/dev/null; then
    # Info tags shown too: the hardening and stripping notes are of that level.
    lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 ||
      fail "lintian on $name exited with $?"
    # The hardening notes only count for a build made for users (not a sanitizer or Debug one).
    local refused='^E: |binary-has-unneeded-section|uncompressed-manual-page'
    [[ ${CUMULANE_HARDENED:-1} == 1 ]] && refused+='|hardening-'
    grep -E "$refused" "$work/lintian.out" && fail "lintian on $name: $(cat "$work/lintian.out")"
    sed "s/^/  lintian: /" "$work/lintian.out"
  else
    echo "lintian is not installed: the packages are not linted"
  fi
}

check_package cumulane-submit "./usr/bin/cumulane-submit
./usr/share/bash-completion/completions/cumulane-submit
./usr/share/doc/cumulane-submit/changelog.gz
./usr/share/doc/cumulane-submit/copyright
./usr/share/man/man1/cumulane-submit.1.gz
./usr/share/zsh/vendor-completions/_cumulane-submit" "libc6 libcurl4" "libcpp-httplib" \
  bash-completion
check_package cumulane-service "./usr/bin/cumulane-service
./usr/share/doc/cumulane-service/changelog.gz
./usr/share/doc/cumulane-service/copyright
./usr/share/man/man1/cumulane-service.1.gz" "libc6 libcpp-httplib" "" ""

root=$work/root
# The unpacked program against the built one, both run from a directory without settings.
usage=$work/usage.expected
(cd "$work" && "$built" -h >"$usage" 2>&1) || fail "the built cumulane-submit -h failed"
[[ -s $usage ]] || fail "the built cumulane-submit -h printed nothing"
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
    "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
  status=$?
  [[ $status == 0 ]] || fail "man -l $page.1.gz exited with $status: $(cat "$work/man.err")"
  grep -qE "^ +$page +- " <<<"$rendered" || fail "man -l $page.1.gz shows no NAME line"
done
rendered=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C man -l \
  "$root/usr/share/man/man1/cumulane-submit.1.gz" 2>/dev/null)
for heading in SYNOPSIS OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
  grep -qx "$heading" <<<"$rendered" || fail "cumulane-submit(1) lacks $heading"
done

bash "$here/zsh_finds_completion.sh" "$root" >/dev/null || fail "zsh does not find the completion"

# On a throwaway machine (CI, as root, neither package there yet) the packages are installed
# as the README says, with apt, run from where they land, and purged again.
if [[ ${CI:-} == true && $(id -u) == 0 ]] && ! dpkg-query -W cumulane-submit >/dev/null 2>&1 &&
  ! dpkg-query -W cumulane-service >/dev/null 2>&1; then
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "$work"/out/cumulane-submit_*.deb "$work"/out/cumulane-service_*.deb >"$work/apt.log" 2>&1; then
    (cd "$work" && /usr/bin/cumulane-submit -h 2>&1 | cmp -s - "$usage") ||
      fail "the installed cumulane-submit does not print the usage text"
    /usr/bin/cumulane-service --help >/dev/null 2>&1 || fail "the installed cumulane-service --help"
    man -w cumulane-submit >/dev/null 2>&1 || fail "man does not find the installed page"
  else
    fail "apt-get install of the packages: $(tail -3 "$work/apt.log")"
  fi
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq cumulane-submit cumulane-service >/dev/null 2>&1 ||
    fail "apt-get purge of the packages"
fi

if ((failures > 0)); then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "both packages unpack and their programs, pages and completion work"
