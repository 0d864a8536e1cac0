#!/usr/bin/env bash
# shellcheck disable=SC2317 # the steps are called through variables, which it cannot follow
# Times tessarin-cli against the floor of a file-by-file safe rewrite (copy, fsync, rename, fsync
# the folder, one file after another) and against the bound (tessarin-cli's own rewrite with its
# flushes taken out: bench/bound_cli, unsafe, built for measuring only) on data it makes itself in
# a temporary folder:
#   small   a folder of many files of 4 KiB, with and without both "File locking" options
#   medium  a folder of files of 1 MiB
#   large   one big file, with each algorithm; ccrypt and openssl beside it for information
# Every part runs in rounds; each pair of rounds runs its commands in a new random order,
# converting, then deconverting in the reverse order, so every command sees the same data as
# often in every position. `sync` runs before every timed command. Prints every median, the
# ratios to the floor of the same data, the peak memory, and whether each target is met.
#
# Usage: bench/run-benchmark.sh [-f files] [-g files] [-s MiB] [-m rounds] [-n rounds]
#                               [-p parts] [-d dir] [-c tessarin-cli]
#   -f  files of 4 KiB in the small-file folder (default 10000)
#   -g  files of 1 MiB in the medium folder (default 1000)
#   -s  size of the large file in MiB (default 1024; rounded up to a multiple of 4)
#   -m  rounds of each folder (default 7)
#   -n  rounds of the large file (default 7)
#   -p  the parts to run, separated by commas: small, medium, large (default all three)
#   -d  where the temporary data goes (default $TMPDIR, else /var/tmp); the figures are those of
#       its file system
#   -c  the tessarin-cli to time (default $TESSARIN_CLI, else build*/cli/tessarin-cli); the
#       floor_rewrite and bound_cli built beside it (bench/) measure the floor and the bound
# A quick run: bench/run-benchmark.sh -f 2000 -g 200 -s 256 -m 3 -n 3
# Exit status: 0 when every target is met, 1 when one is missed, 2 when the benchmark cannot run.
set -euo pipefail

small_files=10000
medium_files=1000
size_mib=1024
folder_rounds=7
large_rounds=7
parts=small,medium,large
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

while getopts "f:g:s:m:n:p:d:c:h" option; do
    case $option in
    h) usage 0 ;;
    f) small_files=$OPTARG ;;
    g) medium_files=$OPTARG ;;
    s) size_mib=$OPTARG ;;
    m) folder_rounds=$OPTARG ;;
    n) large_rounds=$OPTARG ;;
    p) parts=$OPTARG ;;
    d) base_dir=$OPTARG ;;
    c) cli=$OPTARG ;;
    *) usage ;;
    esac
done
for number in "$small_files" "$medium_files" "$size_mib" "$folder_rounds" "$large_rounds"; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "run-benchmark: '$number' is not a positive number" >&2; usage; }
done
declare -A wanted=()
IFS=, read -r -a part_list <<<"$parts"
for part in "${part_list[@]}"; do
    [[ $part =~ ^(small|medium|large)$ ]] || { echo "run-benchmark: no part '$part'" >&2; usage; }
    wanted[$part]=1
done
runs() { [[ -v "wanted[$1]" ]]; }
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
bound_tool=$(dirname "$(dirname "$cli")")/bench/bound_cli
[[ -x $bound_tool ]] || fail "$bound_tool not found: build the bench/ targets of the same build"
have_ccrypt=$(command -v ccrypt >/dev/null && echo yes || echo no)
have_openssl=$(command -v openssl >/dev/null && echo yes || echo no)
have_time=$([[ -x /usr/bin/time ]] && echo yes || echo no)

# ---- the data ----
[[ -d $base_dir ]] || fail "no folder '$base_dir'"
work=$(mktemp -d "$base_dir/tessarin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The large file is there three times at most (the data, its reference, a copy being written), a
# folder once and a batch of copies.
needed_kib=65536
runs small && needed_kib=$((needed_kib + small_files * 8))
runs medium && needed_kib=$((needed_kib + medium_files * 1024 + 262144))
runs large && needed_kib=$((needed_kib + size_mib * 1024 * 3))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
((free_kib > needed_kib)) || fail "$work has $((free_kib / 1024)) MiB free; $((needed_kib / 1024)) MiB are needed"

echo "Preparing data in $work ..."
code_file=$work/code
head -c 18 /dev/urandom | base64 | tr -d '\n' >"$code_file"
ccrypt_key=$(head -c 18 /dev/urandom | base64)
aes_key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
aes_iv=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

make_folder() { # folder count KiB: count files of KiB each
    mkdir "$1"
    head -c $(($2 * $3 * 1024)) /dev/urandom | split -b $(($3 * 1024)) -a 6 -d - "$1/file-"
}
digest() { # folder: one checksum of all its files' content, in name order
    cat "$1"/file-* | md5sum
}
small=$work/small
medium=$work/medium
data=$work/large.bin
reference=$work/reference.bin
if runs small; then
    make_folder "$small" "$small_files" 4
    small_digest=$(digest "$small")
fi
if runs medium; then
    make_folder "$medium" "$medium_files" 1024
    medium_digest=$(digest "$medium")
fi
if runs large; then
    head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$data"
    cp "$data" "$reference"
fi

# ---- measuring ----
# shellcheck disable=SC2034 # cpu_samples is filled and read through name references
declare -A samples=() cpu_samples=() peak_kib=()
labels=()

now() { date +%s.%N; }

add_sample() { # array label value
    local -n into=$1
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
# "New & Improved" without the flushes: the same calls, the same data.
bound_once() { # command path
    measured "$bound_tool" "$1" -q -a improved --code-file "$code_file" "$2"
}

# ccrypt and openssl write through a temporary file, flushed and renamed, as the floor does.
through_temporary() { # command...: reads the large file on standard input
    "$@" <"$data" >"$work/other.tmp"
    sync "$work/other.tmp"
    mv -f "$work/other.tmp" "$data"
    sync "$work"
}
ccrypt_once() { # convert|deconvert
    local mode=-d
    [[ $1 == convert ]] && mode=-e
    through_temporary ccrypt "$mode" -q -K "$ccrypt_key"
}
# AES in counter mode is its own inverse: the same command converts and deconverts.
openssl_once() {
    through_temporary openssl enc -aes-256-ctr -nosalt -K "$aes_key" -iv "$aes_iv"
}

small_title="$small_files x 4 KiB"
medium_title="$medium_files x 1 MiB"
large_title="$size_mib MiB file"
lock_options=(--add-file-name --add-folder-name)

label_of() { # part step
    local -n title=${1}_title
    case $2 in
    floor) echo "$title: floor" ;;
    bound) echo "$title: bound (improved, no flush)" ;;
    locks) echo "$title: improved, ${lock_options[*]}" ;;
    ccrypt) echo "$title: ccrypt" ;;
    openssl) echo "$title: openssl enc -aes-256-ctr" ;;
    *) echo "$title: $2" ;;
    esac
}

run_step() { # part step convert|deconvert timed|untimed
    local part=$1 step=$2 command=$3 how=$4 label target
    label=$(label_of "$part" "$step")
    case $part in
    small) target=$small ;;
    medium) target=$medium ;;
    large) target=$data ;;
    esac
    case $step in
    floor) $how "$label" measured "$floor_tool" "$target" ;;
    bound) $how "$label" bound_once "$command" "$target" ;;
    locks) $how "$label" tessarin_once improved "$command" "$target" "${lock_options[@]}" ;;
    ccrypt) $how "$label" ccrypt_once "$command" ;;
    openssl) $how "$label" openssl_once ;;
    *) $how "$label" tessarin_once "$step" "$command" "$target" ;;
    esac
}

# The commands stack their changes on the same data and do not commute, so the even rounds undo
# the odd ones: the inverse of every command in the reverse order.
run_part() { # part rounds steps...
    local part=$1 rounds=$2 round i
    shift 2
    local order=()
    for step in "$@"; do labels+=("$(label_of "$part" "$step")"); done
    for ((round = 1; round <= rounds; round++)); do
        if ((round % 2 == 1)); then
            mapfile -t order < <(shuf -e "$@")
            for step in "${order[@]}"; do run_step "$part" "$step" convert timed; done
        else
            for ((i = ${#order[@]} - 1; i >= 0; i--)); do run_step "$part" "${order[i]}" deconvert timed; done
        fi
    done
    if ((rounds % 2 == 1)); then
        for ((i = ${#order[@]} - 1; i >= 0; i--)); do run_step "$part" "${order[i]}" deconvert untimed; done
    fi
}

if runs small; then
    echo "Timing $small_title, $folder_rounds rounds ..."
    run_part small "$folder_rounds" floor bound improved locks
    [[ $(digest "$small") == "$small_digest" ]] || fail "the small files changed: a convert and a deconvert did not restore them"
fi
if runs medium; then
    echo "Timing $medium_title, $folder_rounds rounds ..."
    run_part medium "$folder_rounds" floor bound improved
    [[ $(digest "$medium") == "$medium_digest" ]] || fail "the 1 MiB files changed: a convert and a deconvert did not restore them"
fi
if runs large; then
    echo "Timing a $large_title, $large_rounds rounds ..."
    steps=(floor bound original improved exchange)
    [[ $have_openssl == yes ]] && steps+=(openssl)
    [[ $have_ccrypt == yes ]] && steps+=(ccrypt)
    run_part large "$large_rounds" "${steps[@]}"
    cmp -s "$data" "$reference" || fail "the large file changed: a convert and a deconvert did not restore it"
fi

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
floor_of() { echo "${1%%: *}: floor"; } # label: the floor's label of the same data
bound_of() { echo "${1%%: *}: bound (improved, no flush)"; } # label: the bound's label of the same data

echo
echo "Tessarin benchmark: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "  machine:     $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
file_system=$(findmnt -no FSTYPE,SOURCE,OPTIONS -T "$work" 2>/dev/null || df -PT "$work" | awk 'NR == 2 { print $2, $1 }')
echo "  file system: $file_system"
echo "  data:        $work, page cache warm, sync before every timed command"
echo "  program:     $cli (code of $(wc -c <"$code_file") bytes)"
echo "  rounds:      $folder_rounds of each folder, $large_rounds of the large file; interleaved, in random order"
echo
printf "%-62s %8s %8s %8s %8s %8s %7s %9s\n" "wall seconds" median min max "x floor" "x bound" "CPU s" \
    "peak RSS"
for label in "${labels[@]}"; do
    m=$(median samples "$label")
    times_floor="-"
    [[ $label == *": floor" ]] || times_floor=$(ratio "$m" "$(median samples "$(floor_of "$label")")")
    times_bound="-"
    [[ $label == *": floor" || $label == "$(bound_of "$label")" ]] \
        || times_bound=$(ratio "$m" "$(median samples "$(bound_of "$label")")")
    cpu=$(median cpu_samples "$label")
    peak="-"
    [[ -v "peak_kib[$label]" ]] && peak=$(awk -v k="${peak_kib[$label]}" 'BEGIN { printf "%.1f MiB", k / 1024 }')
    printf "%-62s %8.3f %8.3f %8.3f %8s %8s %7s %9s\n" "$label" "$m" "$(minimum samples "$label")" \
        "$(maximum samples "$label")" "$times_floor" "$times_bound" "${cpu:--}" "$peak"
done
echo "  (x floor: against the floor on the same data; ccrypt and openssl write a temporary file,"
echo "  flush it, rename it over the file and flush the folder, as the floor does. x bound: against"
echo "  \"New & Improved\" with its flushes taken out, unsafe, on the same data)"

echo
echo "Targets (medians; by the fastest runs in brackets)"
missed=0
target() { # description value <=|< limit unit [note]
    local verdict
    verdict=$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN { print (op == "<" ? v < l : v <= l) ? "met   " : "MISSED" }')
    [[ $verdict == MISSED ]] && missed=1
    printf "  %s %-62s %6s %-8s %2s %-5s %s\n" "$verdict" "$1" "$2" "$5" "$3" "$4" "${6:-}"
}
against() { # floor|bound part step limit
    local label pair reference
    label=$(label_of "$2" "$3")
    reference=$("${1}_of" "$label")
    [[ -v "samples[$label]" && -v "samples[$reference]" ]] || return 0
    read -r -a pair <<<"$(ratio "$(median samples "$label")" "$(median samples "$reference")") \
        ($(ratio "$(minimum samples "$label")" "$(minimum samples "$reference")"))"
    target "${label#*: }, ${label%%: *}" "${pair[0]}" "<=" "$4" "x $1" "${pair[1]}"
}
runs small && {
    against bound small improved 1.15
    against floor small improved 0.4
    against floor small locks 0.4
}
runs medium && against floor medium improved 0.45
runs large && for algorithm in original improved exchange; do against floor large "$algorithm" 0.9; done
peak_label=""
for label in "${labels[@]}"; do
    [[ $label == *": floor" || $label == *"bound ("* || $label == *ccrypt* || $label == *openssl* \
        || ! -v "peak_kib[$label]" ]] && continue
    if [[ -z $peak_label ]] || ((peak_kib[$label] > peak_kib[$peak_label])); then peak_label=$label; fi
done
if [[ -n $peak_label ]]; then
    target "peak memory of tessarin-cli, any run" \
        "$(awk -v k="${peak_kib[$peak_label]}" 'BEGIN { printf "%.2f", k / 1024 }')" "<" 16 MiB "($peak_label)"
fi
exit $missed
