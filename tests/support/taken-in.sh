# Sourced by the scripts that drive the real program on an X display.
#
# taken_in WINDOW TEXT: waits (up to 60 s) until the program has taken in
# every key and paste sent to it so far. The program answers the copy of its
# whole text (Ctrl+A, Ctrl+C, after them in the server's order) only once it
# has read them; a signal sent before that could overtake keys still unread.
# TEXT is the whole text with LF breaks. Fails, printing what the program
# holds, when it never holds TEXT.
taken_in() {
  local window=$1 want
  want=$(printf '%s' "$2")  # as $(...) gives the copy: without its last breaks
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    xdotool windowactivate --sync "$window"
  else
    xdotool windowfocus --sync "$window"
  fi
  xdotool key --clearmodifiers ctrl+a ctrl+c
  local end=$((SECONDS + 60)) held
  until held=$(xclip -selection clipboard -o 2>/dev/null) && [ "$held" = "$want" ]; do
    if [ $SECONDS -ge $end ]; then
      echo "the program did not take in [$want]; it holds [$held]"
      return 1
    fi
    sleep 0.05
  done
}
