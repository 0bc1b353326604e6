#!/bin/sh
# Builds the camera SDK's fuzz targets with clang's libFuzzer (plus address
# and undefined-behaviour sanitizers) and runs each for a bounded time.
# Usage: bench/camera/run-fuzz.sh [seconds per target, default 60]
# Not part of ctest and installs nothing: needs clang with its libFuzzer runtime
# (Debian: clang-14, libclang-rt-14-dev), which scripts/install-deps leaves out.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-60}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/camera}
CXX=${CXX:-clang++}
command -v "$CXX" >/dev/null 2>&1 || { echo "run-fuzz: $CXX not found (run scripts/install-deps)" >&2; exit 2; }

PKGS="jsoncpp libavcodec libswscale libavutil libmd cpp-httplib"
CFLAGS="-std=c++20 -g -O1 -fno-omit-frame-pointer -I$ROOT/src $(pkg-config --cflags $PKGS)"
SAN="-fsanitize=address,undefined"
LIBS="$(pkg-config --libs $PKGS) -lpthread"

. "$ROOT/bench/fuzz/run-target.sh"
mkdir -p "$OUT/obj"
objects=""
for src in "$ROOT"/src/VyrSDK/VyrService/Internal/*.cpp; do
    obj="$OUT/obj/$(basename "$src" .cpp).o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
        $CXX $CFLAGS $SAN -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
    fi
    objects="$objects $obj"
done

status=0
for target in FrameParserFuzz ReplyParserFuzz HttpAnswerFuzz; do
    echo "run-fuzz: building $target"
    $CXX $CFLAGS $SAN -fsanitize=fuzzer "$ROOT/bench/camera/fuzz/$target.cpp" $objects $LIBS -o "$OUT/$target"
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
