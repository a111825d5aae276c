#!/usr/bin/env bash
# The live editor's load on the machine: `zarquel-host editor` on a private
# Xvfb display, its CPU time (every thread, user and system) over wall time
# while the window sits idle for 10 s, and while xdotool drags the Drive knob
# up and down at about 50 pointer moves a second for 10 s. Then the cost of
# one screen update of a knob in process (editor_screen_bench) beside the
# floor, a plain XPutImage of the same rectangle on the same display, and the
# floor of the idle load, a bare sleep and wake-up 25 times a second (the
# editor's redraw timer), and the idle load of an empty AppKit window with a
# timer at that rate (appkit_timer_floor), the floor GNUstep's event loop sets.
# Targets: idle <= 1 % of a core; dragging <= 10 %.
#   ./scripts/bench-editor.sh [BUILD_DIR]   (default build/bench, built by bench.sh)
set -euo pipefail
# The checkout, found through any links to this script.
root=$(dirname "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")")
cd "$root"
./scripts/deps.sh scripts/bench-packages.txt
build=${1:-build/bench}
host=$build/host/zarquel-host
screen=$(find "$build/bench" -type f -name editor_screen_bench -perm -u+x 2>/dev/null | head -n 1)
floor=$(find "$build/bench" -type f -name appkit_timer_floor -perm -u+x 2>/dev/null | head -n 1)
geometry=$(find "$build/bench" -type f -name editor_geometry -perm -u+x 2>/dev/null | head -n 1)
need() { [ -x "$2" ] || { echo "missing $1: run ./scripts/bench.sh" >&2; exit 1; }; }
need zarquel-host "$host"
need editor_screen_bench "$screen"
need appkit_timer_floor "$floor"
need editor_geometry "$geometry"
mkdir -p "$build/results"
# editor_height, drive_x, drive_y: where the drag goes, from the editor's layout.
geometry=$("$geometry")
export ZQ_BENCH_SECONDS=${ZQ_BENCH_SECONDS:-10}

tests/support/xvfb-run.sh bash -c '
  set -euo pipefail
  host=$1 screen=$2 results=$3 floor=$4
  eval "$5"
  log=$(mktemp)
  trap '\''kill "$pid" 2>/dev/null || true; rm -f "$log"'\'' EXIT
  # Starts a program in the background as $pid and waits for its line of
  # readiness in its output.
  start() {
    local ready=$1
    shift
    "$@" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 400); do
      grep -q "$ready" "$log" && return 0
      kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
      sleep 0.05
    done
  }

  # Nanoseconds on a processor, summed over the process'"'"'s threads.
  cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk "{ s += \$1 } END { printf \"%d\", s }"; }
  now_ns() { date +%s%N; }
  percent() { awk -v c="$1" -v w="$2" "BEGIN { printf \"%.2f\", 100 * c / w }"; }
  # The process'"'"'s CPU time over wall time while it is left alone.
  idle_percent() {
    local c0 t0 c1 t1
    c0=$(cpu_ns); t0=$(now_ns)
    sleep "$ZQ_BENCH_SECONDS"
    c1=$(cpu_ns); t1=$(now_ns)
    percent $((c1 - c0)) $((t1 - t0))
  }

  start "Editor open" "$host" editor
  wid=$(xdotool search --sync --onlyvisible --name "^Zarquel$" | head -n 1)
  sleep 1  # past the first draws and the loading of what AppKit loads late
  idle=$(idle_percent)

  # The centre of the Drive knob, below the title bar that GNUstep draws
  # itself when no window manager does: the window is taller than the editor
  # by that bar.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  bar=$((HEIGHT - editor_height))
  x=$drive_x y=$((bar + drive_y))
  moves=$((ZQ_BENCH_SECONDS * 50))
  # One xdotool chain: a triangle of 30 pixels up and down, so that the
  # knob keeps turning and never rests at an end of its range.
  chain=(mousemove --window "$wid" "$x" "$y" mousedown 1 sleep 0.2)
  for i in $(seq 0 $((moves - 1))); do
    p=$((i % 60)); [ "$p" -lt 30 ] || p=$((60 - p))
    chain+=(mousemove --window "$wid" "$x" $((y - p)) sleep 0.02)
  done
  c0=$(cpu_ns); t0=$(now_ns)
  xdotool "${chain[@]}" mouseup 1
  c1=$(cpu_ns); t1=$(now_ns)
  drag=$(percent $((c1 - c0)) $((t1 - t0)))
  rate=$(awk -v m="$moves" -v w=$((t1 - t0)) "BEGIN { printf \"%.0f\", m / (w / 1e9) }")
  kill -INT "$pid"
  wait "$pid" || true

  # The same idle measure of an empty AppKit window and a timer alone.
  start "AppKit floor open" "$floor"
  sleep 1
  appkit=$(idle_percent)
  kill "$pid"
  wait "$pid" || true

  printf "%-34s %8s\n" "editor, idle (% of a core)" "$idle"
  printf "%-34s %8s   (%s moves/s)\n" "editor, dragging a knob (%)" "$drag" "$rate"
  printf "%-34s %8s\n" "floor: AppKit window + timer (%)" "$appkit"
  printf "{\"idle_percent\": %s, \"drag_percent\": %s, \"moves_per_second\": %s, \"appkit_floor_percent\": %s}\n" \
    "$idle" "$drag" "$rate" "$appkit" >"$results/editor-cpu.json"
  "$screen" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/editor_screen_bench.json" --benchmark_out_format=json 2>/dev/null
' _ "$host" "$screen" "$build/results" "$floor" "$geometry"
# The update against the floor, median CPU time of each in the one process.
python3 - "$build/results/editor_screen_bench.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
update, floor = runs["BM_EditorKnobUpdate"]["cpu_time"], runs["BM_XPutImageFloor"]["cpu_time"]
print("%-34s %8.1f us   (XPutImage %.1f us, x %.1f)" % ("editor, one knob update (CPU)", update / 1e3,
                                                        floor / 1e3, update / floor))
wake = runs["BM_WakeUpFloor"]["cpu_time"]
print("%-34s %8.2f     (%.0f us a wake-up)" % ("floor: waking 25 times/s (%)", wake * 25 / 1e7, wake / 1e3))
PY
