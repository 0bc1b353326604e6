#!/bin/sh
# Builds the media player's demuxer fuzz target with clang's libFuzzer (plus
# address and undefined-behaviour sanitizers on the player's own code; FFmpeg
# is opened at run time as in the app) and runs it for a bounded time.
# Usage: bench/media/run-fuzz.sh [seconds, default 60]
# Not part of ctest; needs clang and the generated demo clips (a build of the
# emulator_media target) as seeds.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-60}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/media}
BUILD=${BUILD_DIR:-$ROOT/build}
MEDIA=${MEDIA_DIR:-$BUILD/emulator-media}
CXX=${CXX:-clang++}
MOC=${MOC:-/usr/lib/qt6/libexec/moc}
command -v "$CXX" >/dev/null 2>&1 || { echo "run-fuzz: $CXX not found (run scripts/install-deps)" >&2; exit 2; }

PKGS="Qt6Core Qt6Gui Qt6Multimedia libavformat libavcodec libswscale libswresample libavutil"
CFLAGS="-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -I$ROOT/src -I$OUT/obj $(pkg-config --cflags $PKGS)"
SAN="-fsanitize=address,undefined"
LIBS="$(pkg-config --libs Qt6Core Qt6Gui Qt6Multimedia) -ldl -lpthread"

# The sound devices come from the app's multimedia module, opened at run time
# as in the app: the one the project's build made (muted, the player only asks
# for it; without it the player plays silently).
MODULE="$BUILD/src/orbit-multimedia.so"
[ -f "$MODULE" ] || echo "run-fuzz: $MODULE not built; the player runs without sound devices" >&2
DEFS="-DORBIT_MULTIMEDIA_MODULE_FILE=\"orbit-multimedia.so\" -DORBIT_MULTIMEDIA_MODULE_PATH=\"$MODULE\""

mkdir -p "$OUT/obj"
"$MOC" "$ROOT/src/platform/media/MediaPlayer.h" -o "$OUT/obj/moc_MediaPlayer.cpp"
objects=""
for src in "$ROOT/src/platform/media/MediaPlayer.cpp" "$ROOT/src/platform/media/FFmpeg.cpp" \
        "$ROOT/src/platform/media/Multimedia.cpp" "$OUT/obj/moc_MediaPlayer.cpp"; do
    obj="$OUT/obj/$(basename "$src" .cpp).o"
    $CXX $CFLAGS $DEFS $SAN -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    objects="$objects $obj"
done

echo "run-fuzz: building DemuxFuzz"
$CXX $CFLAGS $SAN -fsanitize=fuzzer "$ROOT/bench/media/fuzz/DemuxFuzz.cpp" $objects $LIBS -o "$OUT/DemuxFuzz"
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
