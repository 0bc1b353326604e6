#!/bin/sh
# Runs the camera SDK's fuzz targets, each for a bounded time, from the folder
# scripts/run-fuzz built them in.
# Usage: bench/camera/run-fuzz.sh [seconds per target, default 60]
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-60}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/fuzz}

. "$ROOT/bench/fuzz/run-target.sh"
status=0
for target in FrameParserFuzz ReplyParserFuzz HttpAnswerFuzz; do
    corpus="$OUT/corpus-$target"
    mkdir -p "$corpus"
    # A few seeds: a reply frame, a scrambled frame, a media and a JSON relay frame.
    printf '\030\000\000\000\000{"msgType":5,"realm":11}\000' >"$corpus/seed-reply"
    printf '\021\000\000\000\020!xw)4\042x~x/x!\000' >"$corpus/seed-scrambled"
    printf '\041\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\017\000\000\000\000\145\000' >"$corpus/seed-media"
    printf '\031\000\000\000\000{\n  "msgType" : 10,\n  "params" : {"fr":15}\n}\000' >"$corpus/seed-json"
    printf '{"status":1,"nodeIdList":"1;2","locationList":"1,2;3.5,x","tipTitle":"t"}' >"$corpus/seed-params"
    printf '{"ip":"127.0.0.1","port":8002}' >"$corpus/seed-discovery"
    if [ "$target" = HttpAnswerFuzz ]; then
        printf '\003\001HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 31\r\n\r\n{"ip":"127.0.0.1","port":8002}\n' >"$corpus/seed-length"
        printf '\007\000HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\n{"ip"\r\n0\r\n\r\n' >"$corpus/seed-chunked"
        printf '\100\001HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nno such user' >"$corpus/seed-close"
    fi
    run_fuzz_target "$OUT" "$target" "$SECONDS_EACH" 8192 || status=1
done
exit $status
