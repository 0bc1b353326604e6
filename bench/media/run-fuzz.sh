#!/bin/sh
# Runs the media player's demuxer fuzz target for a bounded time, from the
# folder scripts/run-fuzz built it in (FFmpeg is opened at run time as in the
# app; the build's own multimedia module gives it its sound devices, muted).
# Usage: bench/media/run-fuzz.sh [seconds, default 60]
# Seeds: the demo clips the same build generated (the emulator_media target).
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-60}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/fuzz}
MEDIA=${MEDIA_DIR:-$OUT/../emulator-media}

corpus="$OUT/corpus-DemuxFuzz"
mkdir -p "$corpus"
# Seeds: a short clip, its first HLS segment, and a header-only mp4.
for seed in clip-000.ts; do
    [ -f "$MEDIA/$seed" ] && cp "$MEDIA/$seed" "$corpus/seed-$seed"
done
if [ -f "$MEDIA/clip.mp4" ]; then
    head -c 65536 "$MEDIA/clip.mp4" >"$corpus/seed-clip-head.mp4"
    head -c 2048 "$MEDIA/clip.mp4" >"$corpus/seed-clip-header.mp4"
fi
printf 'RIFF\044\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000\200\076\000\000\002\000\020\000data\000\000\000\000' >"$corpus/seed-empty.wav"
echo "run-fuzz: running DemuxFuzz for ${SECONDS_EACH}s"
status=0
if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$OUT/DemuxFuzz" -max_total_time="$SECONDS_EACH" \
        -max_len=131072 -timeout=30 -print_final_stats=1 -artifact_prefix="$OUT/DemuxFuzz-" "$corpus" \
        2>"$OUT/DemuxFuzz.log"; then
    echo "run-fuzz: DemuxFuzz found a failure; see $OUT/DemuxFuzz.log and $OUT/DemuxFuzz-*" >&2
    status=1
fi
tail -n 12 "$OUT/DemuxFuzz.log"
exit $status
