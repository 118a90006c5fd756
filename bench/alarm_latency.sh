#!/usr/bin/env bash
# How fast an alarm note rings, with every program a real process: on a device of its own,
# qvapp and the notification service run; each trial adds a note one minute ahead, moves
# the device clock onto its time, and measures from that move until the reminder's window
# is in the device's window table and until its sound has started (the first buffer on
# the capture device). Then the service sleeps with a note an hour away for IDLE seconds
# and says how often it woke.
#
#   bench/alarm_latency.sh [TRIALS] [IDLE]          # defaults: 10 60
#   QV_BIN_DIR=/path/to/bin bench/alarm_latency.sh  # programs of another build (build/bin)
set -euo pipefail
trials="${1:-10}"
idle="${2:-60}"
bin="${QV_BIN_DIR:-$(dirname "$0")/../build/bin}"
device="$(mktemp -d -t qv-alarm-bench.XXXXXX)"
export QV_DEVICE="$device" QT_QPA_PLATFORM=offscreen
qvdevice() { "$bin/qvdevice" --device "$device" "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
windows() { compgen -G "$device/.system/run/window-*" | wc -l; }
sounds() {
  local n
  n=$(grep -c 'write buffer=1 ' "$capture" 2>/dev/null) || true
  echo "${n:-0}"
}

qvdevice init >/dev/null
qvdevice reg set 'HKLM\Platform\Device' AudioDevice --type sz capture
capture="$device/.system/run/audio-capture.log"
"$bin/qvapp" >/dev/null 2>&1 &
app=$!
"$bin/qvdevice" --device "$device" notify service >"$device/service.log" 2>&1 &
service=$!
trap 'kill $app $service 2>/dev/null || true; wait $app $service 2>/dev/null || true; rm -rf "$device"' EXIT
until grep -q 'running on' "$device/service.log" 2>/dev/null; do sleep 0.05; done
until [ "$(windows)" -ge 1 ]; do sleep 0.05; done

printf 'trial  window ms  sound ms\n'
for i in $(seq 1 "$trials"); do
  day=$(printf '2026-12-%02d' "$i")
  qvdevice clock set "$day 09:00" >/dev/null
  qvdevice notes add --at "$day 09:01" --name "Trial$i" --text "trial $i" >/dev/null
  before=$(windows)
  played=$(sounds)
  sleep 0.3
  start=$(now_ms)
  qvdevice clock set "$day 09:01" >/dev/null
  window_ms=""
  sound_ms=""
  while [ -z "$window_ms" ] || [ -z "$sound_ms" ]; do
    if [ -z "$window_ms" ] && [ "$(windows)" -gt "$before" ]; then
      window_ms=$(($(now_ms) - start))
    fi
    if [ -z "$sound_ms" ] && [ "$(sounds)" -gt "$played" ]; then
      sound_ms=$(($(now_ms) - start))
    fi
    if [ $(($(now_ms) - start)) -gt 10000 ]; then
      echo "trial $i: no reminder within 10 s" >&2
      exit 1
    fi
    sleep 0.005
  done
  printf '%5d  %9d  %8d\n' "$i" "$window_ms" "$sound_ms"
  qvdevice window command QuorvaneNoteReminder 42051 >/dev/null
  while [ "$(windows)" -gt "$before" ]; do sleep 0.02; done
done

# Idle: a fresh service with only a note an hour away.
kill "$service"
wait "$service" 2>/dev/null || true
qvdevice clock set "2026-12-31 09:00" >/dev/null
qvdevice notes add --at "2026-12-31 10:00" --name Later >/dev/null
"$bin/qvdevice" --device "$device" notify service >"$device/idle.log" 2>&1 &
service=$!
until grep -q 'running on' "$device/idle.log" 2>/dev/null; do sleep 0.05; done
sleep "$idle"
kill "$service"
wait "$service" 2>/dev/null || true
# The count includes the wake-up that stopped it.
echo "idle ${idle} s, nothing due: $(tail -n 1 "$device/idle.log")"
