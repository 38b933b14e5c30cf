# Shared steps of the end-to-end scripts (scripts/e2e-main-road, scripts/e2e-crash-report): a fresh copy
# of the staged program folder, the local service pointed at it, the program started in a time zone
# where it is ten o'clock, and the driver's hands and eyes for its windows. The caller sets e2e_name
# (the prefix of its messages) and e2e_shots (of its screenshots), then sources this file with the build
# folder as $1.
build=$(cd "${1:?build dir}" && pwd)
stage=$build/stage
driver=$build/tests/shell/qv_xdriver
# The reaper a restarting program runs under (devservice/ProgramReaper.cpp): the processes the program
# starts again become its children, and it writes "start <pid>" and "exit <pid> <code>" to its log.
reap_tool=$build/devservice/qv_reap
artifacts=$build/artifacts
# The display's DPI (scripts/with-display's QV_DPI): the skin windows' sizes and the places in them are
# written at 96 DPI, and the program scales them by it. px <pixels at 96 DPI>: the pixels on this display.
e2e_dpi=${QV_DPI:-96}
px() { echo $((($1 * e2e_dpi + 48) / 96)); }
# A road under a window manager (scripts/with-window-manager) keeps its screenshots apart.
[ -z "${QV_WITH_WINDOW_MANAGER:-}" ] || artifacts=$artifacts/window-manager
program_name=雲杉七星.exe
for needed in "$stage/$program_name" "$build/devservice/devservice" "$driver" "$reap_tool"; do
  [ -x "$needed" ] || { echo "$e2e_name: $needed is not built" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "$e2e_name: no X display" >&2; exit 1; }
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e.XXXXXX")
folder=$work/program
# The user's own data (the secret that seals a saved login, when no desktop keyring answers) stays in
# the run's folder, never in a real home.
mkdir -p "$work/xdg-data"
export XDG_DATA_HOME=$work/xdg-data
pids=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${QV_E2E_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$e2e_name: $*" >&2
  for out in "$work"/*.out; do
    [ -f "$out" ] && { echo "---- $(basename "$out")" >&2; tail -n 40 "$out" >&2; }
  done
  exit 1
}
step() { echo "$e2e_name: $*"; }

# The program folder as a newcomer gets it: what the build stages (the executable and "SYS"), nothing
# that an earlier run left. The executable and the libraries are linked, the settings copied.
copy_stage() {
  mkdir -p "$folder/SYS"
  ln "$stage/$program_name" "$folder/$program_name" 2>/dev/null || cp "$stage/$program_name" "$folder/"
  local entry
  for entry in "$stage"/SYS/*; do
    if [ "$(basename "$entry")" = DLL ]; then
      cp -al "$entry" "$folder/SYS/" 2>/dev/null || cp -r "$entry" "$folder/SYS/"
    else
      cp -r "$entry" "$folder/SYS/"
    fi
  done
}

# The local service pointed at the folder, as scripts/run-program starts it; the single-instance lock
# stays inside the folder, so nothing else on the machine meets this run.
# start_service [devservice options]
start_service() {
  "$build/devservice/devservice" --program-folder "$folder" "$@" >"$work/service.out" 2>&1 &
  service=$!
  pids+=("$service")
  local _
  for _ in $(seq 1 1200); do
    grep -q '^misbehaviour ' "$work/service.out" && break
    sleep 0.1
  done
  grep -q '^misbehaviour ' "$work/service.out" || fail "the local service did not start"
  grep -q '^LockFolder=' "$folder/SYS/SET/SystemSetting.ini" ||
    printf '[Instance]\r\nLockFolder=USER\\LOCK\r\n' >>"$folder/SYS/SET/SystemSetting.ini"
}

# stop_service: the local service started last ends (as when `make run` ends).
stop_service() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
}

# A usage period opens at login except between 13:31 and 14:59 local time; the program runs in a time
# zone where it is ten o'clock now, so the road reports one whatever the hour of the test run.
utc_hour=$((10#$(date -u +%H)))
offset=$(((10 - utc_hour + 36) % 24 - 12))
program_tz="QVT$((-offset))"

# start_program <name> [arguments]: runs the program, its output in <name>.out; sets $program.
start_program() {
  local name=$1
  shift
  TZ=$program_tz "$folder/$program_name" "$@" >"$work/$name.out" 2>&1 &
  program=$!
  pids+=("$program")
}

# wait_window <pid> <what> <seconds> [<window id to pass over>...]: sets $win_id $win_x $win_y $win_w
# $win_h; fails at once when the process has ended.
wait_window() {
  local found
  found=$("$driver" wait "$@") || return 1
  read -r win_id win_x win_y win_w win_h <<<"$found"
}

# shot <name>: the last window found, once painted.
shot() {
  "$driver" painted "$win_x" "$win_y" "$win_w" "$win_h" 60 || fail "the $1 window was never painted"
  "$driver" shot "$win_x" "$win_y" "$win_w" "$win_h" "$artifacts/$e2e_shots-$1.png"
}

# shot_while_shown <name>: as shot, for a window that ends by itself (a closing dialog): one that goes
# before it is seen painted leaves no shot.
shot_while_shown() {
  local painted=0
  "$driver" painted "$win_x" "$win_y" "$win_w" "$win_h" 60 "$win_id" || painted=$?
  case $painted in
    0) "$driver" shot "$win_x" "$win_y" "$win_w" "$win_h" "$artifacts/$e2e_shots-$1.png" ;;
    2) step "the $1 window ended before it was seen painted" ;;
    *) fail "the $1 window was never painted" ;;
  esac
}

# writes_as <name> <x> <y> <w> <h> <other name> <x> <y> <w> <h>: the text in the first area is drawn
# in the colour of the other's (each component within 16) and is no taller (a button among others
# reads as one of them).
writes_as() {
  local ink other shift a b
  ink=$("$driver" ink "$2" "$3" "$4" "$5") || fail "$1 shows no text that can be read"
  other=$("$driver" ink "$7" "$8" "$9" "${10}") || fail "$6 shows no text that can be read"
  for shift in 16 8 0; do
    a=$(((16#${ink% *} >> shift) & 255)) b=$(((16#${other% *} >> shift) & 255))
    [ $((a > b ? a - b : b - a)) -le 16 ] || fail "$1 is drawn in ${ink% *}, $6 in ${other% *}"
  done
  [ "${ink#* }" -le $((${other#* } + 1)) ] || fail "$1 is written larger than $6 (${ink#* } rows, ${other#* })"
}

# The caption's close button of the skin dialogs, at their top right.
close_window() { "$driver" click $((win_x + win_w - 16)) $((win_y + 16)); }

# expect_clean_exit <pid> <name> <seconds>: exit code 0 and no sanitizer finding in its output.
expect_clean_exit() {
  local pid=$1 name=$2 limit=$3 _ code
  for _ in $(seq 1 $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$name did not end within $limit s"
  code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || fail "$name ended with exit code $code"
  if grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$work/$name.out"; then
    fail "$name: sanitizer finding"
  fi
}

# expect_reaped_exit <pid> <name> <seconds> <output> [<code>]: a process of a program run under the
# reaper (its processes are not the script's children, so their exit codes come from its log,
# $work/reaped) ended with exit code <code> (default 0) and no sanitizer finding in <output>.out.
expect_reaped_exit() {
  local pid=$1 name=$2 limit=$3 output=$4 expected=${5:-0} _ code
  for _ in $(seq 1 $((limit * 10))); do
    grep -q "^exit $pid " "$work/reaped" && break
    sleep 0.1
  done
  code=$(sed -n "s/^exit $pid //p" "$work/reaped")
  [ -n "$code" ] || fail "$name did not end within $limit s (reaped: $(tr '\n' ' ' <"$work/reaped"); running: $(pgrep -d, -f "$program_name" || true))"
  [ "$code" -eq "$expected" ] || fail "$name ended with exit code $code, not $expected"
  if grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$work/$output.out"; then
    fail "$name: sanitizer finding"
  fi
}

# restarted_process <reaper pid>: the program's process that the reaper took over after a restart,
# looked for up to ten seconds; prints its pid, or nothing when none came. The reaper takes over
# other processes too: the program's crash handler, and the old process's own children (the web
# engine's), which end soon after it; a process that ends while it is looked at is passed over.
restarted_process() {
  local status pid _
  for _ in $(seq 1 100); do
    for status in /proc/[0-9]*/status; do
      grep -q "^PPid:[[:space:]]*$1\$" "$status" 2>/dev/null || continue
      pid=$(basename "$(dirname "$status")")
      [ "/proc/$pid/exe" -ef "$folder/$program_name" ] || continue
      { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qx -- --crash-handler && continue
      [ -d "/proc/$pid" ] || continue
      echo "$pid"
      return 0
    done
    sleep 0.1
  done
}

# wait_closing <pid> <name> <window to leave>: the closing dialog (the window that follows), shot. It
# may show before the window it follows has gone, and it ends by itself once the shutdown is done, so
# on a busy machine it may come and go between two looks: then the process has ended.
wait_closing() {
  local pid=$1 name=$2 previous=$3
  if wait_window "$pid" any 120 ${previous:+"$previous"}; then
    shot_while_shown "$name-closing"
  else
    local ended=0
    "$driver" wait "$pid" any 0 >/dev/null 2>&1 || ended=$?
    [ "$ended" -eq 3 ] || fail "$name: no closing dialog"
    step "$name: the program ended before its closing dialog was seen"
  fi
  if [ -n "$previous" ]; then "$driver" gone "$previous" 60 || fail "$name: the window before the closing dialog stayed"; fi
}

# remember / recall: keep the geometry of the last window found under a name.
remember() { printf -v "geometry_$1" '%s %s %s %s %s' "$win_id" "$win_x" "$win_y" "$win_w" "$win_h"; }
recall() {
  local name="geometry_$1"
  read -r win_id win_x win_y win_w win_h <<<"${!name}"
}

# click_until_gone <x> <y> <window> <name of the action>: clicks at x,y until the window has gone; a
# click the program did not take (it came while the window was not ready for it) is made again only
# once the window has stayed for 30 s, so a slow program never gets a second click meant for the
# window under it.
click_until_gone() {
  local x=$1 y=$2 window=$3 _
  for _ in 1 2 3; do
    "$driver" click "$x" "$y"
    "$driver" gone "$window" 30 && return 0
  done
  fail "$4"
}

# login_window <pid> <name>: the login window with the broker's important announcement over it; the
# announcement's close button dismisses it. The login window is remembered as login.
login_window() {
  local pid=$1 name=$2 announcement
  wait_window "$pid" "$(px 760)x$(px 320)" 120 || fail "$name: no login window"
  remember login
  wait_window "$pid" "w:$(px 520)" 60 "${geometry_login%% *}" || fail "$name: no announcement"
  announcement=$win_id
  shot "$name-announcement"
  click_until_gone $((win_x + win_w - 16)) $((win_y + 16)) "$announcement" "$name: the announcement stayed"
  recall login
  # The announcement list beside the form shows the local service's announcements: the first row's
  # blue dot (the list's top is 52 + 29, the dot 14 to 20 across and 12 to 18 down in the row).
  "$driver" pixel $((win_x + $(px $((401 + 17))))) $((win_y + $(px $((81 + 15))))) 2F80ED 20 ||
    fail "$name: the login window lists no announcement"
  shot "$name-login"
}

# move_login <pid> <name>: the login window dragged by its caption, then moved by another program (as a
# window manager or xdotool moves it); each time it must stand where it was sent.
move_login() {
  local pid=$1 name=$2 x y
  recall login
  x=$win_x y=$win_y
  "$driver" drag $((x + 200)) $((y + 18)) $((x + 200 + 120)) $((y + 18 + 60))
  wait_moved "$pid" $((x + 120)) $((y + 60)) ||
    fail "$name: the caption drag did not move the login window by 120,60 ($win_x,$win_y from $x,$y)"
  shot "$name-login-dragged"
  x=$win_x y=$win_y
  "$driver" place "$win_id" $((x - 200)) $((y - 100))
  wait_moved "$pid" $((x - 200)) $((y - 100)) || fail "$name: the login window did not follow a move from outside ($win_x,$win_y)"
  remember login
}

# wait_moved <pid> <x> <y>: the login window once it stands at x,y (at most ten seconds).
wait_moved() {
  local _
  for _ in $(seq 1 50); do
    wait_window "$1" 760x320 10 || return 1
    [ "$win_x" -eq "$2" ] && [ "$win_y" -eq "$3" ] && return 0
    sleep 0.2
  done
  return 1
}

# sign_in <pid> <name> [move]: the demo account and its password, typed into their edits, then 登入;
# with "move" the login window is moved first.
sign_in() {
  login_window "$1" "$2"
  [ "${3:-}" = move ] && move_login "$1" "$2"
  recall login
  # Keys go where the display has the keyboard: the login window must have it before typing. What is
  # typed after a click reaches the field that click chose (the program takes input in order).
  "$driver" click $((win_x + $(px 200))) $((win_y + $(px $((36 + 46)))))
  "$driver" keyboard "$win_id" 30 || fail "$2: the login window never had the keyboard"
  "$driver" type A123456789
  "$driver" click $((win_x + $(px 200))) $((win_y + $(px $((36 + 90)))))
  "$driver" type demo1234
  "$driver" click $((win_x + $(px 100))) $((win_y + $(px $((36 + 193)))))
}

# login <pid> <name> [move]: from the login window to the main window, the only window left; sets main.
login() {
  local pid=$1 name=$2
  sign_in "$pid" "$name" "${3:-}"
  wait_window "$pid" min:1000 120 || fail "$name: no main window after the login"
  # The start-up notes over it end by themselves.
  "$driver" count "$pid" 1 120 || fail "$name: the main window stays covered"
  settled_main "$pid" "$name"
  shot "$name-main"
}

# settled_main <pid> <name>: the main window once its place and size have stopped changing (it is
# maximised after it shows, once the program has built it: seconds later on a busy machine), that is
# once five looks half a second apart have found it the same; remembered as main.
settled_main() {
  local before="" now _ same=0
  for _ in $(seq 1 120); do
    wait_window "$1" min:1000 30 || fail "$2: no main window"
    now="$win_id $win_x $win_y $win_w $win_h"
    if [ "$now" = "$before" ]; then
      same=$((same + 1))
      (( same < 4 )) || break
    else
      same=0
    fi
    before=$now
    sleep 0.5
  done
  (( same >= 4 )) || fail "$2: the main window does not settle"
  remember main
}

# switch_to_single_line <pid> <name>: the main menu (its button 60 pixels wide, 104 from the right
# edge) and its layout mode "single line"; the main window is built again in it. The menu and its
# mode list are windows 170 pixels wide, 26 pixels an item.

# update_and_consent <pid>: the first start of a fresh folder: the update dialog brings the changed files
# and ends by itself; the consent is read to its end (the disclosure runs over several screens; the
# agree button is enabled at its end) and agreed to.
# The consent dialog's scroll bar: its column 29 pixels from the right edge, from the top of its up
# arrow to the bottom of its down arrow, and its thumb's colour; the agree button's colour once enabled.
consent_bar_x=29 consent_bar_top=56 consent_bar_bottom=407 consent_thumb=B8C0CC consent_agree=2D6CDF

update_and_consent() {
  local pid=$1 _ agree_x agree_y
  wait_window "$pid" "w:$(px 480)" 120 || fail "no update dialog"
  shot update
  for _ in $(seq 1 1200); do [ -f "$folder/DAT/ReleaseNotes.txt" ] && break; sleep 0.1; done
  [ -f "$folder/DAT/ReleaseNotes.txt" ] || fail "the update brought no files"
  wait_window "$pid" "$(px 640)x$(px 480)" 120 || fail "no consent dialog"
  shot consent
  # Half-way through the disclosure: the thumb's middle at the bar's middle.
  "$driver" scroll-half $((win_x + win_w / 2)) $((win_y + win_h / 2)) $((win_x + win_w - $(px $consent_bar_x))) \
    $((win_y + $(px $consent_bar_top))) $((win_y + $(px $consent_bar_bottom))) "$consent_thumb" 120 ||
    fail "the disclosure did not scroll half-way"
  shot consent-half
  # To its end: the agree button is enabled once the end has shown. Its colour is read 40 pixels left
  # of its middle, clear of its text (at 144 DPI the middle falls on a stroke of 同意).
  agree_x=$((win_x + win_w / 2 - $(px 66))) agree_y=$((win_y + win_h - $(px 32)))
  agree_fill_x=$((agree_x - $(px 40)))
  for _ in 1 2 3; do
    "$driver" wheel $((win_x + win_w / 2)) $((win_y + win_h / 2)) 60
    "$driver" pixel "$agree_fill_x" "$agree_y" "$consent_agree" 30 && break
  done
  "$driver" pixel "$agree_fill_x" "$agree_y" "$consent_agree" 1 || fail "the read disclosure did not enable the agree button"
  shot consent-end
  click_until_gone "$agree_x" "$agree_y" "$win_id" "the consent dialog did not take the agreement"
}
