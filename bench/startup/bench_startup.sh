#!/usr/bin/env bash
# Start-up of the real bundle against the local backend, as medians of
# STARTUP_RUNS runs (5 by default) with an empty cache each time, for the
# sample catalogue and for 10,000 generated titles of each kind:
#   splash   launch → the splash's first frame
#   content  launch → the carousel's first backdrop and the visible Top 10
#            posters painted, less the splash's fixed 1 s wait
#   rss      the program's resident memory at that moment
#   cpu      the program's CPU time (user + system) at that moment, which a
#            busy machine disturbs less than the wall times
# Needs a display (scripts/bench gives it a virtual one). Arguments are ignored;
# STARTUP_SETS="sample" runs only the sample catalogue.
set -uo pipefail
build=@CMAKE_BINARY_DIR@
runs=${STARTUP_RUNS:-5}
port=$((54400 + $$ % 400))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private runtime folder, as a desktop session has (without one the
# desktop-portal query at start waits for its time-out).
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A copy of the bundle whose configuration points at this run's backend.
bundle=$work/bundle
mkdir -p "$bundle/data"
cp "$build/bundle/reelvane" "$bundle/"
ln -s "$build/bundle/lib" "$bundle/lib"
ln -s "$build/bundle/plugins" "$bundle/plugins"
[ -d "$build/bundle/share" ] && ln -s "$build/bundle/share" "$bundle/share"
cp "$build/bundle/data/app.so" "$bundle/data/"
ln -s "$build/bundle/data/assets" "$bundle/data/assets"
[ -e "$build/bundle/data/icudtl.dat" ] && ln -s "$build/bundle/data/icudtl.dat" "$bundle/data/"
sed "s/127.0.0.1:54321/127.0.0.1:$port/g" "$build/bundle/data/config.json" > "$bundle/data/config.json"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "n/a"; else if (NR % 2) print a[(NR+1)/2]; else print int((a[NR/2]+a[NR/2+1])/2)}'; }

# One launch: prints "<splash ms> <content ms> <rss kB> <cpu ms>" or nothing on a time-out.
launch() {
  local home log pid start splash="" content="" rss="" cpu="" line
  home=$(mktemp -d -p "$work")
  log=$home/app.log
  start=$(now_ms)
  HOME=$home XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}" "$bundle/reelvane" > "$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 3000); do
    if [ -z "$splash" ] && grep -q "Start-up: first frame of the splash" "$log"; then splash=$(( $(now_ms) - start )); fi
    if grep -q "Start-up: home content painted" "$log"; then
      content=$(( $(now_ms) - start - 1000 ))
      rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null)
      # utime and stime, fields 14 and 15 after the parenthesised name
      cpu=$(sed 's/^.*) //' /proc/$pid/stat 2>/dev/null | awk -v hz="$(getconf CLK_TCK)" '{print int(($12 + $13) * 1000 / hz)}')
      break
    fi
    sleep 0.01
  done
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
  [ -n "${STARTUP_KEEP_LOG:-}" ] && cp "$log" "$STARTUP_KEEP_LOG"
  [ -n "$content" ] && echo "$splash $content $rss $cpu"
}

run_set() {
  local label=$1; shift
  local state=$work/state-$label backend_pid
  mkdir -p "$state"
  "$build/bin/reelvane-testbackend" --port "$port" --data-dir "$state" --sample --quiet \
    --media-dir "$build/media" --fonts-dir "$build/site-fonts" "$@" 2>"$work/backend-$label.log" &
  backend_pid=$!
  for _ in $(seq 1 600); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  : > "$work/results"
  for _ in $(seq 1 "$runs"); do launch >> "$work/results"; done
  kill $backend_pid 2>/dev/null; wait $backend_pid 2>/dev/null
  printf '%-16s runs %d/%d  splash %s ms  content %s ms  rss %s MB  cpu %s ms\n' "$label" \
    "$(wc -l < "$work/results")" "$runs" \
    "$(cut -d' ' -f1 "$work/results" | median)" "$(cut -d' ' -f2 "$work/results" | median)" \
    "$(cut -d' ' -f3 "$work/results" | median | awk '{ if ($1 == "n/a") print $1; else printf "%.0f", $1 / 1024 }')" \
    "$(cut -d' ' -f4 "$work/results" | median)"
}

# STARTUP_SETS picks the sets: "sample", "generated" or both (the default).
sets=${STARTUP_SETS:-sample generated}
case " $sets " in *" sample "*) run_set sample ;; esac
case " $sets " in *" generated "*) run_set generated-10000 --generate 10000 ;; esac
