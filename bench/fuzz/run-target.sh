# Sourced by the fuzz scripts: runs one built target over its corpus for a
# bounded time, keeps its log beside it and says where a failure's input is.
# run_fuzz_target <folder> <target> <seconds> <max input length>
run_fuzz_target() {
    echo "run-fuzz: running $2 for ${3}s"
    if ! "$1/$2" -max_total_time="$3" -max_len="$4" -print_final_stats=1 \
            -artifact_prefix="$1/$2-" "$1/corpus-$2" 2>"$1/$2.log"; then
        echo "run-fuzz: $2 found a failure; see $1/$2.log and $1/$2-*" >&2
        tail -n 12 "$1/$2.log"
        return 1
    fi
    tail -n 5 "$1/$2.log"
}
