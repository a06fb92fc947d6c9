#!/usr/bin/env bash
# Whether an interactive zsh whose default fpath is read below ROOT (the DESTDIR of an
# install, an unpacked package) finds the completion of cumulane-submit there: compinit binds
# the command to it, and the first file of that name along fpath lies below ROOT. Prints that
# file.
# Usage: zsh_finds_completion.sh ROOT
set -uo pipefail
root=$(cd "$1" && pwd) || exit 1
# -f: no start-up files of this machine; the system's own directories stay on fpath after the
# relocated ones, so compinit and its helpers load as usual.
zsh -f -i -c '
  root=$1
  fpath=($root${^fpath} $fpath)
  autoload -Uz compinit && compinit -u -D
  [[ ${_comps[cumulane-submit]-} == _cumulane-submit ]] || {
    print -u2 "compinit did not bind cumulane-submit to _cumulane-submit"
    exit 1
  }
  found=(${^fpath}/_cumulane-submit(N))
  [[ $found[1] == $root/* ]] || {
    print -u2 "zsh found the completion at ${found[1]:-nowhere}, not below $root"
    exit 1
  }
  print -r -- $found[1]
' zsh "$root" </dev/null
