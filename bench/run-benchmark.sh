#!/usr/bin/env bash
# Times tessarin-cli against the cost of rewriting a file at all, and against ccrypt and openssl,
# on data it makes itself in a temporary folder; then a folder of many small files converted with
# both "File locking" options, against one twice its size. Prints every median, the ratios and
# whether each target is met.
#
# Usage: bench/run-benchmark.sh [-s MiB] [-n runs] [-f files] [-m folder-runs] [-d dir] [-c tessarin-cli]
#   -s  size of the large file in MiB (default 1024; rounded up to a multiple of 4)
#   -n  timed runs of each large-file command (default 5)
#   -f  files in the smaller folder; the larger one has twice as many (default 10000)
#   -m  timed runs of each folder (default 3)
#   -d  where the temporary data goes (default $TMPDIR, else /var/tmp)
#   -c  the tessarin-cli to time (default: $TESSARIN_CLI, else build*/tools/tessarin-cli)
# Exit status: 0 when every target is met, 1 when one is missed, 2 when the benchmark cannot run.
set -euo pipefail

size_mib=1024
runs=5
files=10000
folder_runs=3
base_dir=${TMPDIR:-/var/tmp}
cli=${TESSARIN_CLI:-}

usage() {
    sed -n '7,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

while getopts "s:n:f:m:d:c:h" option; do
    case $option in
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

fail() {
    echo "run-benchmark: $*" >&2
    exit 2
}

# ---- the program under test ----
if [[ -z $cli ]]; then
    source_dir=$(cd "$(dirname "$0")/.." && pwd)
    for candidate in "$source_dir"/build/tools/tessarin-cli "$source_dir"/build*/tools/tessarin-cli; do
        if [[ -x $candidate ]]; then
            cli=$candidate
            break
        fi
    done
fi
[[ -n $cli && -x $cli ]] || fail "tessarin-cli not found: build it first (see README) or give it with -c"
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
declare -A samples=() peak_kib=()
labels=()

now() { date +%s.%N; }

record() { # label seconds
    [[ -v "samples[$1]" ]] || labels+=("$1")
    samples[$1]+=" $2"
}

record_peak() { # label kib
    local previous=${peak_kib[$1]:-0}
    ((${2:-0} > previous)) && peak_kib[$1]=$2
    return 0
}

# Runs tessarin-cli and leaves its peak resident memory in KiB in $last_peak.
last_peak=0
run_cli() {
    if [[ $have_time == yes ]]; then
        /usr/bin/time -v -o "$work/time.txt" "$cli" "$@"
        last_peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    else
        # Without GNU time the high-water mark is read from /proc while the program runs.
        "$cli" "$@" &
        local pid=$! mark=0 status=0
        while kill -0 "$pid" 2>/dev/null; do
            mark=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo "$mark")
            sleep 0.02
        done
        wait "$pid" || status=$?
        last_peak=${mark:-0}
        return $status
    fi
}

# The floor: the least any tool that rewrites a file safely must do. Copy it to a temporary file
# in the same folder, flush that, rename it over the file, flush the folder.
floor_once() {
    dd if="$data" of="$work/floor.tmp" bs=1M conv=fsync status=none
    mv -f "$work/floor.tmp" "$data"
    sync "$work"
}

tessarin_once() { # algorithm command
    run_cli "$2" -q -a "$1" --code-file "$code_file" "$data"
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

# AES in counter mode is its own inverse, so the same command both encrypts and decrypts.
openssl_once() {
    openssl enc -aes-256-ctr -nosalt -K "$aes_key" -iv "$aes_iv" -in "$data" -out "$work/openssl.tmp"
    sync "$work/openssl.tmp"
    mv -f "$work/openssl.tmp" "$data"
    sync "$work"
}

# Every timed command starts with nothing left to write back, so none pays for another's writes.
timed() { # label command...
    local label=$1 start end
    shift
    sync
    start=$(now)
    "$@"
    end=$(now)
    record "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
}

verify_data() { # what
    cmp -s "$data" "$reference" || fail "the data changed after $1: a convert/deconvert pair did not restore it"
}

command_for_round() { # round: convert on odd rounds, deconvert on even ones
    (($1 % 2 == 1)) && echo convert || echo deconvert
}

echo "Timing a $size_mib MiB file, $runs runs of each command, interleaved ..."
# The commands stack their changes on the same file, and they do not commute: an even round runs
# the inverse of every command in the reverse order, which also lets ccrypt, which renames the file
# it encrypts, find it again at once.
steps=(floor original improved exchange)
[[ $have_openssl == yes ]] && steps+=(openssl)
[[ $have_ccrypt == yes ]] && steps+=(ccrypt)

untimed() { # label command...: runs the command, drops the label
    shift
    "$@"
}

run_step() { # step command timed|untimed
    local step=$1 command=$2 how=$3
    case $step in
    floor) $how "floor: copy, fsync, rename" floor_once ;;
    openssl) $how "openssl aes-256-ctr (tmp, fsync, rename)" openssl_once ;;
    ccrypt) $how "ccrypt (in place, fsync)" ccrypt_once "$([[ $command == convert ]] && echo encrypt || echo decrypt)" ;;
    *)
        $how "tessarin-cli $step" tessarin_once "$step" "$command"
        if [[ $how == timed ]]; then record_peak "tessarin-cli $step" "$last_peak"; fi
        ;;
    esac
}

for ((round = 1; round <= runs; round++)); do
    command=$(command_for_round "$round")
    if [[ $command == convert ]]; then
        for step in "${steps[@]}"; do run_step "$step" convert timed; done
    else
        for ((i = ${#steps[@]} - 1; i >= 0; i--)); do run_step "${steps[i]}" deconvert timed; done
    fi
done
if ((runs % 2 == 1)); then
    for ((i = ${#steps[@]} - 1; i >= 0; i--)); do run_step "${steps[i]}" deconvert untimed; done
fi
verify_data "the large-file runs"

folder_cli_once() { # folder command
    run_cli "$2" -q --add-file-name --add-folder-name --code-file "$code_file" "$1"
}

echo "Timing folders of $files and $((files * 2)) files of 4 KiB, $folder_runs runs each ..."
small_label="folder of $files x 4 KiB, both locks"
large_label="folder of $((files * 2)) x 4 KiB, both locks"
for ((round = 1; round <= folder_runs; round++)); do
    command=$(command_for_round "$round")
    timed "$small_label" folder_cli_once "$small" "$command"
    record_peak "$small_label" "$last_peak"
    timed "$large_label" folder_cli_once "$large" "$command"
    record_peak "$large_label" "$last_peak"
done

# ---- report ----
median() { # label
    tr ' ' '\n' <<<"${samples[$1]}" | grep . | sort -g | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread() { # label: min and max
    tr ' ' '\n' <<<"${samples[$1]}" | grep . | sort -g | awk 'NR == 1 { min = $1 } { max = $1 } END { print min, max }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

floor_label="floor: copy, fsync, rename"
floor=$(median "$floor_label")

echo
echo "Tessarin benchmark: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "  machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "  data:    $work ($(stat -f -c %T "$work")), page cache warm, code of $(wc -c <"$code_file") bytes"
echo "  program: $cli"
echo
printf "%-44s %9s %9s %9s %8s %10s\n" "seconds (median of runs)" median min max "x floor" "peak RSS"
for label in "${labels[@]}"; do
    m=$(median "$label")
    read -r lo hi <<<"$(spread "$label")"
    peak="-"
    [[ -v "peak_kib[$label]" ]] && peak="$(awk -v k="${peak_kib[$label]}" 'BEGIN { printf "%.1f MiB", k / 1024 }')"
    times_floor="-"
    [[ $label == folder* ]] || times_floor=$(ratio "$m" "$floor")
    printf "%-44s %9.3f %9.3f %9.3f %8s %10s\n" "$label" "$m" "$lo" "$hi" "$times_floor" "$peak"
done
echo "  throughput of the floor: $(awk -v s="$size_mib" -v t="$floor" 'BEGIN { printf "%.0f MiB/s", s / t }')"

echo
echo "Targets"
missed=0
target() { # description value limit unit
    local verdict
    verdict=$(awk -v v="$2" -v l="$3" 'BEGIN { print (v <= l) ? "met   " : "MISSED" }')
    [[ $verdict == MISSED ]] && missed=1
    printf "  %s %-46s %6s %s (limit %s)\n" "$verdict" "$1" "$2" "$4" "$3"
}
original=$(median "tessarin-cli original")
improved=$(median "tessarin-cli improved")
exchange=$(median "tessarin-cli exchange")
target "Original <= 1.25 x floor" "$(ratio "$original" "$floor")" 1.25 "x floor"
target "New & Improved <= 1.25 x floor" "$(ratio "$improved" "$floor")" 1.25 "x floor"
target "Exchange <= 1.5 x floor" "$(ratio "$exchange" "$floor")" 1.5 "x floor"
target "Exchange <= 1.5 x New & Improved" "$(ratio "$exchange" "$improved")" 1.5 "x Improved"
if [[ $have_ccrypt == yes ]]; then
    ccrypt=$(median "ccrypt (in place, fsync)")
    for algorithm in original improved exchange; do
        target "$algorithm faster than ccrypt" "$(ratio "$(median "tessarin-cli $algorithm")" "$ccrypt")" 0.9999 \
            "x ccrypt"
    done
else
    echo "  skipped: ccrypt is not installed (Debian: apt-get install ccrypt)"
fi
target "$((files * 2)) files <= 2.2 x $files files" "$(ratio "$(median "$large_label")" "$(median "$small_label")")" \
    2.2 "x"
for label in "${!peak_kib[@]}"; do
    target "peak memory of $label" "$(awk -v k="${peak_kib[$label]}" 'BEGIN { printf "%.1f", k / 1024 }')" 64 "MiB"
done
exit $missed
