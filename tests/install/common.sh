# What the install checks start with: a work directory that goes when the check ends, and
# `fail`, which reports a failed check and counts it in $failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
