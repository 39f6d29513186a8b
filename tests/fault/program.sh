#!/usr/bin/env bash
# Faults around the real program on a virtual X display (run under
# tools/with-xvfb): too little memory for its working file, and the end of the
# session arriving at awkward moments. Each scenario checks the bytes of both
# files beside the program and records its figures in
# $DIDE_RELIABILITY_DIR/Program.<scenario>.txt when that is set.
#
#   tools/with-xvfb tests/fault/program.sh PROGRAM SCENARIO
#
# Scenarios:
#   out-of-memory  the program under an address-space limit (ulimit -v) that
#                  cannot hold a 160 MiB working file, at several limits
#                  well below what the text needs in the editor:
#                  the window opens, empty, with an empty label, and a box
#                  says that the file could not be read; closed
#                  untouched the file stays as it was; typed into, the old
#                  file is kept as VUV_TEMP.TXT.bak; the program never crashes
#   session-end    SIGTERM or SIGHUP while the window is open: with the working
#                  file made read-only meanwhile, as two signals at once, and
#                  at random moments during start-up; the files are never
#                  damaged and no temporary file is left
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/taken-in.sh"

program=$1
scenario=$2

readonly caption='Dide－ヌポラテ'
readonly deadline_seconds=60

folder=$(mktemp -d "${TMPDIR:-/tmp}/dide-fault.XXXXXX")
pid=
cases=0
crashes=0
bytes_lost=0
result=failed
notes=()

record() {
  [ -n "${DIDE_RELIABILITY_DIR:-}" ] || return 0
  mkdir -p "$DIDE_RELIABILITY_DIR"
  {
    echo "test=Program.$scenario"
    echo "result=$result"
    echo "cases=$cases"
    echo "kill_runs=0"
    echo "bytes_lost=$bytes_lost"
    echo "crashes=$crashes"
    echo "date=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    if [ "$result" = skipped ]; then echo "skipped_because=Program.$scenario: ${notes[*]}"; fi
  } >"$DIDE_RELIABILITY_DIR/Program.$scenario.txt"
}
finish() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  record
  chmod -R u+w "$folder" 2>/dev/null || true
  rm -rf "$folder" "$folder.log" "$folder.shot.png"
}
trap finish EXIT
cp "$program" "$folder/dide"

# In a build with the sanitizers, LeakSanitizer knows the leaks that are not ours.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../support/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() {
  echo "FAIL [$scenario]: $*" >&2
  for f in "$folder"/*; do
    case "$(basename "$f")" in dide | original* | *.png) ;; *) echo "  $(basename "$f"): $(stat -c %s "$f") bytes" >&2 ;; esac
  done
  [ -s "$folder.log" ] && sed 's/^/  program: /' "$folder.log" | tail -5 >&2
  exit 1
}
pass() { echo "ok [$scenario]: $*"; }

wait_for() {
  local end=$((SECONDS + deadline_seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

hex_of_file() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
holds() { [ "$(hex_of_file "$1")" = "$(printf '%s' "$2" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" ]; }
# A save in the ANSI code page here (65001) writes the UTF-8 mark, then UTF-8.
ansi_mark=$'\xef\xbb\xbf'

# Starts the program, under `ulimit -v KB` when a limit is given, and waits
# for its window. `what` names the start in messages.
start_program() {
  local what=${1:-the start} limit_kb=${2:-}
  if [ -n "$limit_kb" ]; then
    (cd "$folder" && ulimit -v "$limit_kb" && exec ./dide >"$folder.log" 2>&1) &
  else
    (cd "$folder" && exec ./dide >"$folder.log" 2>&1) &
  fi
  pid=$!
  window=
  find_window() {
    kill -0 "$pid" 2>/dev/null || return 0
    # Only this process's window: the one of a program that just ended stays
    # on the display until the X server has seen it go, and then vanishes.
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${caption}\$" 2>/dev/null | head -n1)
    [ -n "$window" ]
  }
  wait_for find_window || fail "$what: no window captioned $caption"
  if [ -z "$window" ]; then
    expect_exit "$what"
    fail "$what: the program ended before its window appeared"
  fi
}

# Waits for the program to end: status 0, else a crash is counted.
expect_exit() {
  local what=$1 status=0
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for gone || fail "$what: the program did not end"
  wait "$pid" || status=$?
  pid=
  if [ $status -ne 0 ]; then
    [ $status -gt 128 ] && crashes=$((crashes + 1))
    fail "$what: the program ended with status $status"
  fi
}

# Answers the program's box (captioned with the application title) once it
# is open; `what` names the run in messages.
answer_box() {
  local box=
  find_box() {
    box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Dide - ヌポラテ$' 2>/dev/null | head -n1)
    [ -n "$box" ]
  }
  wait_for find_box || fail "$1: no box"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; }
  wait_for box_gone || fail "$1: the box did not close"
}

close_window() {
  xdotool windowactivate --sync "$window"
  xdotool key --clearmodifiers alt+F4
  expect_exit "$1"
}

type_text() {
  xdotool windowactivate --sync "$window"
  xdotool type --delay 30 "$1"
}

# How many colours a part of the window shows: 1 where nothing is drawn.
colours_in() {  # x y w h
  import -window "$window" "$folder.shot.png" 2>/dev/null
  convert "$folder.shot.png" -crop "$3x$4+$1+$2" +repage -format '%k' info:
}
window_height() { xwininfo -id "$window" | awk '/^  Height:/ {print $2}'; }
# The status bar is the window's bottom 19 pixels; its text starts at the left.
label_colours() { colours_in 2 $(($(window_height) - 16)) 120 13; }
# The editor's first line, right of where the caret stands.
editor_colours() { colours_in 12 2 150 16; }

peak_kb() { awk '/^VmPeak:/ {print $2}' "/proc/$1/status"; }

out_of_memory() {
  if grep -q __asan_init "$program"; then
    result=skipped
    notes=("the program is built with AddressSanitizer, which needs more address space than any limit allows")
    echo "skipped [$scenario]: ${notes[*]}"
    exit 0
  fi
  # One malloc arena: each further one reserves 64 MiB of address space
  # whenever a thread first allocates, which would move the baseline below
  # by more than the editor's copy of the file.
  export MALLOC_ARENA_MAX=1
  # 160 MiB of ASCII lines: the editor needs the text once, and more for
  # its line index.
  local size=$((160 * 1024 * 1024))
  awk -v n=$((size / 57)) 'BEGIN {
    for (i = 0; i < n; i++) printf "a line of the large working file, long enough to matter\r\n" }' \
    >"$folder/original"
  size=$(stat -c %s "$folder/original")

  # A small file first: the address space the program needs for its whole
  # life without the large text (threads start as the user works), and proof
  # that the label and the editor checks do see text.
  head -c 4096 "$folder/original" >"$folder/VUV_TEMP.TXT"
  start_program
  [ "$(label_colours)" -gt 1 ] || fail "the label check sees no text where \"[ANSI]\" is shown"
  [ "$(editor_colours)" -gt 1 ] || fail "the editor check sees no text where text is shown"
  type_text "x"
  local baseline
  baseline=$(peak_kb "$pid")
  close_window "the start with a small file"
  pass "with a small file the program peaks at $baseline kB"
  # Room for what a run may add besides the text (more threads, caches).
  baseline=$((baseline + 48 * 1024))

  # Limits of 8 to 40 MiB beyond that room: none can hold the text in the
  # editor, which needs 160 MiB more.
  local mib
  for mib in 8 24 40; do
    local limit=$((baseline + mib * 1024))
    for typed in no yes; do
      cp "$folder/original" "$folder/VUV_TEMP.TXT"
      rm -f "$folder/dide.dat" "$folder/VUV_TEMP.TXT.bak"
      local what="limit +$mib MiB, typed: $typed"
      start_program "$what" "$limit"
      answer_box "$what"
      [ "$(editor_colours)" -eq 1 ] || fail "$what: the editor shows text"
      [ "$(label_colours)" -eq 1 ] || fail "$what: the status bar shows a label"
      if [ $typed = yes ]; then
        type_text "x"
        shows_typed() { [ "$(colours_in 0 2 40 16)" -gt 2 ]; }
        wait_for shows_typed || fail "$what: the typed x does not show"
        close_window "$what"
        cmp -s "$folder/VUV_TEMP.TXT.bak" "$folder/original" || {
          bytes_lost=$((bytes_lost + size))
          fail "$what: VUV_TEMP.TXT.bak is not the old file"
        }
        [ "$(hex_of_file "$folder/VUV_TEMP.TXT")" = "ef bb bf 78" ] || fail "$what: VUV_TEMP.TXT is not the typed x"
      else
        close_window "$what"
        cmp -s "$folder/VUV_TEMP.TXT" "$folder/original" || {
          bytes_lost=$((bytes_lost + size))
          fail "$what: the working file changed"
        }
        [ ! -e "$folder/VUV_TEMP.TXT.bak" ] || fail "$what: a backup of an untouched file"
      fi
      [ -s "$folder/dide.dat" ] || fail "$what: no placement file"
      cases=$((cases + 1))
      pass "$what: opened empty without a label, the old text kept"
    done
  done
}

session_end() {
  local old='old text'$'\r\n' said

  # The working file turns read-only while the window is open.
  printf '%s' "$old" >"$folder/VUV_TEMP.TXT"
  start_program
  type_text "typed "
  said=$(taken_in "$window" "typed ${old%$'\r\n'}") || fail "$said"
  chmod 0444 "$folder/VUV_TEMP.TXT"
  kill -TERM "$pid"
  expect_exit "SIGTERM with a read-only working file"
  holds "$folder/VUV_TEMP.TXT" "$old" || fail "the read-only file changed"
  [ "$(head -c 3 "$folder/dide.dat" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "no placement file"
  # In the working file's encoding: the ANSI code page, which may give a mark.
  local backup
  backup=$(hex_of_file "$folder/VUV_TEMP.TXT.bak" | sed 's/^ef bb bf //')
  [ "$backup" = "$(printf '%s' "typed $old" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" ] ||
    fail "the typed text is not in the backup file: [$backup]"
  chmod 0644 "$folder/VUV_TEMP.TXT"
  rm -f "$folder/VUV_TEMP.TXT.bak"
  cases=$((cases + 1))
  pass "SIGTERM with a read-only working file: it is left alone, the typed text in VUV_TEMP.TXT.bak"

  # Two signals at once: the close step runs once, and to its end.
  printf '%s' "$old" >"$folder/VUV_TEMP.TXT"
  start_program
  type_text "twice "
  said=$(taken_in "$window" "twice ${old%$'\r\n'}") || fail "$said"
  kill -TERM "$pid"
  kill -HUP "$pid" 2>/dev/null || true
  expect_exit "SIGTERM and SIGHUP back to back"
  holds "$folder/VUV_TEMP.TXT" "${ansi_mark}twice $old" || fail "the edit is not saved whole: [$(hex_of_file "$folder/VUV_TEMP.TXT")]"
  cases=$((cases + 1))
  pass "SIGTERM and SIGHUP back to back: the edit saved once, whole"

  # A signal at a random moment of the start-up, before or after the show
  # step: the text is never damaged and nothing is left beside it.
  local start_ms=0 t0
  t0=$(date +%s%N)
  start_program
  start_ms=$((($(date +%s%N) - t0) / 1000000))
  close_window "the start without a signal"
  local early=0 run signal
  for run in $(seq 1 20); do
    printf '%s' "$old" >"$folder/VUV_TEMP.TXT"
    signal=TERM
    [ $((run % 2)) -eq 0 ] && signal=HUP
    (cd "$folder" && exec ./dide >"$folder.log" 2>&1) &
    pid=$!
    sleep "$(awk -v r=$RANDOM -v ms=$start_ms 'BEGIN { printf "%.3f", r / 32767 * ms * 1.2 / 1000 }')"
    kill -$signal "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=
    if [ $status -eq $((128 + $(kill -l $signal))) ]; then
      early=$((early + 1))  # before the program could catch it: nothing was loaded
    elif [ $status -ne 0 ]; then
      crashes=$((crashes + 1))
      fail "run $run: SIGHUP or SIGTERM during start-up ended the program with status $status"
    fi
    # Left as it was, or saved unchanged by a signal after the show step.
    if ! holds "$folder/VUV_TEMP.TXT" "$old" && ! holds "$folder/VUV_TEMP.TXT" "$ansi_mark$old"; then
      bytes_lost=$((bytes_lost + ${#old}))
      fail "run $run: the working file holds [$(hex_of_file "$folder/VUV_TEMP.TXT")]"
    fi
    local f
    for f in $(ls -A "$folder"); do
      case "$f" in dide | VUV_TEMP.TXT | dide.dat) ;; *) fail "run $run: $f was left" ;; esac
    done
    cases=$((cases + 1))
  done
  pass "20 signals during start-up ($start_ms ms to the window): the text kept;" \
    "$early came before the program could catch them"
}

case "$scenario" in
  out-of-memory) out_of_memory ;;
  session-end) session_end ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
result=passed
echo "PASS [$scenario]"
