#!/usr/bin/env bash
# The whole-process start, timed from outside the process on an X display of its own: a bare Qt
# window as the floor, a bare Qt window with the password window's controls, and Velmora on an
# empty book and on generated books, launched in turn (after one warm-up round) ROUNDS times.
# Prints medians: launch to the first window mapped, Enter in the password window to the main
# window mapped, resident memory with the main window up.
#   bench/startup_outside.sh BUILD_FOLDER [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-11}
bin=$build/bin
for p in velmora startup_probe startup_floor startup_fixture; do
  [ -x "$bin/$p" ] || { echo "startup_outside: $bin/$p is missing" >&2; exit 1; }
done
password=$(sed -n 's/^VELMORA_INITIAL_PASSWORD:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
password=${password:-580972}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "startup_outside: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Settings of their own: password window first, today's reminder prompt already seen.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/velmora" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Config]\nStartUp=0\nViewRemind=Y\nRemindDate=%s\n' "$(date +%Y%m%d)" \
  >"$XDG_CONFIG_HOME/velmora/velmora.ini"

# name, contacts, reminders, history files
books=("empty 0 0 0" "500 500 0 0" "5000 5000 0 0" "5000+reminders+history 5000 20000 5000")
for b in "${books[@]}"; do
  read -r name contacts reminders histories <<<"$b"
  dir=$work/$name/Data
  mkdir -p "$dir"
  "$bin/startup_fixture" "$dir" "$contacts" "$reminders" "$histories"
  chmod -R go-rwx "$work/$name"
done

floor() { "$bin/startup_probe" "startup floor" -- "$bin/startup_floor" "${@:2}" >"$1"; }
velmora() {
  "$bin/startup_probe" --password "$password" --main "Velmora 维摩通系统" "Velmora 请输入密码" \
    -- "$bin/velmora" --data "$work/$2/Data" >"$1" 2>/dev/null
}
value() { sed -n "s/^$2=//p" "$1"; }

mkdir -p "$work/results"
for round in $(seq 0 "$rounds"); do
  floor "$work/r"
  [ "$round" -gt 0 ] && value "$work/r" first >>"$work/results/floor.first"
  floor "$work/r" --controls
  [ "$round" -gt 0 ] && value "$work/r" first >>"$work/results/controls.first"
  for b in "${books[@]}"; do
    read -r name _ <<<"$b"
    velmora "$work/r" "$name"
    if [ "$round" -gt 0 ]; then
      for key in first main rss_kb; do value "$work/r" "$key" >>"$work/results/$name.$key"; done
    fi
  done
done

median() { sort -n "$1" | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
r=$work/results
floor_first=$(median "$r/floor.first")
controls_first=$(median "$r/controls.first")
printf 'bare Qt window: first window %.1f ms (median of %d)\n' "$floor_first" "$rounds"
printf 'bare Qt window with the password window'"'"'s controls: first window %.1f ms\n' "$controls_first"
for b in "${books[@]}"; do
  read -r name _ <<<"$b"
  printf 'velmora %-24s password window %6.1f ms, Enter to main window %6.1f ms, VmRSS %5.1f MB\n' \
    "$name:" "$(median "$r/$name.first")" "$(median "$r/$name.main")" \
    "$(awk -v k="$(median "$r/$name.rss_kb")" 'BEGIN {print k/1024}')"
done
empty_main=$(median "$r/empty.main")
printf 'ratio 5000 contacts / empty book (Enter to main window): %s x\n' \
  "$(ratio "$(median "$r/5000.main")" "$empty_main")"
printf 'ratio first window / bare Qt window: %s x (bare window with the same controls / bare Qt window: %s x)\n' \
  "$(ratio "$(median "$r/empty.first")" "$floor_first")" "$(ratio "$controls_first" "$floor_first")"
printf 'memory 5000 contacts - empty book: %.1f MB\n' \
  "$(awk -v a="$(median "$r/5000.rss_kb")" -v b="$(median "$r/empty.rss_kb")" 'BEGIN {print (a-b)/1024}')"
printf 'growth (Enter to main window vs empty): 500 %s x, 5000 %s x, 5000 + 20000 reminders + 5000 history files %s x\n' \
  "$(ratio "$(median "$r/500.main")" "$empty_main")" "$(ratio "$(median "$r/5000.main")" "$empty_main")" \
  "$(ratio "$(median "$r/5000+reminders+history.main")" "$empty_main")"
