#!/bin/sh
# Runs the fuzz targets for the app's and the emulator's readers of outside
# input, each for a bounded time, from the folder scripts/run-fuzz built them in.
# Usage: bench/fuzz/run-fuzz.sh [seconds per target, default 30]
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-30}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/fuzz}

. "$ROOT/bench/fuzz/run-target.sh"
seed() { printf '%s' "$2" >"$1"; }
status=0
for target in StanzaFuzz RecordReplyFuzz RichContentFuzz FileReadersFuzz EmulatorFormFuzz PushStreamFuzz EmulatorMultipartFuzz AmrDecodeFuzz; do
    corpus="$OUT/corpus-$target"
    mkdir -p "$corpus"
    case $target in
    StanzaFuzz)
        seed "$corpus/seed-message" "<message from='bob@localhost/x' type='chat' id='1'><orbit xmlns='urn:orbitcampus:im:0'>{&quot;ts&quot;:1.5e12,&quot;bodies&quot;:[{&quot;type&quot;:2,&quot;url&quot;:&quot;http://h/a&quot;,&quot;length&quot;:1e308,&quot;size&quot;:{&quot;w&quot;:8,&quot;h&quot;:6}}],&quot;ext&quot;:{&quot;n&quot;:1}}</orbit></message>"
        seed "$corpus/seed-iq" "<iq type='result' id='iq-1'><query xmlns='jabber:iq:roster'><item jid='a@b' subscription='both'/></query></iq>" ;;
    RecordReplyFuzz)
        seed "$corpus/seed-reply" '{"status":1,"nick":"n","praiseCount":12,"flag":"1","count":"7","id":1e30,"rate":"x","tags":["a",1],"schools":[{"schoolId":3}],"mainSchool":{"schoolName":"s"},"data":[{"nick":2}]}' ;;
    RichContentFuzz)
        seed "$corpus/seed-content" '{"text":"t","imageList":[{"url":"a"}],"video":{"url":"u","groupName":"g","fileId":"f"}}' ;;
    FileReadersFuzz)
        seed "$corpus/seed-archive" '0{"nick":"n","schools":[{"schoolId":"1"}]}'
        seed "$corpus/seed-keychain" '1{"service":{"account":"secret"}}'
        seed "$corpus/seed-defaults" '2{"key":"v","flag":true}' ;;
    EmulatorFormFuzz)
        seed "$corpus/seed-form" 'a=1&b=%E4%B8%AD&phone=13800000000&n=-12' ;;
    PushStreamFuzz)
        seed "$corpus/seed-stream" '{"registered":true,"token":"t","alias":"user2","tags":["class1"]}

{"aps":{"alert":"hi"},"type":"1","noticeId":"42"}
{"content":"7","extras":{"a":[1,2]}}
' ;;
    EmulatorMultipartFuzz)
        printf -- '--orbitfuzz\r\nContent-Disposition: form-data; name="userName"\r\n\r\n13800000001\r\n--orbitfuzz\r\nContent-Disposition: form-data; name="file"; filename="a.jpg"\r\nContent-Type: image/jpeg\r\n\r\n\377\330\377\r\n--orbitfuzz--\r\n' >"$corpus/seed-multipart" ;;
    AmrDecodeFuzz)
        # Two 12.2 kbit/s frames with a stray byte between them, and a 4.75 kbit/s one.
        printf '#!AMR\n\074%031d\125\074%031d' 0 0 >"$corpus/seed-122"
        printf '#!AMR\n\004%012d' 0 >"$corpus/seed-475" ;;
    esac
    run_fuzz_target "$OUT" "$target" "$SECONDS_EACH" 16384 || status=1
done
exit $status
