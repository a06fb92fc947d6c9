# Completes one command line the way a user's Tab does: an interactive zsh on a
# pseudo-terminal, with the generated completion of cumulane-submit first on its fpath, gets
# the line and a Tab. Prints each candidate the completion offered, sorted, one a line: the
# text it would insert, then, when zsh shows one, " = " and the line zsh lists for it (the
# candidate and its description). Whatever the completion wrote to standard error follows,
# each line after "stderr: ". No start-up file of this machine is read.
# Usage: zsh -f zsh_complete.zsh DOCS_DIR LINE
emulate -L zsh
zmodload zsh/zpty zsh/zselect || exit 1
docs=${1:A} line=$2
work=$(mktemp -d) || exit 1
trap 'zpty -d cumulane 2>/dev/null; rm -rf -- $work' EXIT

# In the shell on the terminal: the completion system as a user's compinit sets it up, and a
# compadd that writes down what it is given (words, and the lines zsh would list for them),
# after matching them against the word being completed, as zsh itself does.
cat >$work/setup.zsh <<'EOF'
PS1='' RPS1='' PS2=''
unsetopt autolist
fpath=($CUMULANE_DOCS $fpath)
autoload -Uz compinit && compinit -u -D
compadd() {
  # The calls that only ask zsh to match or filter go through untouched.
  if (( ${@[(I)-[OAD]]} )); then
    builtin compadd "$@"
    return
  fi
  local -a hits shown
  local i
  if (( i = ${@[(I)-d]} )); then
    shown=("${(@P)${@[i + 1]}}")
  fi
  builtin compadd -A hits -D shown "$@"
  for ((i = 1; i <= $#hits; i++)); do
    print -r -- "$IPREFIX$hits[i]${shown[i]:+ = ${shown[i]%% #}}" >>$CUMULANE_WORK/offered
  done
  builtin compadd "$@"
}
cumulane-complete() {
  { zle complete-word } 2>>$CUMULANE_WORK/stderr
  print done >$CUMULANE_WORK/done
}
zle -N cumulane-complete
bindkey '^I' cumulane-complete
print ready >$CUMULANE_WORK/ready
EOF
: >$work/offered
: >$work/stderr

# Waits for FILE while draining the terminal, for at most 30 s (a generous bound on a
# completion that hangs, not a measure of speed).
await() {
  local n junk
  for ((n = 0; n < 600; n++)); do
    [[ -e $1 ]] && return 0
    while zpty -r -t cumulane junk 2>/dev/null; do :; done
    zselect -t 5
  done
  print -u2 "zsh_complete: no $1:t after 30 s"
  return 1
}

export CUMULANE_DOCS=$docs CUMULANE_WORK=$work
zpty cumulane zsh -f -i || exit 1
zpty -w cumulane "stty rows 200 columns 200; source ${(q)work}/setup.zsh"
await $work/ready || exit 1
zpty -w -n cumulane "$line"$'\t'
await $work/done || exit 1
LC_ALL=C sort $work/offered
sed 's/^/stderr: /' $work/stderr
