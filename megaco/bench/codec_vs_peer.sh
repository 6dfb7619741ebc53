#!/usr/bin/env bash
# Our H.248 text codec against Erlang/OTP's megaco application, in one run on
# the same corpus messages (msg11 left out on both sides): processor time per
# message for decoding and encoding each form, and our time over the peer's.
#
#   megaco/bench/codec_vs_peer.sh [BUILD_DIR] [CORPUS_DIR]
#
# BUILD_DIR is a release build with benchmarks (default build/release);
# CORPUS_DIR defaults to ../shared/corpus/h248-v1 beside the source tree.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build="${1:-$source_dir/build/release}"
corpus="${2:-$source_dir/../shared/corpus/h248-v1}"

for tool in "$build/megaco/zn_megaco_parser_bench" "$build/megaco/zn_megaco_encoder_bench"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --preset release && cmake --build build/release" >&2; exit 2; }
done
[ -d "$corpus/pretty" ] || { echo "no corpus at $corpus" >&2; exit 2; }
command -v escript >/dev/null || { echo "escript not found (packages erlang-base erlang-megaco)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Google Benchmark's CSV: name,iterations,real_time,cpu_time,time_unit,
# bytes_per_second,items_per_second,... ; items are messages, per processor second.
ours() {
  "$build/megaco/zn_megaco_parser_bench" --benchmark_filter='^BM_ParseCorpus/' --benchmark_format=csv 2>/dev/null
  "$build/megaco/zn_megaco_encoder_bench" --benchmark_format=csv 2>/dev/null
}
ours | awk -F, '
  $1 ~ /BM_ParseCorpus\/0/      { print "decode long", 1e6 / $7 }
  $1 ~ /BM_ParseCorpus\/1/      { print "decode compact", 1e6 / $7 }
  $1 ~ /BM_EncodeCorpusLong/    { print "encode long", 1e6 / $7 }
  $1 ~ /BM_EncodeCorpusCompact/ { print "encode compact", 1e6 / $7 }' > "$work/ours"
escript "$here/peer_codec_bench.escript" "$corpus" > "$work/peer"

printf '%-16s %12s %12s %8s\n' "us/msg" "ours" "megaco" "ratio"
awk 'NR == FNR { ours[$1 " " $2] = $3; next }
     { key = $1 " " $2; if (key in ours) printf "%-16s %12.3f %12.3f %8.3f\n", key, ours[key], $3, ours[key] / $3 }' \
  "$work/ours" "$work/peer"
