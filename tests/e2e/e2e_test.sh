#!/usr/bin/env bash
# Runs course-harvest end to end as a person uses it: on a private X server (Xvfb) against the
# demo course site, with real key presses and mouse clicks (xdotool), reading every copy back from
# the X clipboard (xclip). Each scenario starts its own X server, site and program, so that one
# failure does not hide the others; close-stress and destroyed-window start the program again and
# again on that X server.
#
# Usage: e2e_test.sh SCENARIO PROGRAM COURSE_SITE CLOSE_HELPER DESCRIBE_HELPER
#   SCENARIO         layout | copy-without-selection | harvest-and-copy | download |
#                    close-stress | destroyed-window
#   PROGRAM          the course-harvest binary
#   COURSE_SITE      the demo-course-site binary, which lists the lessons it serves
#   CLOSE_HELPER     send_close_request, which stands in for the window manager's close button
#   DESCRIBE_HELPER  describe_window, which tells where the controls lie and what the menu holds
#
# Every wait polls for the awaited state and gives up after a hang guard; every process started
# here is stopped on exit, whether the test passes or fails.
set -euo pipefail

if [[ $# -ne 5 ]]; then
  echo "usage: $0 SCENARIO PROGRAM COURSE_SITE CLOSE_HELPER DESCRIBE_HELPER" >&2
  exit 2
fi
readonly scenario=$1 program_binary=$2 site_binary=$3 close_helper=$4 describe_helper=$5

readonly hang_guard_s=20        # for one awaited state (the program may run under ASan)
readonly harvest_guard_s=60     # for a whole harvest of the course
readonly close_guard_s=10       # from the close request to the end of the process
readonly poll_interval_s=0.1

# The large course: its harvest runs for minutes, so a close lands in the middle of it, and the
# rest of it is long enough that walking it after a close would outlast the close guard.
readonly large_course_lessons=200000
readonly stress_closes=100

# The screen, and the window's outer size: the window is centred on the screen by that size.
readonly screen_width=1280 screen_height=800
readonly outer_width=496 outer_height=260
readonly client_width=480 client_height=224

readonly notice_caption='使用说明'
readonly window_title='课程视频地址提取'
readonly error_caption='错误'
readonly folder_dialog_caption='选择下载文件夹'
readonly download_caption='下载'
readonly download_guard_s=120   # for the whole course's videos

# Read from the site and from the program's own description once they run.
lesson_titles=() lesson_addresses=()
url_box_x='' url_box_y='' button_x='' button_y=''
list_x='' first_row_y='' list_middle_y=''
copy_selected_name='' copy_all_names='' copy_selected_address='' copy_all_addresses=''
download_all=''

work=$(mktemp -d "${TMPDIR:-/tmp}/course-harvest-e2e.XXXXXX")
mkdir -m 700 "$work/runtime"
# The program's own home: nothing of the user's settings is read or written, and the folder
# dialog starts in this home's Videos folder, where the downloads go.
readonly home="$work/home" videos_folder="$work/home/Videos"
mkdir -p "$videos_folder"
x_server_pid='' site_pid='' large_site_pid='' program_pid=''
clipboard_holder_pids=()
main_window='' marker_count=0 close_ms=0

# ---------------------------------------------------------------------------------------------
# Reporting and clean-up

log() { printf 'e2e: %s\n' "$*"; }

show_state() {
  local file
  for file in "$work"/x-server.log "$work"/site.out "$work"/program.out; do
    [[ -s $file ]] || continue
    echo "---- ${file##*/}"
    cat "$file"
  done
  if [[ -n $(find "$home" -mindepth 1 -not -path "$home/.config*" -print -quit) ]]; then
    echo "---- the program's home (downloads go to Videos/)"
    find "$home" -mindepth 1 -printf '%P\t%s bytes\n' | sort
  fi
  if [[ -n ${DISPLAY:-} ]]; then
    echo "---- visible windows"
    local window
    for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      echo "$window $(xdotool getwindowname "$window" 2>/dev/null)"
    done
  fi
}

fail() {
  printf 'e2e: FAIL: %s\n' "$*" >&2
  show_state >&2
  exit 1
}

# stop_process PID: asks a process of ours to end, then forces it after a grace period.
stop_process() {
  local pid=$1 tries=50
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && ((tries-- > 0)); do sleep "$poll_interval_s"; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

clean_up() {
  local pid
  stop_process "$program_pid"
  for pid in "${clipboard_holder_pids[@]}"; do stop_process "$pid"; done
  stop_process "$site_pid"
  stop_process "$large_site_pid"
  stop_process "$x_server_pid"
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------------
# Waiting

# poll GUARD_S COMMAND...: polls COMMAND until it succeeds; false once the guard has passed.
poll() {
  local guard_s=$1
  shift
  local deadline=$((SECONDS + guard_s + 1))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep "$poll_interval_s"
  done
}

# wait_for DESCRIPTION GUARD_S COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local description=$1 guard_s=$2
  shift 2
  poll "$guard_s" "$@" || fail "gave up after ${guard_s} s waiting for $description"
}

require_running() {
  local pid=$1 name=$2
  kill -0 "$pid" 2>/dev/null || fail "$name has ended unexpectedly"
}

# ---------------------------------------------------------------------------------------------
# The X server, the course site and the program

x_server_ready() {
  require_running "$x_server_pid" "the X server"
  grep -qx '[0-9]\+' "$work/display" 2>/dev/null
}

# Xvfb picks a free display number itself and writes it to fd 3 once it accepts clients. It must
# not reset when its last client leaves: a program started during the reset cannot connect, and
# the scenarios that start the program again and again leave the server without clients between
# two programs.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
    3>"$work/display" >"$work/x-server.log" 2>&1 &
  x_server_pid=$!
  wait_for "the X server" "$hang_guard_s" x_server_ready
  DISPLAY=":$(<"$work/display")"
  export DISPLAY
  log "X server on $DISPLAY"
}

site_ready() {
  require_running "$site_pid" "the course site"
  grep -q '^demo course site: http://' "$work/site.out" 2>/dev/null
}

# Port 0: the site listens on a free loopback port and prints its course address, then one line
# per lesson: "lesson", number, title and video address, tab-separated.
start_course_site() {
  "$site_binary" --port 0 --list >"$work/site.out" 2>&1 &
  site_pid=$!
  wait_for "the course site" "$hang_guard_s" site_ready
  course_address=$(sed -n 's/^demo course site: //p' "$work/site.out")
  local tag number title address
  while IFS=$'\t' read -r tag number title address; do
    [[ $tag == lesson ]] || continue
    lesson_titles+=("$title")
    lesson_addresses+=("$address")
  done <"$work/site.out"
  ((${#lesson_titles[@]} > 0)) || fail "the course site listed no lessons"
  log "course site at $course_address with ${#lesson_titles[@]} lessons"
}

large_site_ready() {
  require_running "$large_site_pid" "the large course site"
  grep -q '^demo course site: http://' "$work/large-site.out" 2>/dev/null
}

# A second site, serving the large course without listing it.
start_large_course_site() {
  "$site_binary" --port 0 --lessons "$large_course_lessons" >"$work/large-site.out" 2>&1 &
  large_site_pid=$!
  wait_for "the large course site" "$hang_guard_s" large_site_ready
  large_course_address=$(sed -n 's/^demo course site: //p' "$work/large-site.out")
  large_course_port=${large_course_address#http://127.0.0.1:}
  large_course_port=${large_course_port%%/*}
  large_course_page_bytes=$(curl -sf -o /dev/null -w '%{size_download}' "$large_course_address") ||
    fail "the large course page could not be fetched"
  log "large course site at $large_course_address with $large_course_lessons lessons"
}

# menu_position TEXT: the position of the copy menu's item with that text, from the description.
menu_position() {
  awk -F'\t' -v text="$1" '$1 == "menu" && $3 == text { print $2 }' "$work/window.facts" | grep .
}

# point_field NAME FIELD: the X (1) or Y (2) of a point to click, from the description.
point_field() {
  awk -F'\t' -v name="$1" -v field="$2" '$1 == "point" && $2 == name { print $(field + 2) }' \
    "$work/window.facts" | grep .
}

# The program describes its own controls and menu on this display, with the fonts it will use.
read_window_facts() {
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$describe_helper" >"$work/window.facts" 2>"$work/describe.err" ||
    fail "describe_window failed: $(cat "$work/describe.err")"
  url_box_x=$(point_field url-box 1) url_box_y=$(point_field url-box 2)
  button_x=$(point_field button 1) button_y=$(point_field button 2)
  list_x=$(point_field first-row 1) first_row_y=$(point_field first-row 2)
  list_middle_y=$(point_field list-middle 2)
  copy_selected_name=$(menu_position 复制选中课程名称)
  copy_all_names=$(menu_position 复制全部课程名称)
  copy_selected_address=$(menu_position 复制选中课程地址)
  copy_all_addresses=$(menu_position 复制全部课程地址)
  download_all=$(menu_position 下载全部课程…)
  [[ -n $list_middle_y && -n $copy_all_addresses ]] || fail "incomplete window description"
}

# Leak checking stays off for the program alone: system libraries under Qt (D-Bus, fontconfig)
# leave allocations behind at exit that LeakSanitizer would count against its exit code.
start_program() {
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$program_binary" >"$work/program.out" 2>&1 &
  program_pid=$!
}

# ---------------------------------------------------------------------------------------------
# Windows, mouse and keyboard

# visible_window NAME: prints the id of the visible window with exactly that title.
visible_window() {
  require_running "$program_pid" "course-harvest"
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .
}

no_visible_window() {
  ! visible_window "$1" >/dev/null
}

# other_window: prints a visible window of the program besides its main window: the copy menu
# or a message box.
other_window() {
  require_running "$program_pid" "course-harvest"
  xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$main_window" |
    head -n 1 | grep .
}

no_other_window() {
  ! other_window >/dev/null
}

window_closed() {
  ! xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -qx "$1"
}

xdo() {
  timeout "$hang_guard_s" xdotool "$@" || fail "xdotool $* did not succeed"
}

click_at() {
  local x=$1 y=$2 button=$3
  xdo mousemove --window "$main_window" "$x" "$y" click "$button"
}

# press KEY...: keys for the main window, whose keyboard focus a window manager would give it.
press() {
  xdo windowfocus --sync "$main_window"
  xdo key --delay 30 "$@"
}

# dismiss_box CAPTION: closes the message box so captioned with the Return key.
dismiss_box() {
  local caption=$1 box
  box=$(visible_window "$caption") || fail "no message box \"$caption\" to dismiss"
  xdo windowfocus --sync "$box"
  xdo key Return
  wait_for "the message box \"$caption\" to close" "$hang_guard_s" no_visible_window "$caption"
}

# choose_from_menu MENU POSITION: walks down the open copy menu to the item and takes it.
choose_from_menu() {
  local menu=$1 position=$2 downs=() i
  for ((i = 0; i < position; ++i)); do downs+=(Down); done
  xdo key --delay 30 "${downs[@]}" Return
  wait_for "the copy menu to close" "$hang_guard_s" window_closed "$menu"
}

# copy_by_right_click X Y POSITION: right-clicks the list there and chooses the menu item.
copy_by_right_click() {
  local x=$1 y=$2 position=$3 menu
  wait_for "no popup or message box to be open" "$hang_guard_s" no_other_window
  click_at "$x" "$y" 3
  menu=$(wait_for "the copy menu after a right click" "$hang_guard_s" other_window)
  choose_from_menu "$menu" "$position"
}

# copy_by_menu_key POSITION: opens the copy menu from the keyboard, for the selected row.
copy_by_menu_key() {
  local position=$1 menu
  wait_for "no popup or message box to be open" "$hang_guard_s" no_other_window
  press Menu
  menu=$(wait_for "the copy menu after the Menu key" "$hang_guard_s" other_window)
  choose_from_menu "$menu" "$position"
}

# ---------------------------------------------------------------------------------------------
# The clipboard

read_clipboard() {
  timeout "$hang_guard_s" xclip -selection clipboard -target UTF8_STRING -out >"$1" 2>/dev/null
}

clipboard_is() {
  read_clipboard "$work/clipboard" && cmp -s "$work/clipboard" "$1"
}

clipboard_is_not() {
  read_clipboard "$work/clipboard" && ! cmp -s "$work/clipboard" "$1"
}

# put_marker: a fresh text of our own on the clipboard, so that the next copy is seen for sure.
# xclip keeps serving it in the foreground until another client takes the clipboard.
put_marker() {
  marker_count=$((marker_count + 1))
  printf 'e2e marker %d' "$marker_count" >"$work/marker"
  xclip -selection clipboard -target UTF8_STRING -quiet -in "$work/marker" \
    >>"$work/clipboard-holder.log" 2>&1 &
  clipboard_holder_pids+=($!)
  wait_for "the marker on the clipboard" "$hang_guard_s" clipboard_is "$work/marker"
}

# expect_clipboard EXPECTED_FILE WHAT: the copy that was just made put exactly that there.
expect_clipboard() {
  local expected=$1 what=$2
  wait_for "$what on the clipboard" "$hang_guard_s" clipboard_is_not "$work/marker"
  cmp -s "$work/clipboard" "$expected" ||
    fail "$what: clipboard differs; expected:
$(od -c "$expected" | head -n 8)
got:
$(od -c "$work/clipboard" | head -n 8)"
  log "ok: $what"
}

# ---------------------------------------------------------------------------------------------
# Expected texts

# write_lines FILE LINE...: each line followed by CR LF, as the copy-all commands give them.
write_lines() {
  local file=$1
  shift
  if (($# > 0)); then printf '%s\r\n' "$@" >"$file"; else : >"$file"; fi
}

write_expected_texts() {
  write_lines "$work/names-once" "${lesson_titles[@]}"
  write_lines "$work/names-twice" "${lesson_titles[@]}" "${lesson_titles[@]}"
  write_lines "$work/addresses-once" "${lesson_addresses[@]}"
  write_lines "$work/addresses-twice" "${lesson_addresses[@]}" "${lesson_addresses[@]}"
  write_lines "$work/empty"
  printf '%s' "$course_address" >"$work/course-address"
  printf '%s' "${lesson_titles[0]}" >"$work/first-title"
  printf '%s' "${lesson_addresses[0]}" >"$work/first-address"
  printf '%s' "${lesson_addresses[4]}" >"$work/fifth-address"
}

# ---------------------------------------------------------------------------------------------
# The session, step by step

dismiss_notice() {
  wait_for "the notice box" "$hang_guard_s" visible_window "$notice_caption" >/dev/null
  ! visible_window "$window_title" >/dev/null || fail "the main window is shown before the notice"
  dismiss_box "$notice_caption"
  main_window=$(wait_for "the main window" "$hang_guard_s" visible_window "$window_title")
  log "ok: notice dismissed, main window $main_window shown"
}

# geometry_field NAME: the field of the main window's geometry (X, Y, WIDTH, HEIGHT).
geometry_field() {
  xdotool getwindowgeometry --shell "$main_window" | sed -n "s/^$1=//p"
}

# Without a window manager there is no frame: the client area sits where the frame would.
check_window_placement() {
  local x y width height
  x=$(geometry_field X) y=$(geometry_field Y)
  width=$(geometry_field WIDTH) height=$(geometry_field HEIGHT)
  local want_x=$(((screen_width - outer_width) / 2)) want_y=$(((screen_height - outer_height) / 2))
  [[ $width == "$client_width" && $height == "$client_height" ]] ||
    fail "main window is ${width}x${height}, expected ${client_width}x${client_height}"
  [[ $x == "$want_x" && $y == "$want_y" ]] ||
    fail "main window at $x,$y, expected centred at $want_x,$want_y"
  log "ok: main window ${width}x${height} centred at $x,$y"
}

# copy_with HOW POSITION: chooses the copy menu's item, the menu opened by a right click in the
# middle of the list (which selects the row there, if any) or by the Menu key.
copy_with() {
  case $1 in
    right-click) copy_by_right_click "$list_x" "$list_middle_y" "$2" ;;
    menu-key) copy_by_menu_key "$2" ;;
    *) fail "unknown way to open the copy menu: $1" ;;
  esac
}

# check_copy_selected_without_selection HOW WHEN: with no row selected both copy-selected
# commands report run-time error 4, the clipboard keeps the marker put there before, and the
# program carries on.
check_copy_selected_without_selection() {
  local how=$1 when=$2 position what
  for position in "$copy_selected_name" "$copy_selected_address"; do
    what="copy-selected (menu item $position) with no row selected $when"
    copy_with "$how" "$position"
    wait_for "the error box of $what" "$hang_guard_s" visible_window "$error_caption" >/dev/null
    clipboard_is "$work/marker" || fail "$what changed the clipboard"
    dismiss_box "$error_caption"
    clipboard_is "$work/marker" || fail "$what changed the clipboard after the error box"
    log "ok: $what reports an error and leaves the clipboard"
  done
}

# Escape closes the copy menu without a command: the marker on the clipboard must outlive it (the
# next checks see it). A right click has selected the row in the middle; a Ctrl click clears it.
dismiss_menu_and_clear_selection() {
  local menu
  click_at "$list_x" "$list_middle_y" 3
  menu=$(wait_for "the copy menu after a right click" "$hang_guard_s" other_window)
  xdo key Escape
  wait_for "the copy menu to close on Escape" "$hang_guard_s" window_closed "$menu"
  xdo mousemove --window "$main_window" "$list_x" "$list_middle_y" keydown ctrl click 1 keyup ctrl
  log "ok: Escape closed the copy menu"
}

check_copy_all_before_harvest() {
  put_marker
  copy_by_right_click "$list_x" "$list_middle_y" "$copy_all_names"
  expect_clipboard "$work/empty" "all names before any harvest (empty)"
}

enter_course_address() {
  click_at "$url_box_x" "$url_box_y" 1
  press ctrl+a
  xdo type --delay 5 "$course_address"
  put_marker
  press ctrl+a ctrl+c
  expect_clipboard "$work/course-address" "the typed course address in the URL box"
}

# names_so_far_are EXPECTED_FILE: copies all names; true once they are the whole expected list.
# Any copy on the way must be a beginning of it: rows arrive in order, never out of it.
names_so_far_are() {
  local expected=$1 size
  put_marker
  copy_by_right_click "$list_x" "$list_middle_y" "$copy_all_names"
  wait_for "a copy of all names" "$hang_guard_s" clipboard_is_not "$work/marker"
  size=$(stat -c %s "$work/clipboard")
  if ! cmp -s -n "$size" "$work/clipboard" "$expected"; then
    fail "all names during a harvest are not a beginning of the course; got:
$(od -c "$work/clipboard" | head -n 8)"
  fi
  cmp -s "$work/clipboard" "$expected"
}

harvest() {
  local expected=$1
  click_at "$button_x" "$button_y" 1
  wait_for "the harvest's rows" "$harvest_guard_s" names_so_far_are "$expected"
  log "ok: harvest done, all names copied"
}

# check_copy_all NAMES_FILE ADDRESSES_FILE: each use copies the current list once, the names and
# the addresses apart.
check_copy_all() {
  local names_file=$1 addresses_file=$2
  put_marker
  copy_by_right_click "$list_x" "$list_middle_y" "$copy_all_names"
  expect_clipboard "$names_file" "all names, copied once per use"
  put_marker
  copy_by_right_click "$list_x" "$list_middle_y" "$copy_all_addresses"
  expect_clipboard "$addresses_file" "all addresses"
}

# A clicked row is copied alone, without a line break; the keyboard moves the selection on.
check_copy_selected_rows() {
  click_at "$list_x" "$first_row_y" 1
  put_marker
  copy_by_right_click "$list_x" "$first_row_y" "$copy_selected_name"
  expect_clipboard "$work/first-title" "the selected first row's name"
  put_marker
  copy_by_right_click "$list_x" "$first_row_y" "$copy_selected_address"
  expect_clipboard "$work/first-address" "the selected first row's address"
  press Down Down Down Down
  put_marker
  copy_by_menu_key "$copy_selected_address"
  expect_clipboard "$work/fifth-address" "the fifth row's address"
}

# After the second harvest, row 13 is the first lesson again.
check_copy_selected_after_second_harvest() {
  local downs=() i
  for ((i = 0; i < ${#lesson_titles[@]}; ++i)); do downs+=(Down); done
  click_at "$list_x" "$first_row_y" 1
  press "${downs[@]}"
  put_marker
  copy_by_menu_key "$copy_selected_name"
  expect_clipboard "$work/first-title" "row 13's name (the first lesson again)"
  put_marker
  copy_by_menu_key "$copy_selected_address"
  expect_clipboard "$work/first-address" "row 13's address (the first lesson again)"
}

program_ended() {
  ! kill -0 "$program_pid" 2>/dev/null
}

close_program() {
  local status=0
  "$close_helper" "$main_window" || fail "the close request could not be sent"
  wait_for "course-harvest to end after the close request" "$close_guard_s" program_ended
  wait "$program_pid" || status=$?
  program_pid=''
  ((status == 0)) || fail "course-harvest ended with exit code $status"
  log "ok: closed by the window manager's request, exit code 0"
}

# ---------------------------------------------------------------------------------------------
# Downloads

# video_files_complete COUNT: the download folder holds COUNT videos and nothing half done. Where
# the file system keeps no extended attributes, a video's source lies in a hidden ".<video>.source"
# beside it: that one belongs to a finished video.
video_files_complete() {
  local count=$1 entry name videos=0
  while IFS= read -r -d '' entry; do
    name=${entry##*/}
    case $name in
      .*.source) [[ -f $videos_folder/${name:1:-7} ]] || return 1 ;;
      .* | *.part) return 1 ;;
      *.mp4) videos=$((videos + 1)) ;;
    esac
  done < <(find "$videos_folder" -mindepth 1 -maxdepth 1 -print0)
  ((videos == count))
}

# check_videos_play: every downloaded file is an MP4 with a video and an audio stream.
check_videos_play() {
  local file streams
  for file in "$videos_folder"/*.mp4; do
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" | sort | tr '\n' ' ')
    [[ $streams == "audio video " ]] || fail "$(basename "$file") holds '$streams', not audio and video"
  done
  log "ok: ${#lesson_titles[@]} videos, each with video and audio (ffprobe)"
}

# download_all_through_the_dialog: the popup's download item, then the folder typed into Qt's
# own folder dialog, which opens in the user's Videos folder: the download folder itself.
download_all_through_the_dialog() {
  local dialog
  wait_for "no popup or message box to be open" "$hang_guard_s" no_other_window
  click_at "$list_x" "$list_middle_y" 3
  menu=$(wait_for "the popup menu after a right click" "$hang_guard_s" other_window)
  choose_from_menu "$menu" "$download_all"
  dialog=$(wait_for "the folder dialog" "$hang_guard_s" visible_window "$folder_dialog_caption")
  xdo windowfocus --sync "$dialog"
  xdo key --delay 30 ctrl+a
  xdo type --delay 5 "$videos_folder"
  xdo key Return
  wait_for "the folder dialog to close" "$hang_guard_s" no_visible_window "$folder_dialog_caption"
  wait_for "the download window" "$hang_guard_s" visible_window "$download_caption" >/dev/null
  log "ok: download window shown for $videos_folder"
}

# ---------------------------------------------------------------------------------------------
# Closing at any moment

# random_pause MAX_MS: sleeps a random time below MAX_MS milliseconds.
random_pause() {
  local ms=$((RANDOM % $1))
  sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
}

# type_course_address ADDRESS: replaces the URL box's text with ADDRESS, typed key by key.
type_course_address() {
  click_at "$url_box_x" "$url_box_y" 1
  press ctrl+a
  xdo type --delay 1 "$1"
}

# Prints the bytes the program has received so far over its open connections to the large course
# site (ss prints each socket's counters on the line after the socket).
bytes_from_large_site() {
  ss -Htinp state established "( dport = :$large_course_port )" 2>/dev/null |
    awk -v owner="pid=$program_pid," '
      index($0, owner) { mine = 1; next }
      mine && match($0, /bytes_received:[0-9]+/) { total += substr($0, RSTART + 15, RLENGTH - 15) }
      { mine = 0 }
      END { print total + 0 }'
}

# The harvest of the large course has begun: the program is fetching from the site.
fetching_from_large_site() {
  require_running "$program_pid" "course-harvest"
  (($(bytes_from_large_site) > 0))
}

# The harvest is past the course page: lesson pages are arriving one after the other.
fetching_lessons() {
  require_running "$program_pid" "course-harvest"
  (($(bytes_from_large_site) > large_course_page_bytes + 8192))
}

start_large_harvest() {
  type_course_address "$large_course_address"
  click_at "$button_x" "$button_y" 1
}

# bring_to STATE: idle (a random moment after the window appeared), typed (just after the URL
# box was typed into), course-page (while a harvest of the large course fetches and matches its
# course page) or lessons (a random moment into the lessons of that harvest).
bring_to() {
  case $1 in
    idle) random_pause 500 ;;
    typed)
      type_course_address "$course_address"
      random_pause 100
      ;;
    course-page)
      start_large_harvest
      wait_for "the large course page to be fetched" "$hang_guard_s" fetching_from_large_site
      random_pause 300
      ;;
    lessons)
      start_large_harvest
      wait_for "the large course's lessons to be fetched" "$hang_guard_s" fetching_lessons
      random_pause 600
      ;;
    *) fail "unknown state: $1" ;;
  esac
}

# microseconds: the time of day in microseconds.
microseconds() {
  echo "${EPOCHREALTIME/./}"
}

# closed_by_request: sends one close request; true once the program has ended with exit code 0
# within the close guard, false when it is still running then (the close was lost). Sets
# close_ms to the time from the request to the end seen, to within a poll interval.
closed_by_request() {
  local status=0 sent_at
  sent_at=$(microseconds)
  "$close_helper" "$main_window" || fail "the close request could not be sent"
  poll "$close_guard_s" program_ended || return 1
  close_ms=$((($(microseconds) - sent_at) / 1000))
  wait "$program_pid" || status=$?
  program_pid=''
  ((status == 0)) || fail "course-harvest ended with exit code $status"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

# The notice comes first, then the window, centred and of its described size.
scenario_layout() {
  check_window_placement
}

# With no row selected both copy-selected commands report error 4 and copy nothing; copying all
# names before any harvest copies an empty text.
scenario_copy_without_selection() {
  put_marker
  check_copy_selected_without_selection right-click "in the empty list"
  check_copy_all_before_harvest
}

# A typed address, two harvests of the course, and every copy command on their rows.
scenario_harvest_and_copy() {
  enter_course_address
  harvest "$work/names-once"
  put_marker
  dismiss_menu_and_clear_selection
  check_copy_selected_without_selection menu-key "after a harvest"
  check_copy_all "$work/names-once" "$work/addresses-once"
  check_copy_selected_rows
  harvest "$work/names-twice"
  check_copy_all "$work/names-twice" "$work/addresses-twice"
  check_copy_selected_after_second_harvest
}

# The course harvested, every lesson downloaded through the popup and the folder dialog into
# playable files, and the main window closed while the download window is still open.
scenario_download() {
  enter_course_address
  harvest "$work/names-once"
  download_all_through_the_dialog
  wait_for "every lesson's video" "$download_guard_s" video_files_complete "${#lesson_titles[@]}"
  check_videos_play
  visible_window "$download_caption" >/dev/null || fail "the download window closed by itself"
}

# One close request at a random moment, again and again, each to a freshly started program: idle,
# just after typing in the URL box, or during a harvest of a large course, at its course page or
# among its lessons. Every close must end the program. E2E_SEED replays a run's choices.
scenario_close_stress() {
  local states=(idle typed course-page lessons) seed=${E2E_SEED:-$$} state i
  local sent=0 lost=0 slowest_ms=0 figures=''
  local -A sent_in=() lost_in=()
  for state in "${states[@]}"; do sent_in[$state]=0 lost_in[$state]=0; done
  RANDOM=$seed
  start_large_course_site
  log "closing the window $stress_closes times at random moments, seed $seed"
  for ((i = 1; i <= stress_closes; ++i)); do
    state=${states[RANDOM % ${#states[@]}]}
    start_program
    dismiss_notice
    bring_to "$state"
    sent=$((sent + 1)) sent_in[$state]=$((sent_in[$state] + 1))
    if closed_by_request; then
      ((close_ms <= slowest_ms)) || slowest_ms=$close_ms
      log "ok: close $i ($state) ended the program after $close_ms ms, exit code 0"
      continue
    fi
    lost=$((lost + 1)) lost_in[$state]=$((lost_in[$state] + 1))
    log "LOST: close $i ($state) left course-harvest running after ${close_guard_s} s"
    stop_process "$program_pid"
    program_pid=''
  done
  for state in "${states[@]}"; do figures+=" $state ${lost_in[$state]}/${sent_in[$state]}"; done
  log "close-stress: closes sent $sent, lost $lost (lost/sent:$figures);" \
    "slowest end after a close $slowest_ms ms"
  ((lost == 0)) || fail "$lost of $sent close requests were lost"
}

# A main window destroyed from outside (xdotool windowclose) ends the program with exit code 0,
# idle as well as in the middle of a harvest, which is then cancelled and its worker joined.
scenario_destroyed_window() {
  local state status
  start_large_course_site
  for state in idle lessons; do
    start_program
    dismiss_notice
    bring_to "$state"
    xdo windowclose "$main_window"
    wait_for "course-harvest to end once its window was destroyed ($state)" "$close_guard_s" \
      program_ended
    status=0
    wait "$program_pid" || status=$?
    program_pid=''
    ((status == 0)) || fail "course-harvest ended with exit code $status (window destroyed, $state)"
    log "ok: window destroyed ($state), the program ended with exit code 0"
  done
}

# Scenarios that start and end the program themselves; the others run in one session of it.
readonly self_starting_scenarios=' close-stress destroyed-window '

main() {
  local tool
  for tool in Xvfb xdotool xclip timeout awk ss curl ffprobe; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/packages.sh)"
  done
  local run="scenario_${scenario//-/_}"
  declare -F "$run" >/dev/null || fail "unknown scenario: $scenario"
  start_x_server
  start_course_site
  read_window_facts
  write_expected_texts
  if [[ $self_starting_scenarios == *" $scenario "* ]]; then
    "$run"
  else
    start_program
    dismiss_notice
    "$run"
    close_program
  fi
  log "scenario $scenario passed in ${SECONDS} s"
}

main
