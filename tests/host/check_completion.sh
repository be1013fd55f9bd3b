#!/usr/bin/env bash
# The bash completion as bash runs it on Tab: sourced, asked with COMP_WORDS
# and COMP_CWORD, its offers read from COMPREPLY one by one, so that a name
# with a space must come back as one offer. The files are made in a scratch
# folder: a flight script named with a space, a palette of each kind, another
# file, and a folder.
#   check_completion.sh COMPLETION WORK_DIR
set -uo pipefail
completion=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work/sub folder"
cd "$work" || exit 1
touch 'a b.flight' 'a notes.txt' 'dark.gpl' 'old.pal' 'tour.flight'
# shellcheck source=/dev/null
source "$completion"

failures=0
# expect "OFFERS" WORD...: the offers for the last word, sorted, one a line
# joined by '|'.
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _flyover
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$expected" ]]; then
        echo "completion of '$*': offered '$got', expected '$expected'" >&2
        failures=$((failures + 1))
    fi
}

expect 'a b.flight' flyover record --script a
expect 'a b.flight|sub folder|tour.flight' flyover play ''
expect 'a b.flight' flyover play 'a'
expect 'a b.flight|sub folder|tour.flight' flyover --script ''
expect 'dark.gpl|old.pal|sub folder' flyover record --palette ''
expect 'a b.flight|a notes.txt' flyover record --raw 'a'
expect 'sub folder' flyover --output-dir ''
expect 'sub folder' flyover --output-dir 's'
expect 'mkv|mp4|webm' flyover --record-video ''
expect 'mkv|mp4' flyover play tour.flight --record-video m
expect '' flyover record --seed ''
if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "completion: every case offered what it should"
