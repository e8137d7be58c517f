#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# envwright on YAML configurations shaped to cost a reader most, against a
# bare libyaml event scan of the same file (yaml_event_scan.c), which reads
# the whole file and pulls every event without keeping any. Goals for every
# shape, accepted or refused: at most twice the scan's median time, and a
# peak resident set at most ten times the file.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
mib=${KIT_BENCH_YAML_MIB:-20}
runs=${KIT_BENCH_YAML_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The temporary file must share a file system with the output for the
# rename.
export TMPDIR="$work"

echo "== envwright YAML reader against a bare libyaml event scan, ${mib} MiB files"
python3 "$here/yaml_shapes.py" . "$mib" > sizes
verdicts=()
while read -r shape size status; do
  echo "-- $shape.yaml, $size bytes, envwright exits with $status"
  report=$("$bin/kit-bench-compare" -n "$runs" -w 1 -s "$status" \
    "yaml-$shape" "$bin/envwright" -config "$shape.yaml" -outfile out.env \
    --- event-scan "$bin/yaml-event-scan" "$shape.yaml")
  echo "$report"
  verdicts+=("$(echo "$report" | awk -v size="$size" -v shape="$shape" '
    /^ratio / { ratio = $NF }
    $1 == "yaml-" shape { for (i = 1; i < NF; i++) if ($i == "RSS") rss = $(i + 1) }
    END {
      per = rss * 1048576 / size
      verdict = ratio <= 2 && per <= 10 ? "goal met" : "GOAL MISSED"
      printf "%-10s time %5.2f x scan (goal <= 2), peak RSS %5.2f x file (goal <= 10): %s", shape, ratio, per, verdict
    }')")
done < sizes
echo "== YAML reader goals"
printf '%s\n' "${verdicts[@]}"
