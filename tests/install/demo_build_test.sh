#!/usr/bin/env bash
# `make demo` builds the two programs it runs and nothing else, then runs the demo with them.
# cmake is replaced by a recorder: configuring makes the build directory, and building a
# target links that program from the real build directory, so the demo can run only with
# what the build was asked for.
# Usage: demo_build_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
real=$(cd "$2" && pwd) || exit 1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mkdir "$work/bin"
cat >"$work/bin/cmake" <<'SH'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$CMAKE_CALLS"
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -B) mkdir -p "${args[i + 1]}" ;;
    --build) dir=${args[i + 1]} ;;
    --target)
      for target in "${args[@]:i+1}"; do
        [[ $target == -* ]] && break
        ln -sf "$REAL_BUILD/$target" "$dir/$target"
      done
      ;;
  esac
done
SH
chmod +x "$work/bin/cmake"

build=$work/build
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/bin:$PATH" CMAKE_CALLS="$work/calls" \
  REAL_BUILD="$real" make -s -C "$src" -o deps BUILD="$build" demo </dev/null >"$work/demo.out" 2>&1
status=$?
[[ $status == 0 ]] || fail "make demo exited with $status: $(tail -5 "$work/demo.out")"
grep -q '^\$ cumulane-submit --detail jr-' "$work/demo.out" || fail "the demo did not run its steps"
# A new user's first screen holds nothing to worry about: the demo sets up its files itself.
warned=$(grep -i 'warning' "$work/demo.out")
[[ -z $warned ]] || fail "the demo warns about its own set-up: $warned"

builds=$(grep -e '--build' "$work/calls")
[[ $(wc -l <<<"$builds") == 1 ]] || fail "more than one build: $builds"
targets=$(grep -oP -- '--target \K.*' <<<"$builds" | tr ' ' '\n' | LC_ALL=C sort | paste -sd ' ')
[[ $targets == "cumulane-service cumulane-submit" ]] ||
  fail "make demo builds \"${targets:-everything}\", not the two programs alone"

if ((failures > 0)); then
  echo "$failures demo build check(s) failed"
  exit 1
fi
echo "make demo builds the two programs alone and runs with them"
