#!/usr/bin/env bash
# The real program on a virtual X display, driven from outside as a user and
# a desktop would drive it: found by its caption, typed into with xdotool,
# moved, resized, maximised, minimised, closed through the window manager or
# ended by a signal. Then the bytes of both files beside it are checked, and
# a screenshot is kept. Every wait is a poll with a generous deadline.
#
#   tools/with-xvfb [--no-wm] tests/e2e/e2e.sh PROGRAM ARTIFACT_DIR SCENARIO [BUILD_DIR]
#
# Scenarios: edit-close-reopen, states, placement, session-end, dense-display,
# keyboard-signals, display-lost, display-lost-first-run, keep-text,
# no-window-manager, input-method and screen-reader (both inside
# dbus-run-session), and install (which installs BUILD_DIR into a temporary
# prefix and runs the installed program).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/taken-in.sh"

program=$1
artifacts=$2
scenario=$3
build=${4:-}

readonly caption='Dide－ヌポラテ'
readonly deadline_seconds=60

folder=$(mktemp -d "${TMPDIR:-/tmp}/dide-e2e.XXXXXX")
pid=
log=$folder.log  # the program's own output, beside its folder
scratch=("$folder" "$log")
mounted=  # a mount a scenario made, undone before the folder goes
trap 'stop_program; [ -z "$mounted" ] || umount -l "$mounted"; rm -rf "${scratch[@]}"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$artifacts"
rm -f "$artifacts/e2e-$scenario-failure.png"
cp "$program" "$folder/dide"

# --- helpers -----------------------------------------------------------------

fail() {
  echo "FAIL [$scenario]: $*" >&2
  import -window root "$artifacts/e2e-$scenario-failure.png" 2>/dev/null || true
  for f in "$folder"/*; do
    [ "$(basename "$f")" = dide ] || echo "  $(basename "$f"): $(hex_of_file "$f")" >&2
  done
  [ -s "$log" ] && sed 's/^/  program: /' "$log" >&2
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
hex_of_utf8() { printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# What a save in the ANSI code page writes here (65001): the UTF-8 mark, then UTF-8.
hex_of_ansi() { echo "ef bb bf $(hex_of_utf8 "$1")"; }

# The placement file for the bounds "L T W H": the UTF-8 mark, four lines.
placement_hex() {
  local l t w h
  read -r l t w h <<<"$1"
  echo "ef bb bf $(hex_of_utf8 "$l"$'\r\n'"$t"$'\r\n'"$w"$'\r\n'"$h"$'\r\n')"
}

expect_file() {  # file expected-hex what
  [ -f "$1" ] || fail "$3: $(basename "$1") is missing"
  local got
  got=$(hex_of_file "$1")
  [ "$got" = "$2" ] || fail "$3: $(basename "$1") holds [$got], expected [$2]"
  pass "$3"
}

# What starts the program: itself, or a command that execs it.
launcher=()

start_program() {
  (cd "$folder" && exec "${launcher[@]}" ./dide >>"$log" 2>&1) &
  pid=$!
  window=
  find_window() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    # Only this process's window: the one of a program that just ended stays
    # on the display until the X server has seen it go, and then vanishes.
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${caption}\$" 2>/dev/null | head -n1)
    [ -n "$window" ]
  }
  wait_for find_window || fail "no window captioned $caption"
}

# Waits for the program to end and checks its exit status.
expect_exit() {
  local what=$1
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for gone || fail "$what: the program did not end"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ $status -eq 0 ] || fail "$what: exit status $status"
  pass "$what: the program ended with status 0"
}

stop_program() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}

# The window manager's frame "left right top bottom", 0 0 0 0 without one.
frame_of() {
  local line
  line=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '= .*' || true)
  if [ -z "$line" ]; then echo "0 0 0 0"; else echo "${line#= }" | tr -d ','; fi
}

# The window's outer rectangle "L T W H" as the screen shows it: the client
# area from the X server plus the frame the window manager announces.
outer_of() {
  local x y w h l r t b
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(xwininfo -id "$window" | awk '/^  Width:/ {print $2}')
  h=$(xwininfo -id "$window" | awk '/^  Height:/ {print $2}')
  read -r l r t b <<<"$(frame_of)"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

expect_outer() {  # "L T W H" what
  at() { [ "$(outer_of)" = "$1" ]; }
  wait_for at "$1" || fail "$2: the window is at [$(outer_of)], expected [$1]"
  pass "$2: outer rectangle $1"
}

# Waits until the window's outer rectangle is no longer "L T W H" and sets
# `moved` to where it is now.
moved_from() {
  away() { moved=$(outer_of) && [ "$moved" != "$1" ]; }
  wait_for away "$1"
}

has_state() { xprop -id "$window" _NET_WM_STATE | grep -q "$1"; }

focus_window() {
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    xdotool windowactivate --sync "$window"
  else
    xdotool windowfocus --sync "$window"
  fi
}

# ASCII goes in as key strokes. Anything else is pasted: xdotool types such
# characters by remapping a key for a moment, and a client may read the key
# before it sees the new mapping, which loses the character now and then.
type_text() {
  focus_window
  xdotool type --delay 30 "$1"
}

paste_text() {
  printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1
  offered() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }
  wait_for offered "$1" || fail "the clipboard does not offer the text"
  focus_window
  xdotool key --clearmodifiers ctrl+v
}

# Waits until the program has taken in what was sent to it (a signal sent
# before could overtake keys still unread). $1: its whole text, LF breaks.
wait_taken_in() {
  local said
  said=$(taken_in "$window" "$1") || fail "$said"
}

screenshot() {
  import -window root "$artifacts/e2e-$scenario$1.png"
  pass "screenshot $artifacts/e2e-$scenario$1.png"
}

# --- scenarios ---------------------------------------------------------------

edit_close_reopen() {
  # UTF-8 without a mark, as every other program here writes it: read as ANSI.
  printf '%s' $'日本語\r\n' >"$folder/VUV_TEMP.TXT"

  start_program
  expect_outer "50 50 320 240" "first start without a placement file"
  read -r l r t b <<<"$(frame_of)"
  [ $((l + r + t + b)) -gt 0 ] || fail "the window manager announced no frame"
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 px window icon"
  xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (16 x 16)' || fail "no 16 px window icon"
  pass "the window carries the program icon"

  type_text "Hello e2e"
  xdotool key Return
  # Placed and sized by its client area, as a user's drag would leave it.
  xdotool windowmove --sync "$window" 200 150
  xdotool windowsize --sync "$window" 500 400
  local moved="$((200 - l)) $((150 - t)) $((500 + l + r)) $((400 + t + b))"
  expect_outer "$moved" "moved and resized"
  screenshot ""

  focus_window
  xdotool key --clearmodifiers alt+F4
  expect_exit "closed with Alt+F4"
  expect_file "$folder/dide.dat" "$(placement_hex "$moved")" "the placement file records the outer rectangle"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi $'Hello e2e\r\n日本語\r\n')" \
    "the working file holds the typed line, in the ANSI code page (UTF-8 after its mark)"

  # Again: the same place, and the whole text with the caret before it.
  start_program
  expect_outer "$moved" "the second start opens where the first closed"
  type_text "2nd "
  wait_taken_in $'2nd Hello e2e\n日本語\n'
  kill -TERM "$pid"
  expect_exit "ended with SIGTERM"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi $'2nd Hello e2e\r\n日本語\r\n')" \
    "SIGTERM saved the edit"
  expect_file "$folder/dide.dat" "$(placement_hex "$moved")" "SIGTERM saved the bounds"

  # The file now begins with the mark and is read as UTF-8; a character
  # above U+FFFF is kept as itself.
  start_program
  paste_text "😀"
  xdotool key --clearmodifiers alt+F4
  expect_exit "closed after typing an emoji"
  expect_file "$folder/VUV_TEMP.TXT" \
    "ef bb bf $(hex_of_utf8 $'😀2nd Hello e2e\r\n日本語\r\n')" "the emoji is saved in UTF-8"
}

states() {
  printf 'A' >"$folder/VUV_TEMP.TXT"
  printf '\xef\xbb\xbf-8\r\n0\r\n1290\r\n805\r\n' >"$folder/dide.dat"
  start_program
  expect_outer "-8 0 1290 805" "borders just beyond the screen are given back as set"
  wmctrl -i -c "$window"
  expect_exit "closed by another program's request"
  expect_file "$folder/dide.dat" "$(placement_hex "-8 0 1290 805")" "unchanged bounds"

  printf '\xef\xbb\xbf100\r\n100\r\n400\r\n300\r\n' >"$folder/dide.dat"
  start_program
  expect_outer "100 100 400 300" "the placement file's bounds"
  wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
  wait_for has_state _NET_WM_STATE_MAXIMIZED_HORZ || fail "not maximised"
  xdotool windowminimize --sync "$window"
  wait_for has_state _NET_WM_STATE_HIDDEN || fail "not minimised"
  wmctrl -i -c "$window"
  expect_exit "closed while minimised from maximised"
  expect_file "$folder/dide.dat" "$(placement_hex "100 100 400 300")" \
    "minimised, the bounds are the normal rectangle"

  start_program
  expect_outer "100 100 400 300" "reopened at the normal rectangle"
  wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
  wait_for has_state _NET_WM_STATE_MAXIMIZED_HORZ || fail "not maximised"
  local screen
  screen=$(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print "0 0 " w " " h}')
  expect_outer "$screen" "maximised over the whole screen"
  screenshot "-maximised"
  wmctrl -i -c "$window"
  expect_exit "closed while maximised"
  expect_file "$folder/dide.dat" "$(placement_hex "$screen")" "the maximised rectangle is recorded"

  start_program
  expect_outer "$screen" "reopened over the former maximised rectangle"
  has_state _NET_WM_STATE_MAXIMIZED && fail "reopened maximised instead of normal"
  pass "reopened in the normal state"
  wmctrl -i -c "$window"
  expect_exit "closed again"
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf 41" "the untouched text is written back, after the mark"
}

# Placement files that would leave the window out of reach on the 1280 x 800
# screen: the window opens on it, and the close records where it really was.
placement() {
  printf 'A' >"$folder/VUV_TEMP.TXT"
  local cases=(
    # what | the file's four values | the window's outer rectangle
    "off the right|90000 100 400 300|880 100 400 300"
    "off the left|-90000 100 400 300|0 100 400 300"
    "off the top|100 -90000 400 300|100 0 400 300"
    "off the bottom|100 90000 400 300|100 500 400 300"
    "zero size|0 0 0 0|0 0 200 120"
    "negative sizes|30 40 -320 -240|30 40 200 120"
    "99999999|99999999 99999999 99999999 99999999|0 0 1280 800"
    "reachable, applied exactly|700 400 500 350|700 400 500 350"
  )
  local entry what values shown l t w h
  for entry in "${cases[@]}"; do
    IFS='|' read -r what values shown <<<"$entry"
    read -r l t w h <<<"$values"
    printf '\xef\xbb\xbf%s\r\n%s\r\n%s\r\n%s\r\n' "$l" "$t" "$w" "$h" >"$folder/dide.dat"
    start_program
    expect_outer "$shown" "$what: on the screen"
    if [ "$what" = "99999999" ]; then
      # A window of 32767 x 32767 pixels once took 4 GB; a screenful takes
      # a few megabytes.
      local peak_kb
      peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
      [ "$peak_kb" -lt 400000 ] || fail "$what: the program's memory peaked at $peak_kb kB"
      pass "$what: the memory peaked at $peak_kb kB"
      screenshot "-99999999"
    fi
    wmctrl -i -c "$window"
    expect_exit "$what: closed"
    expect_file "$folder/dide.dat" "$(placement_hex "$shown")" "$what: the real bounds are recorded"
  done
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf 41" "the untouched text is written back, after the mark"
}

# The end of a session: the window manager may quit just before the program
# gets its SIGTERM. The edits and the bounds the user saw are saved.
session_end() {
  printf 'A' >"$folder/VUV_TEMP.TXT"
  start_program
  expect_outer "50 50 320 240" "first start"
  type_text "bye "
  wait_taken_in "bye A"
  [ -n "${WITH_XVFB_WM_PID:-}" ] || fail "no window manager to end"
  kill -TERM "$WITH_XVFB_WM_PID"
  # Gone when the check window that the root names no longer exists.
  wm_gone() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    [ -z "$check" ] || ! xwininfo -id "$check" >/dev/null 2>&1
  }
  wait_for wm_gone || fail "the window manager did not end"
  kill -TERM "$pid"
  expect_exit "ended with SIGTERM after the window manager"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi 'bye A')" "the edit is saved"
  expect_file "$folder/dide.dat" "$(placement_hex "50 50 320 240")" \
    "the bounds are those of the framed window"
}

# A display of twice the usual density (the Xft.dpi resource at 192): the
# whole window is scaled by 2, as Windows scales a program that knows nothing
# of scaling, and its bounds stay in the scaled pixels, so the placement file
# reads the same at either density. The window manager's frame is not
# scaled, so in the screen's own pixels each edge may lie one pixel off.
dense_display() {
  printf 'A' >"$folder/VUV_TEMP.TXT"
  local dpi scale
  for dpi in 96 192; do
    scale=$((dpi / 96))
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"$'\n'
    open_scaled "100 100 400 300" "100 100 400 300" "-$dpi"
    # The 1280 x 800 screen is 640 x 400 scaled pixels at 192 dpi.
    open_scaled "99999999 99999999 99999999 99999999" "0 0 $((1280 / scale)) $((800 / scale))"
  done
}

# Opens the window with the placement file's four values, expects it at the
# outer rectangle "L T W H" in scaled pixels, takes a screenshot if given its
# name's ending, and closes it.
open_scaled() {
  local l t w h
  read -r l t w h <<<"$1"
  printf '\xef\xbb\xbf%s\r\n%s\r\n%s\r\n%s\r\n' "$l" "$t" "$w" "$h" >"$folder/dide.dat"
  read -r l t w h <<<"$2"
  local want=("$l" "$t" $((l + w)) $((t + h)))
  start_program
  scaled_by() {
    local x y cx cy
    read -r x y cx cy <<<"$(outer_of)"
    local got=("$x" "$y" $((x + cx)) $((y + cy))) i d
    for i in 0 1 2 3; do
      d=$((got[i] - want[i] * scale))
      [ ${d#-} -le $((scale - 1)) ] || return 1
    done
  }
  wait_for scaled_by || fail "at $dpi dpi the window is at [$(outer_of)], not [$2] x $scale"
  pass "at $dpi dpi the window covers [$2] scaled by $scale: [$(outer_of)]"
  [ -z "${3:-}" ] || screenshot "$3"
  wmctrl -i -c "$window"
  expect_exit "closed at $dpi dpi"
  expect_file "$folder/dide.dat" "$(placement_hex "$2")" "at $dpi dpi the bounds [$2] are recorded in scaled pixels"
}

# `make install` for packagers and users alike: the files a desktop needs,
# and a program that keeps its two files beside itself wherever it lies.
install() {
  [ -n "$build" ] || fail "no build folder to install"
  local root prefix
  root=$(mktemp -d "${TMPDIR:-/tmp}/dide-install.XXXXXX")
  scratch+=("$root")
  prefix=$root/prefix
  # As the user installs it: make install, here into a prefix and a build
  # folder of the test's own (under the test build's folder).
  local made=$build/install-release
  scratch+=("$made")
  make -C "$(dirname "$0")/../.." install PREFIX="$prefix" INSTALL_BUILD="$made" \
    JOBS=4 >>"$log" 2>&1 || fail "make install failed"
  [ -x "$prefix/bin/dide" ] || fail "no bin/dide"
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$made/CMakeCache.txt" || fail "not a release build"
  local built
  built=$(find "$made" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print)
  [ "$built" = "$made/app/dide" ] || fail "make install built more than the program: $built"
  [ ! -e "$made/tests" ] || fail "make install configured the tests"
  readelf -S --wide "$prefix/bin/dide" | grep -qE '\.(symtab|debug_info) ' &&
    fail "the installed program is not stripped"
  pass "make install built the program alone, a release build, and installed it stripped ($(stat -c %s "$prefix/bin/dide") bytes)"
  local entry=$prefix/share/applications/dide.desktop
  [ -f "$entry" ] || fail "no desktop entry"
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
  grep -qx "Exec=\"$prefix/bin/dide\"" "$entry" || fail "the desktop entry does not start $prefix/bin/dide"
  grep -qx "Name=$caption" "$entry" || fail "the desktop entry's name is not the caption"
  grep -qx "Icon=dide" "$entry" || fail "the desktop entry names no icon"
  for size in 16 24 32 48 64 128 256; do
    local icon=$prefix/share/icons/hicolor/${size}x${size}/apps/dide.png
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] ||
      fail "no ${size} px icon at $icon"
  done
  # The committed pictures are the ones tools/make-icon draws today.
  local drawn=$root/drawn
  python3 "$(dirname "$0")/../../tools/make-icon" "$drawn" >/dev/null || fail "tools/make-icon failed"
  for size in 16 24 32 48 64 128 256; do
    cmp -s "$drawn/dide-$size.png" "$prefix/share/icons/hicolor/${size}x${size}/apps/dide.png" ||
      fail "the installed ${size} px icon is not what tools/make-icon draws"
  done
  local metainfo
  metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null) || fail "no AppStream metainfo"
  appstreamcli validate --no-net "$metainfo" || fail "the metainfo is not valid"
  grep -q '<launchable type="desktop-id">dide.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the desktop entry it launches"
  # The whole installed tree: the metainfo finds its desktop entry and icon.
  appstreamcli validate-tree --no-net "$prefix" || fail "the installed tree is not valid for AppStream"
  pass "installed bin/dide, the desktop entry, the metainfo and the icons in every theme size"

  # Started from elsewhere, the installed program keeps its files in bin/.
  folder=$prefix/bin
  (cd / && exec "$folder/dide" >>"$log" 2>&1) &
  pid=$!
  find_installed() {
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${caption}\$" 2>/dev/null | head -n1)
    [ -n "$window" ]
  }
  wait_for find_installed || fail "the installed program shows no window"
  type_text "installed"
  xdotool key --clearmodifiers alt+F4
  expect_exit "the installed program closed"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi installed)" "its working file is beside it"
  expect_file "$folder/dide.dat" "$(placement_hex "50 50 320 240")" "its placement file is beside it"
}

# Ctrl+C and Ctrl+\ in the terminal that started the program end it as a
# close does: both files saved, status 0.
keyboard_signals() {
  local signal
  for signal in INT QUIT; do
    printf 'A' >"$folder/VUV_TEMP.TXT"
    printf '\xef\xbb\xbf100\r\n100\r\n400\r\n300\r\n' >"$folder/dide.dat"
    start_program
    expect_outer "100 100 400 300" "SIG$signal: started"
    xdotool windowmove --sync "$window" 300 200
    local moved
    moved_from "100 100 400 300" || fail "SIG$signal: the window did not move"
    # Typed after the move, so that once it has the keys it has the move too.
    type_text "$signal "
    wait_taken_in "$signal A"
    # Caught, not ignored as a shell's background program would have it.
    local caught
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status")
    (((0x$caught >> ($(kill -l "$signal") - 1)) & 1)) || fail "SIG$signal is not caught"
    kill -"$signal" "$pid"
    expect_exit "ended with SIG$signal"
    expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi "$signal A")" "SIG$signal saved the edit"
    expect_file "$folder/dide.dat" "$(placement_hex "$moved")" "SIG$signal saved the bounds"
  done

  # Started with both ignored, as a shell starts a program in the
  # background: Ctrl+C in the terminal is not meant for it.
  launcher=(env --ignore-signal=INT --ignore-signal=QUIT)
  printf 'A' >"$folder/VUV_TEMP.TXT"
  start_program
  type_text "still "
  local ignored
  ignored=$(awk '/^SigIgn:/ {print $2}' "/proc/$pid/status")
  (((0x$ignored >> 1) & 1 && (0x$ignored >> 2) & 1)) || fail "SIGINT or SIGQUIT is caught [$ignored]"
  kill -INT "$pid"
  kill -QUIT "$pid"
  type_text "more "
  pass "started with SIGINT and SIGQUIT ignored, it keeps them ignored"
  wmctrl -i -c "$window"
  expect_exit "closed after the ignored signals"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi 'still more A')" \
    "the close saved what was typed before and after them"
  launcher=()
}

# The X server goes away while the program holds typed text: the text and
# the window's last bounds are saved before the program ends. Also on a first
# run, with neither file there yet: then nothing the save runs was built
# before the show step, and the exit destroys what was built after it.
display_lost() {
  local first_run=$1 had=
  if [ -z "$first_run" ]; then
    had=A
    printf '%s' "$had" >"$folder/VUV_TEMP.TXT"
    printf '\xef\xbb\xbf100\r\n100\r\n400\r\n300\r\n' >"$folder/dide.dat"
  fi
  start_program
  [ -n "$first_run" ] || expect_outer "100 100 400 300" "started"
  local started
  started=$(outer_of)
  type_text "lost "
  paste_text "日本"
  xdotool windowmove --sync "$window" 240 180
  local moved
  moved_from "$started" || fail "the window did not move"
  # The program takes what the server sends in the order it was sent: once
  # it hands out the whole text, copied after the move, it has taken in the
  # typing, the paste and the move. Only then does the server go; on a busy
  # machine it could otherwise go with some of them still unread.
  wait_taken_in "lost 日本$had"
  [ -n "${WITH_XVFB_SERVER_PID:-}" ] || fail "no X server to end"
  kill -KILL "$WITH_XVFB_SERVER_PID"
  expect_exit "ended after the X server went away"
  grep -q "X11 connection broke" "$log" || fail "the program did not see the connection break"
  pass "the program saw the connection break"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi "lost 日本$had")" "the typed text is saved"
  expect_file "$folder/dide.dat" "$(placement_hex "$moved")" "the last bounds are saved"
}

# A Japanese user's input method: ibus with the Anthy engine, switched on
# with Ctrl+J, turns "nihongo", Space (convert) and Return (commit) into
# 日本語 at the caret. Run inside a D-Bus session of its own (dbus-run-session).
input_method() {
  command -v ibus-daemon >/dev/null || fail "ibus is not installed"
  # The input method's registry and settings, fresh for this run.
  export HOME=$folder.home
  scratch+=("$HOME")
  mkdir -p "$HOME"
  # The Anthy engine runs on the system's Python, which has its bindings.
  export PATH=/usr/bin:/bin:$PATH
  export QT_IM_MODULE=ibus XMODIFIERS=@im=ibus
  ibus-daemon --panel=disable --daemonize --replace >>"$log" 2>&1
  anthy_listed() { ibus list-engine 2>/dev/null | grep -q '^ *anthy '; }
  wait_for anthy_listed || fail "ibus lists no Anthy engine"
  # Its exit status says nothing here (1 even when the engine was set): asked back.
  anthy_taken() {
    ibus engine anthy >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = anthy ]
  }
  wait_for anthy_taken || fail "ibus did not take the Anthy engine"

  printf '\xef\xbb\xbfend' >"$folder/VUV_TEMP.TXT"
  start_program
  focus_window
  # The input method may not yet take the keys when the window is up (its
  # input context is told of the focus in the background), and Ctrl+J
  # switches Anthy on and off. So each try switches it and types "a": Anthy
  # shows あ as the text being composed, which the program journals as an
  # edit, and Escape takes it away again; a plain "a" means the keys went past
  # it, and is rubbed out before the next try.
  local journal=$folder/VUV_TEMP.TXT.unsaved tries=0 size=0
  journal_size() { stat -c %s "$journal" 2>/dev/null || echo 0; }
  # One more edit journaled since the size was last taken.
  grown() { [ "$(journal_size)" -gt "$size" ]; }
  composing() { grep -qaF 'あ' "$journal" 2>/dev/null; }
  until composing; do
    tries=$((tries + 1))
    [ $tries -le 5 ] || fail "the input method never took the keys"
    if [ $tries -gt 1 ]; then
      echo "try $tries: the keys went past the input method" >>"$log"
      xdotool key BackSpace
      wait_for grown || fail "the program took no edit from BackSpace"
      size=$(journal_size)
    fi
    xdotool key --clearmodifiers ctrl+j
    xdotool type --delay 30 a
    wait_for grown || fail "the program took no edit from the a typed"
    size=$(journal_size)
  done
  pass "the input method composes what is typed (try $tries)"
  xdotool key Escape
  xdotool type --delay 30 nihongo
  xdotool key space
  xdotool key Return
  # The input method commits in the background: the close waits until the
  # program has taken the last character in (its journal holds it).
  committed() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended while typing with the input method"
    grep -qaF '語' "$journal" 2>/dev/null
  }
  wait_for committed || fail "the input method's text did not reach the program"
  screenshot ""
  xdotool key --clearmodifiers alt+F4
  expect_exit "closed after typing with the input method"
  ibus exit >/dev/null 2>&1 || true
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 '日本語end')" \
    "nihongo, Space and Return typed 日本語"
}

# A screen reader follows the caret: over the accessibility bus the program
# tells each caret move and selection in UTF-16 offsets (after "a" 1, after
# the emoji, two UTF-16 units, 3; as bytes it would be 5). Run inside a
# D-Bus session of its own (dbus-run-session).
screen_reader() {
  export PATH=/usr/bin:/bin:$PATH  # the system's Python, which has its bindings
  # As when a screen reader runs: Qt reports to the accessibility bus.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
  local bus_launcher=$!
  local address=
  bus_up() {
    address=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.a11y.Bus.GetAddress 2>/dev/null | sed -nE "s/^\('(.+)',\)$/\1/p")
    [ -n "$address" ]
  }
  wait_for bus_up || fail "no accessibility bus"
  local events=$folder.events
  scratch+=("$events")
  "$(dirname "${BASH_SOURCE[0]}")/atspi-events.py" "$address" $((deadline_seconds / 2)) \
    >"$events" 2>>"$log" &
  local listener=$!
  listening() { grep -qs "^listening$" "$events"; }
  wait_for listening || fail "the listener did not start"

  printf '\xef\xbb\xbfa\xf0\x9f\x98\x80b\r\ncd' >"$folder/VUV_TEMP.TXT"
  start_program
  focus_window
  # The events told since line $mark of the listener's output.
  local mark=0
  since_mark() { tail -n +$((mark + 1)) "$events"; }
  told_since_mark() { since_mark | grep -qx "$1"; }
  next_mark() { mark=$(wc -l <"$events"); }
  # Qt tells the bus only the events a listener asked the registry for, and
  # it asks in the background once the window is up: a key pressed before
  # its answer is in moves the caret untold. So End and Home in turn, each
  # given a moment to be told, until the caret's moves are told at all.
  local end=$((SECONDS + deadline_seconds)) key=End tries
  until grep -qs '^TextCaretMoved' "$events"; do
    [ $SECONDS -lt $end ] || fail "no caret move was ever told: $(tr '\n' ',' <"$events")"
    xdotool key "$key"
    if [ "$key" = End ]; then key=Home; else key=End; fi
    for tries in $(seq 20); do
      grep -qs '^TextCaretMoved' "$events" && break
      sleep 0.05
    done
  done
  # From wherever that left it (the start or the end of the first line) to
  # the very end and back to the start, so that the moves below start at 0.
  next_mark
  xdotool key ctrl+End
  moved_since_mark() { since_mark | grep -q '^TextCaretMoved'; }
  wait_for moved_since_mark || fail "Ctrl+End was not told: $(tr '\n' ',' <"$events")"
  next_mark
  xdotool key ctrl+Home
  at_start() { told_since_mark 'TextCaretMoved 0'; }
  wait_for at_start || fail "Ctrl+Home was not told as 0: $(tr '\n' ',' <"$events")"
  next_mark
  xdotool key Right
  xdotool key Right
  xdotool key shift+Right
  told() { since_mark | grep -qs "^TextSelectionChanged"; }
  wait_for told || fail "no selection was told: $(since_mark | tr '\n' ',')"
  told_since_mark 'TextCaretMoved 1' || fail "no caret at 1: $(since_mark | tr '\n' ',')"
  told_since_mark 'TextCaretMoved 3' || fail "no caret at 3: $(since_mark | tr '\n' ',')"
  pass "the caret's moves were told in UTF-16 offsets"

  # What is typed, deleted and pasted is told with its text and UTF-16
  # offset: X over the selected b, Y, BackSpace, then Delete at the start
  # and a paste of two lines there (its break made CR LF).
  expect_told() {  # what, then the lines told in this order since the mark
    local what=$1 line
    shift
    in_order() {
      local rest
      rest=$(since_mark | grep '^TextChanged')
      for line in "$@"; do
        rest=$(printf '%s\n' "$rest" | sed -n "\|^$line\$|,\$p")
        [ -n "$rest" ] || return 1
        rest=$(printf '%s\n' "$rest" | tail -n +2)
      done
    }
    wait_for in_order "$@" || fail "$what was not told as [$*]: $(since_mark | tr '\n' ',')"
    pass "$what was told: $*"
    next_mark
  }
  next_mark
  xdotool type X
  expect_told "X over a selection" 'TextChanged delete 3 1 "b"' 'TextChanged insert 3 1 "X"'
  xdotool type Y
  expect_told "Y typed" 'TextChanged insert 4 1 "Y"'
  xdotool key BackSpace
  expect_told "BackSpace" 'TextChanged delete 4 1 "Y"'
  xdotool key ctrl+Home Delete
  expect_told "Delete" 'TextChanged delete 0 1 "a"'
  paste_text $'p\nq'
  expect_told "a paste" 'TextChanged insert 0 4 "p\\r\\nq"'

  # The tree a screen reader walks: a frame named by the title, its one
  # editable text the editor (named so too) holding the text; the hidden
  # line buffer is not in it.
  local tree=$folder.tree
  scratch+=("$tree")
  "$(dirname "${BASH_SOURCE[0]}")/atspi-tree.py" dide $((deadline_seconds / 2)) \
    >"$tree" 2>>"$log" || fail "the tree could not be read"
  sed 's/^/  tree: /' "$tree"
  grep -qx "  frame \"$caption\"" "$tree" || fail "the window is no frame named $caption"
  [ "$(grep -c '^ *text ' "$tree")" = 1 ] || fail "not exactly one text in the tree"
  grep -qx " *text \"$caption\" \"p\\\\r\\\\nq😀X\\\\r\\\\ncd\"" "$tree" ||
    fail "the editor is not the one text, named $caption"
  pass "the tree holds the frame and the editor only"

  xdotool key --clearmodifiers ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z alt+F4
  expect_exit "closed"
  kill "$listener" "$bus_launcher" 2>/dev/null || true
}

# A text dragged in from another program and dropped: the caret then stands
# after it and blinks, and no drop marker is left. Read from the screen: the
# window's pictures after the drop, taken over more than one blink, are two
# (caret on, caret off) and the very two that a click at the same place
# gives. The drag comes from tests/e2e/DragSource.cpp, which takes no focus.
drop() {
  local source=$1
  printf '\xef\xbb\xbfabc' >"$folder/VUV_TEMP.TXT"
  start_program
  focus_window
  "$source" 700 100 XYZ >"$folder.drag" 2>>"$log" &
  local source_pid=$!
  scratch+=("$folder.drag")
  source_up() { xdotool search --onlyvisible --name '^drag-source$' >/dev/null 2>&1; }
  wait_for source_up || fail "the drag source did not appear"
  # Right of the text and below it: a drop there lands at its end.
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  local line_x=$((X + 200)) line_y=$((Y + 40))
  xdotool mousemove 740 130 mousedown 1
  sleep 0.2
  xdotool mousemove 600 130
  sleep 0.2
  xdotool mousemove $((line_x + 10)) $line_y
  sleep 0.2
  xdotool mousemove $line_x $line_y
  sleep 0.3
  xdotool mouseup 1
  wait "$source_pid" || true
  [ "$(cat "$folder.drag")" = copy ] || fail "the drop was not taken: $(cat "$folder.drag")"
  # Pictures of the window over 1.8 s; the caret blinks every half second.
  pictures() {
    local i
    for i in $(seq 12); do
      import -window "$window" rgb:- | md5sum | cut -d' ' -f1
      sleep 0.15
    done | sort -u
  }
  local after_drop after_click
  after_drop=$(pictures)
  screenshot "-dropped"
  xdotool mousemove $line_x $line_y click 1
  sleep 0.3
  after_click=$(pictures)
  [ "$(wc -l <<<"$after_drop")" -eq 2 ] ||
    fail "after the drop the window is not in two pictures (a blinking caret): $(wc -l <<<"$after_drop")"
  [ "$after_drop" = "$after_click" ] ||
    fail "after the drop the window is not as a click there leaves it (a marker left, or no caret)"
  pass "after the drop the caret blinks and no marker is left"
  # The caret stands after the dropped text.
  type_text "!"
  xdotool key --clearmodifiers alt+F4
  expect_exit "closed after the drop"
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 'abcXYZ!')" \
    "the dropped text is in, the caret after it"
}

# What other programs get from a copy: LF breaks, through the clipboard
# (Ctrl+C) and the primary selection alike; what comes back in is CR LF.
copy() {
  printf '\xef\xbb\xbfa\r\n日\r\n' >"$folder/VUV_TEMP.TXT"
  start_program
  focus_window
  xdotool key --clearmodifiers ctrl+a ctrl+c
  local want
  want=$(hex_of_utf8 $'a\n日\n')
  copied() { [ "$(xclip -selection "$1" -o 2>/dev/null | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" = "$want" ]; }
  wait_for copied clipboard ||
    fail "the clipboard holds [$(xclip -selection clipboard -o 2>&1 | od -An -tx1)], expected [$want]"
  pass "Ctrl+C gives the clipboard LF breaks"
  wait_for copied primary ||
    fail "the primary selection holds [$(xclip -selection primary -o 2>&1 | od -An -tx1)], expected [$want]"
  pass "the selection gives the primary selection LF breaks"
  xdotool key --clearmodifiers ctrl+End
  paste_text $'x\ny'
  xdotool key --clearmodifiers alt+F4
  expect_exit "closed after the copy"
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 $'a\r\n日\r\nx\r\ny')" \
    "a paste with LF comes in with CR LF"
}

no_window_manager() {
  printf 'A' >"$folder/VUV_TEMP.TXT"
  start_program
  [ "$(frame_of)" = "0 0 0 0" ] || fail "a frame without a window manager"
  expect_outer "50 50 320 240" "without a window manager the client area is the outer rectangle"
  type_text "ab"
  paste_text "日本"
  wait_taken_in "ab日本A"
  screenshot ""
  kill -HUP "$pid"
  expect_exit "ended with SIGHUP"
  expect_file "$folder/VUV_TEMP.TXT" "$(hex_of_ansi 'ab日本A')" "SIGHUP saved the edit"
  expect_file "$folder/dide.dat" "$(placement_hex "50 50 320 240")" "SIGHUP saved the bounds"
}

# The typed text survives what other programs do. Two windows from one folder,
# one on top of the other: the first typed into and closed, then the second,
# untouched, leaves the first one's text alone; both typed into, the first
# one's text is kept as VUV_TEMP.TXT.bak. Then (as root, who can mount) the
# folder mounted read-only while the window is open: the close stops behind
# the error box, the window stays with its text, and a second close ends it.
keep_text() {
  local second_typed
  for second_typed in no yes; do
    rm -f "$folder/VUV_TEMP.TXT.bak"
    printf '\xef\xbb\xbfold' >"$folder/VUV_TEMP.TXT"
    start_program
    local first_pid=$pid first_window=$window
    (cd "$folder" && exec ./dide >>"$log" 2>&1) &
    local second_pid=$!
    other_window() {
      window=$(xdotool search --all --onlyvisible --pid "$second_pid" --name "^${caption}\$" 2>/dev/null | head -n1)
      [ -n "$window" ]
    }
    wait_for other_window || fail "no second window"
    local second_window=$window
    [ "$second_typed" = yes ] && type_text "2"
    window=$first_window
    type_text "1"
    wmctrl -i -c "$window"
    expect_exit "the first window closed"
    expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 '1old')" "the first window's text saved"
    pid=$second_pid
    window=$second_window
    wmctrl -i -c "$window"
    expect_exit "the second window closed (typed into: $second_typed)"
    if [ "$second_typed" = yes ]; then
      expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 '2old')" "the second window's text saved"
      expect_file "$folder/VUV_TEMP.TXT.bak" "ef bb bf $(hex_of_utf8 '1old')" \
        "the first window's text kept as the backup"
    else
      expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 '1old')" \
        "the untouched second window wrote nothing"
      [ ! -e "$folder/VUV_TEMP.TXT.bak" ] || fail "a backup file appeared"
    fi
  done

  if [ "$(id -u)" -ne 0 ]; then
    pass "read-only mount skipped: mounting needs root"
    return
  fi
  rm -f "$folder/VUV_TEMP.TXT.bak"
  printf '\xef\xbb\xbfold' >"$folder/VUV_TEMP.TXT"
  start_program
  type_text "new "
  mount --bind "$folder" "$folder" || fail "cannot bind the folder"
  mounted=$folder
  mount -o remount,bind,ro "$folder" || fail "cannot make the folder read-only"
  xdotool key --clearmodifiers alt+F4
  local box=
  find_box() {
    box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Dide - ヌポラテ$' 2>/dev/null | head -n1)
    [ -n "$box" ]
  }
  wait_for find_box || fail "no error box"
  kill -0 "$pid" 2>/dev/null || fail "the program ended instead of showing the error box"
  screenshot "-error-box"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  box_gone() { ! xwininfo -id "$box" >/dev/null 2>&1 || ! xwininfo -id "$box" | grep -q 'IsViewable'; }
  wait_for box_gone || fail "the error box did not close"
  kill -0 "$pid" 2>/dev/null || fail "the program ended after the error box"
  pass "the close stopped behind the error box; the window is still open"
  wmctrl -i -c "$window"
  expect_exit "the second close ended the program"
  umount "$folder"
  mounted=
  expect_file "$folder/VUV_TEMP.TXT" "ef bb bf $(hex_of_utf8 'old')" "the read-only folder kept its file"
  [ ! -e "$folder/VUV_TEMP.TXT.bak" ] || fail "a backup file appeared"
}

case "$scenario" in
  edit-close-reopen) edit_close_reopen ;;
  states) states ;;
  placement) placement ;;
  session-end) session_end ;;
  install) install ;;
  dense-display) dense_display ;;
  no-window-manager) no_window_manager ;;
  keyboard-signals) keyboard_signals ;;
  display-lost) display_lost "" ;;
  display-lost-first-run) display_lost first-run ;;
  input-method) input_method ;;
  keep-text) keep_text ;;
  screen-reader) screen_reader ;;
  drop) drop "$4" ;;
  copy) copy ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
echo "PASS [$scenario]"
