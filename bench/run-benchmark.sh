#!/usr/bin/env bash
# shellcheck disable=SC2317 # the steps are called through a variable ($how), which it cannot follow
# Times tessarin-cli against the cost of rewriting a file at all (the floor), and against ccrypt
# and openssl, on data it makes itself in a temporary folder; then folders of many small files
# converted with both "File locking" options, one twice the size of the other. Prints every
# median, the ratios and whether each target is met.
#
# Usage: bench/run-benchmark.sh [-s MiB] [-n runs] [-f files] [-m folder-runs] [-d dir] [-c tessarin-cli]
#   -s  size of the large file in MiB (default 1024; rounded up to a multiple of 4)
#   -n  timed runs of each large-file command (default 5)
#   -f  files in the smaller folder; the larger one has twice as many (default 10000)
#   -m  timed runs of each folder command (default 3)
#   -d  where the temporary data goes (default $TMPDIR, else /var/tmp)
#   -c  the tessarin-cli to time (default $TESSARIN_CLI, else build*/cli/tessarin-cli); the
#       floor_rewrite built beside it (bench/) measures the floor
# Exit status: 0 when every target is met, 1 when one is missed, 2 when the benchmark cannot run.
set -euo pipefail

size_mib=1024
runs=5
files=10000
folder_runs=3
base_dir=${TMPDIR:-/var/tmp}
cli=${TESSARIN_CLI:-}

usage() {
    sed -n '/^# Usage:/,/^# Exit status/p' "$0" | sed 's/^# \{0,1\}//'
    exit "${1:-2}"
}

fail() {
    echo "run-benchmark: $*" >&2
    exit 2
}

while getopts "s:n:f:m:d:c:h" option; do
    case $option in
    h) usage 0 ;;
    s) size_mib=$OPTARG ;;
    n) runs=$OPTARG ;;
    f) files=$OPTARG ;;
    m) folder_runs=$OPTARG ;;
    d) base_dir=$OPTARG ;;
    c) cli=$OPTARG ;;
    *) usage ;;
    esac
done
for number in "$size_mib" "$runs" "$files" "$folder_runs"; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "run-benchmark: '$number' is not a positive number" >&2; usage; }
done
# Exchange rounds a file up to whole 4-byte records; a multiple of 4 keeps the data unchanged
# through a convert and a deconvert.
size_mib=$(((size_mib + 3) / 4 * 4))

# ---- the programs ----
if [[ -z $cli ]]; then
    source_dir=$(cd "$(dirname "$0")/.." && pwd)
    for candidate in "$source_dir"/build/cli/tessarin-cli "$source_dir"/build*/cli/tessarin-cli; do
        if [[ -x $candidate ]]; then
            cli=$candidate
            break
        fi
    done
fi
[[ -n $cli && -x $cli ]] || fail "tessarin-cli not found: build it first (see README) or give it with -c"
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
floor_tool=$(dirname "$(dirname "$cli")")/bench/floor_rewrite
[[ -x $floor_tool ]] || fail "$floor_tool not found: build the bench/ targets of the same build"
have_ccrypt=$(command -v ccrypt >/dev/null && echo yes || echo no)
have_openssl=$(command -v openssl >/dev/null && echo yes || echo no)
have_time=$([[ -x /usr/bin/time ]] && echo yes || echo no)

# ---- the data ----
[[ -d $base_dir ]] || fail "no folder '$base_dir'"
work=$(mktemp -d "$base_dir/tessarin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

needed_kib=$((size_mib * 1024 * 3 + files * 3 * 8 + 65536))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
((free_kib > needed_kib)) || fail "$work has $((free_kib / 1024)) MiB free; $((needed_kib / 1024)) MiB are needed"

echo "Preparing data in $work ..."
data=$work/data.bin
reference=$work/reference.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$data"
cp "$data" "$reference"
code_file=$work/code
head -c 18 /dev/urandom | base64 | tr -d '\n' >"$code_file"
ccrypt_key=$(head -c 18 /dev/urandom | base64)
aes_key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
aes_iv=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

make_folder() { # folder count: count files of 4 KiB
    mkdir "$1"
    head -c $(($2 * 4096)) /dev/urandom | split -b 4096 -a 6 -d - "$1/file-"
}
small=$work/folder-$files
large=$work/folder-$((files * 2))
make_folder "$small" "$files"
make_folder "$large" $((files * 2))

# ---- measuring ----
# shellcheck disable=SC2034 # cpu_samples is filled and read through name references
declare -A samples=() cpu_samples=() peak_kib=()
labels=()

now() { date +%s.%N; }

add_sample() { # array label value
    local -n into=$1
    [[ -v "samples[$2]" ]] || labels+=("$2")
    into[$2]+=" $3"
}

# Runs a program; with GNU time it leaves its CPU seconds (user + system) in $last_cpu and its
# peak resident memory in KiB in $last_peak. Without it the high-water mark is read from /proc
# while the program runs, and the CPU time is not known.
last_cpu=""
last_peak=""
measured() { # program arguments...
    if [[ $have_time == yes ]]; then
        /usr/bin/time -v -o "$work/time.txt" "$@"
        last_cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$work/time.txt")
        last_peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    else
        "$@" &
        local pid=$! mark=0 status=0
        while kill -0 "$pid" 2>/dev/null; do
            mark=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo "$mark")
            sleep 0.02
        done
        wait "$pid" || status=$?
        last_cpu=""
        last_peak=${mark:-0}
        return "$status"
    fi
}

# Every timed command starts with nothing left to write back, so none pays for another's writes.
timed() { # label command...
    local label=$1 start end
    shift
    last_cpu=""
    last_peak=""
    sync
    start=$(now)
    "$@"
    end=$(now)
    add_sample samples "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    [[ -n $last_cpu ]] && add_sample cpu_samples "$label" "$last_cpu"
    if [[ -n $last_peak ]] && ((last_peak > ${peak_kib[$label]:-0})); then
        peak_kib[$label]=$last_peak
    fi
    return 0
}

untimed() { # label command...: runs the command, drops the label
    shift
    "$@"
}

tessarin_once() { # algorithm command path [options...]
    local algorithm=$1 command=$2 path=$3
    shift 3
    measured "$cli" "$command" -q -a "$algorithm" --code-file "$code_file" "$@" "$path"
}

# ccrypt writes in place; the flush puts it on an equal footing with the rest.
ccrypt_once() { # encrypt|decrypt
    if [[ $1 == encrypt ]]; then
        ccrypt -e -f -q -K "$ccrypt_key" "$data"
        sync "$data.cpt"
    else
        ccrypt -d -f -q -K "$ccrypt_key" "$data.cpt"
        sync "$data"
    fi
}

# AES in counter mode is its own inverse, so the same command both encrypts and decrypts. Written
# through a temporary file, flushed and renamed, as the floor is.
openssl_once() {
    openssl enc -aes-256-ctr -nosalt -K "$aes_key" -iv "$aes_iv" -in "$data" -out "$work/openssl.tmp"
    sync "$work/openssl.tmp"
    mv -f "$work/openssl.tmp" "$data"
    sync "$work"
}

floor_label="floor: copy, fsync, rename"
ccrypt_label="ccrypt (in place, fsync)"
openssl_label="openssl aes-256-ctr (tmp, fsync, rename)"

run_step() { # step command timed|untimed
    local step=$1 command=$2 how=$3
    case $step in
    floor) $how "$floor_label" measured "$floor_tool" "$data" ;;
    openssl) $how "$openssl_label" openssl_once ;;
    ccrypt) $how "$ccrypt_label" ccrypt_once "$([[ $command == convert ]] && echo encrypt || echo decrypt)" ;;
    *) $how "tessarin-cli $step" tessarin_once "$step" "$command" "$data" ;;
    esac
}

command_for_round() { # round: convert on odd rounds, deconvert on even ones
    (($1 % 2 == 1)) && echo convert || echo deconvert
}

# The commands stack their changes on the same file, and they do not commute: an even round runs
# the inverse of every command in the reverse order, which also lets ccrypt, which renames the file
# it encrypts, find it again at once.
steps=(floor original improved exchange)
[[ $have_openssl == yes ]] && steps+=(openssl)
[[ $have_ccrypt == yes ]] && steps+=(ccrypt)

echo "Timing a $size_mib MiB file, $runs runs of each command, interleaved ..."
for ((round = 1; round <= runs; round++)); do
    if [[ $(command_for_round "$round") == convert ]]; then
        for step in "${steps[@]}"; do run_step "$step" convert timed; done
    else
        for ((i = ${#steps[@]} - 1; i >= 0; i--)); do run_step "${steps[i]}" deconvert timed; done
    fi
done
if ((runs % 2 == 1)); then
    for ((i = ${#steps[@]} - 1; i >= 0; i--)); do run_step "${steps[i]}" deconvert untimed; done
fi
cmp -s "$data" "$reference" || fail "the data changed: a convert and a deconvert did not restore it"

echo "Timing folders of $files and $((files * 2)) files of 4 KiB, $folder_runs runs each ..."
folder_label() { # files kind
    echo "$2, $1 x 4 KiB"
}
for ((round = 1; round <= folder_runs; round++)); do
    command=$(command_for_round "$round")
    for count in "$files" $((files * 2)); do
        folder=$work/folder-$count
        timed "$(folder_label "$count" "floor")" measured "$floor_tool" "$folder"
        timed "$(folder_label "$count" "tessarin-cli, both locks")" \
            tessarin_once improved "$command" "$folder" --add-file-name --add-folder-name
    done
done

# ---- report ----
values() { # array label: the samples, sorted
    local -n from=$1
    tr ' ' '\n' <<<"${from[$2]:-}" | { grep . || true; } | sort -g
}
median() { # array label
    values "$1" "$2" | awk '{ v[NR] = $1 }
        END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
minimum() { values "$1" "$2" | head -1; }
maximum() { values "$1" "$2" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

floor=$(median samples "$floor_label")

echo
echo "Tessarin benchmark: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "  machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)"
echo "  data:    $work on $(df -PT "$work" | awk 'NR == 2 { print $2 }'), page cache warm," \
    "sync before every timed command"
echo "  program: $cli (code of $(wc -c <"$code_file") bytes)"
echo "  large file: $size_mib MiB, $runs runs; folders: $folder_runs runs"
echo
printf "%-44s %8s %8s %8s %8s %8s %10s\n" "wall seconds" median min max "x floor" "CPU s" "peak RSS"
for label in "${labels[@]}"; do
    m=$(median samples "$label")
    times_floor="-"
    case $label in
    floor,*) ;;
    *", $files x"*) times_floor=$(ratio "$m" "$(median samples "$(folder_label "$files" floor)")") ;;
    *", $((files * 2)) x"*) times_floor=$(ratio "$m" "$(median samples "$(folder_label $((files * 2)) floor)")") ;;
    *) times_floor=$(ratio "$m" "$floor") ;;
    esac
    cpu=$(median cpu_samples "$label")
    peak="-"
    [[ -v "peak_kib[$label]" ]] && peak=$(awk -v k="${peak_kib[$label]}" 'BEGIN { printf "%.1f MiB", k / 1024 }')
    printf "%-44s %8.3f %8.3f %8.3f %8s %8s %10s\n" "$label" "$m" "$(minimum samples "$label")" \
        "$(maximum samples "$label")" "$times_floor" "${cpu:--}" "$peak"
done
echo "  (a folder's \"x floor\" is against the floor of the same folder)"
echo "  floor throughput: $(awk -v s="$size_mib" -v t="$floor" 'BEGIN { printf "%.0f MiB/s", s / t }')"

echo
echo "Targets (medians; by the fastest runs in brackets)"
missed=0
target() { # description value limit unit [note]
    local verdict
    verdict=$(awk -v v="$2" -v l="$3" 'BEGIN { print (v <= l) ? "met   " : "MISSED" }')
    [[ $verdict == MISSED ]] && missed=1
    printf "  %s %-40s %6s %-11s limit %-5s %s\n" "$verdict" "$1" "$2" "$4" "$3" "${5:-}"
}
both_ratios() { # label-a label-b: the median ratio, and the ratio of the minimums in brackets
    echo "$(ratio "$(median samples "$1")" "$(median samples "$2")")" \
        "($(ratio "$(minimum samples "$1")" "$(minimum samples "$2")"))"
}
check() { # description label-a label-b limit unit
    local pair
    read -r -a pair <<<"$(both_ratios "$2" "$3")"
    target "$1" "${pair[0]}" "$4" "$5" "${pair[1]}"
}
check "Original <= 1.25 x floor" "tessarin-cli original" "$floor_label" 1.25 "x floor"
check "New & Improved <= 1.25 x floor" "tessarin-cli improved" "$floor_label" 1.25 "x floor"
check "Exchange <= 1.5 x floor" "tessarin-cli exchange" "$floor_label" 1.5 "x floor"
check "Exchange <= 1.5 x New & Improved" "tessarin-cli exchange" "tessarin-cli improved" 1.5 "x Improved"
if [[ $have_ccrypt == yes ]]; then
    for algorithm in original improved exchange; do
        check "$algorithm faster than ccrypt" "tessarin-cli $algorithm" "$ccrypt_label" 0.999 "x ccrypt"
    done
else
    echo "  skipped: ccrypt is not installed (Debian: apt-get install ccrypt)"
fi
small_cli=$(folder_label "$files" "tessarin-cli, both locks")
large_cli=$(folder_label $((files * 2)) "tessarin-cli, both locks")
check "$((files * 2)) files <= 2.2 x $files files" "$large_cli" "$small_cli" 2.2 "x"
echo "         the floor itself on those folders: $(both_ratios "$(folder_label $((files * 2)) floor)" \
    "$(folder_label "$files" floor)") x; CPU seconds of tessarin-cli:" \
    "$(ratio "$(median cpu_samples "$large_cli")" "$(median cpu_samples "$small_cli")") x"
for label in "${labels[@]}"; do
    [[ $label == tessarin-cli* ]] || continue
    [[ -v "peak_kib[$label]" ]] || continue
    target "peak memory, $label" "$(awk -v k="${peak_kib[$label]}" 'BEGIN { printf "%.1f", k / 1024 }')" 64 "MiB"
done
exit $missed
