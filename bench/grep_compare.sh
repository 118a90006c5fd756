#!/usr/bin/env bash
# qvfind-cli against grep on the same contacts: a device with 100,000 generated contacts
# (seed 7) and its vCard export. Each run's wall time is taken; the runs alternate so
# that both see the same machine state. Prints both medians, their ratio and
# qvfind-cli's peak resident memory.
#
#   bench/grep_compare.sh [TEXT] [RUNS]     (defaults: ångst, 7)
#
# QV_BIN_DIR names the folder with qvdevice and qvfind-cli (default: build/bin).
set -euo pipefail

text=${1:-ångst}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QV_BIN_DIR:-$root/build/bin}
contacts=100000

for tool in qvdevice qvfind-cli; do
  if [ ! -x "$bin/$tool" ]; then
    echo "grep_compare: $bin/$tool not found (build it, or set QV_BIN_DIR)" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "grep_compare: GNU time (/usr/bin/time) is needed: scripts/install-deps" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
device=$work/device
vcard=$work/contacts.vcf

"$bin/qvdevice" --device "$device" init > /dev/null
"$bin/qvdevice" --device "$device" generate --contacts "$contacts" --appointments 0 --tasks 0 \
  --notes 0 --seed 7
"$bin/qvdevice" --device "$device" export --vcard "$vcard"

# Wall time of one command line, in milliseconds, from the clock in nanoseconds.
wall_ms() {
  local start end
  start=$(date +%s%N)
  bash -c "$1" > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The text is handed to the timed shells through the environment, so that no quoting
# of it is needed.
export QV_TEXT=$text QV_VCARD=$vcard QV_DEVICE_DIR=$device QV_FIND=$bin/qvfind-cli
# shellcheck disable=SC2016 # expanded by the timed shell, on purpose
grep_cmd='grep -F -i -c -- "$QV_TEXT" "$QV_VCARD" | cat'
# shellcheck disable=SC2016
find_cmd='"$QV_FIND" --device "$QV_DEVICE_DIR" --kinds contacts -- "$QV_TEXT" | wc -l'

echo "text \"$text\": grep counts $(bash -c "$grep_cmd") matching lines;" \
  "qvfind-cli shows $(bash -c "$find_cmd") contacts"

grep_times=()
find_times=()
for ((i = 0; i < runs; i++)); do
  grep_times+=("$(wall_ms "$grep_cmd")")
  find_times+=("$(wall_ms "$find_cmd")")
done
echo "grep runs (ms):       ${grep_times[*]}"
echo "qvfind-cli runs (ms): ${find_times[*]}"
grep_median=$(printf '%s\n' "${grep_times[@]}" | median)
find_median=$(printf '%s\n' "${find_times[@]}" | median)
echo "median: grep ${grep_median} ms, qvfind-cli ${find_median} ms," \
  "ratio $(awk -v f="$find_median" -v g="$grep_median" 'BEGIN { printf "%.1f", (g > 0 ? f / g : 0) }')x"

peak_kb=$(/usr/bin/time -f %M "$bin/qvfind-cli" --device "$device" --kinds contacts -- "$text" \
  2>&1 > /dev/null | tail -1)
echo "qvfind-cli peak resident memory: ${peak_kb} KiB"
