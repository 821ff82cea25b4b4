#!/usr/bin/env bash
# Compares two builds' bench figures: bench/compare.sh [options] OLD_BUILD NEW_BUILD [probe...]
#
# OLD_BUILD and NEW_BUILD are build folders made with -DVELTRANE_BENCH=ON (each holds bench/ and
# bin/; a bench program runs its own build's client). Each probe runs the same bench program
# of the two builds on the same inputs, the builds taking turns (old, new, then new, old, ...)
# so that a machine getting busier or quieter weighs on both alike. For every figure the best
# of the rounds (the least: all figures are processor times, smaller is better) and the worst
# of each build are printed with the ratio of the bests, new/old. A ratio over the threshold
# is flagged WORSE when the new build's best is also slower than the old build's worst run
# (else it is said to be within the old build's own spread: on a busy machine the runs of one
# build differ by more than 10% among themselves), and the script then ends with status 1.
# A probe that runs both builds at once is judged by each round's own ratio instead (both ran
# beside the same load): WORSE when the median of the rounds' ratios is over the threshold.
#
# Options: -r ROUNDS  rounds of each probe (default 3; each round runs both builds once)
#          -t PERCENT a figure this much worse is flagged (default 10)
#          -l        list the probes and exit
# Probes (default: all of them):
#   find      the Find bar's search over 99,999 mails with bodies of about a kilobyte, for
#             words in many, none and a few mails, the bodies in memory and read from
#             Mails.dat (bench_list_fill 99999 5 search): CPU ms of the window's thread, the
#             best of its five searches a word
#   contacts  the idle client beside 500,000 contacts (bench_window_stalls contacts 500000 1):
#             the client's CPU ms a second while idle and the CPU seconds of its start
#   idle      the two builds' clients idle at the same time on copies of one data folder of
#             500,000 contacts: the window thread's CPU ms a second over 30 s (on a busy
#             machine the bench's own 10 s, one build at a time, swing by more than the
#             difference of a pass that walks every contact)
#
# A probe is a function probe_NAME BUILD that runs its bench and prints one "figure<TAB>value"
# line per figure, or pair_NAME OLD NEW that runs both builds at once and prints
# "old|new<TAB>figure<TAB>value" lines; one that fails to run prints nothing, and its figures
# show as missing.
set -uo pipefail

rounds=3
threshold=10
while getopts "r:t:l" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    t) threshold=$OPTARG ;;
    l)
      echo "find contacts idle"
      exit 0
      ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ]; then
  echo "usage: $0 [-r rounds] [-t percent] OLD_BUILD NEW_BUILD [find|contacts|idle ...]" >&2
  exit 2
fi
old=$(cd "$1" && pwd) || exit 2
new=$(cd "$2" && pwd) || exit 2
shift 2
probes=("$@")
[ ${#probes[@]} -gt 0 ] || probes=(find contacts idle)

# "search ASCII, in many mails (33333 rows, bodies in memory)  median ... (best 112.0, ..."
probe_find() {
  "$1/bench/bench_list_fill" 99999 5 search 2>/dev/null |
    sed -n 's/^search \(.*\) ([0-9]* rows, bodies \(.*\))  *median .*(best  *\([0-9.]*\),.*/find \1, bodies \2\t\3/p'
}

# "run 1: start 1.62 s (1.58 s of CPU), idle 4.75 ms CPU a second"
probe_contacts() {
  "$1/bench/bench_window_stalls" contacts 500000 1 2>/dev/null |
    sed -n 's/^run [0-9]*: start [0-9.]* s (\([0-9.]*\) s of CPU), idle \([0-9.]*\) ms CPU a second.*/contacts 500000: idle ms CPU a second\t\2\ncontacts 500000: start s CPU\t\1/p'
}

work=$(mktemp -d /tmp/vt-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The CPU ms of a process's main thread so far (the scheduler's count).
thread_ms() { awk '{ printf "%.3f", $1 / 1e6 }' "/proc/$1/task/$1/schedstat" 2>/dev/null; }

# Both builds' clients idle side by side on copies of one data folder of 500,000 contacts (the
# old build's bench makes it once): on a busy machine what runs beside weighs on both alike.
# Both run on one processor, the first this script may use: on a machine of virtual processors
# one of them can cost a waking thread several times what another does. The build started first
# alternates with the rounds. The window thread's CPU ms a second over 30 s, from 40 s after the
# launch.
pair_idle() {
  if [ ! -d "$work/idle-data" ]; then
    local kept
    kept=$(BENCH_KEEP=1 "$1/bench/bench_window_stalls" contacts 500000 1 2>/dev/null |
      sed -n 's/^data folder kept: \(.*\)\/data\/$/\1/p')
    [ -n "$kept" ] && mv "$kept" "$work/idle-data"
    [ -d "$work/idle-data" ] || return 0
  fi
  local which dir h pids=() c0=() i order=(old new) cpu
  [ $(($3 % 2)) -eq 0 ] && order=(new old)
  cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
  for which in old new; do
    h=$work/idle-$which
    rm -rf "$h"
    cp -a "$work/idle-data" "$h"
    mkdir -p "$h/run"
    chmod 700 "$h/run"
  done
  for which in "${order[@]}"; do
    dir=$1
    [ "$which" = new ] && dir=$2
    h=$work/idle-$which
    env -i PATH="$PATH" VELTRANE_DATA="$h/data/" QT_QPA_PLATFORM=offscreen HOME="$h" \
      XDG_CONFIG_HOME="$h/config" XDG_RUNTIME_DIR="$h/run" taskset -c "$cpu" "$dir/bin/Veltrane" >/dev/null 2>&1 &
    pids+=($!)
  done
  sleep 40
  for i in 0 1; do c0[i]=$(thread_ms "${pids[i]}"); done
  sleep 30
  i=0
  for which in "${order[@]}"; do
    local c1
    c1=$(thread_ms "${pids[i]}")
    [ -n "${c0[i]}" ] && [ -n "$c1" ] &&
      awk -v w="$which" -v a="${c0[i]}" -v b="$c1" 'BEGIN { printf "%s\tcontacts 500000 side by side: idle ms CPU a second\t%.2f\n", w, (b - a) / 30 }'
    i=$((i + 1))
  done
  kill -TERM "${pids[@]}" 2>/dev/null
  wait "${pids[@]}" 2>/dev/null
  rm -rf "$work/idle-old" "$work/idle-new"
}

worse=0
for probe in "${probes[@]}"; do
  if declare -F "pair_$probe" >/dev/null; then
    how="both builds side by side"
    for ((r = 1; r <= rounds; ++r)); do
      echo "$probe: round $r of $rounds, $how" >&2
      "pair_$probe" "$old" "$new" "$r" | sed "s/^/$r\t/" >>"$work/$probe.rounds"
    done
  elif declare -F "probe_$probe" >/dev/null; then
    how="builds alternating"
    for ((r = 1; r <= rounds; ++r)); do
      order=(old new)
      [ $((r % 2)) -eq 0 ] && order=(new old)
      for which in "${order[@]}"; do
        dir=$old
        [ "$which" = new ] && dir=$new
        echo "$probe: round $r of $rounds, $which build" >&2
        "probe_$probe" "$dir" | sed "s/^/$which\t/" >>"$work/$probe"
      done
    done
  else
    echo "no probe $probe (probes: find contacts idle)" >&2
    exit 2
  fi
  echo "== $probe ($rounds rounds, $how; each build's best and worst run; lower is better)"
  paired=0
  if [ -f "$work/$probe.rounds" ]; then
    paired=1
    cut -f2- "$work/$probe.rounds" >"$work/$probe"
  fi
  # The best and worst value of each figure per build, figures in the order they first came.
  # A paired probe's rounds come first (round, build, figure, value): each round's ratio.
  awk -F'\t' -v limit="$threshold" -v paired="$paired" '
    FILENAME ~ /[.]rounds$/ { per[$3, $2, $1] = $4 + 0; rounds[$1] = 1; next }
    { key = $2; v = $3 + 0
      if (!(key in seen)) { seen[key] = 1; names[++n] = key }
      if (!((key, $1) in best) || v < best[key, $1]) best[key, $1] = v
      if (!((key, $1) in worst) || v > worst[key, $1]) worst[key, $1] = v }
    END {
      bad = 0
      if (n == 0) { print "no figures: the probe did not run in either build"; exit 1 }
      printf "%-58s %18s %18s %7s\n", "figure", "old best (worst)", "new best (worst)", "new/old"
      for (i = 1; i <= n; ++i) {
        k = names[i]
        if (!((k, "old") in best) || !((k, "new") in best)) {
          printf "%-58s %18s %18s %7s  MISSING\n", k, ((k, "old") in best) ? best[k, "old"] : "-",
                 ((k, "new") in best) ? best[k, "new"] : "-", "-"
          bad = 1
          continue
        }
        o = best[k, "old"]; w = best[k, "new"]
        ratio = o > 0 ? w / o : (w > 0 ? 99 : 1)
        flag = ""
        if (paired) {
          # The median of the ratios of the rounds: each ran both builds beside the same load.
          m = 0
          for (r in rounds)
            if (((k, "old", r) in per) && ((k, "new", r) in per) && per[k, "old", r] > 0)
              rr[++m] = per[k, "new", r] / per[k, "old", r]
          for (a = 2; a <= m; ++a)
            for (b = a; b > 1 && rr[b - 1] > rr[b]; --b) { t = rr[b]; rr[b] = rr[b - 1]; rr[b - 1] = t }
          med = m == 0 ? ratio : (m % 2 ? rr[(m + 1) / 2] : (rr[m / 2] + rr[m / 2 + 1]) / 2)
          flag = sprintf("  rounds'"'"' median %.2f", med)
          if (med > 1 + limit / 100) { flag = flag "  WORSE"; bad = 1 }
        } else if (ratio > 1 + limit / 100) {
          # Slower, but no slower than a run of the old build: the machine, not the build.
          if (w <= worst[k, "old"]) flag = "  slower, within the old build'"'"'s own spread"
          else { flag = "  WORSE"; bad = 1 }
        }
        printf "%-58s %8.2f (%7.2f) %8.2f (%7.2f) %7.2f%s\n", k, o, worst[k, "old"], w, worst[k, "new"], ratio, flag
      }
      exit bad
    }' $([ "$paired" = 1 ] && echo "$work/$probe.rounds") "$work/$probe" || worse=1
done
if [ $worse -ne 0 ]; then
  echo "a figure of the new build is more than $threshold% worse than the old build's (or missing)"
  exit 1
fi
echo "no figure of the new build is more than $threshold% worse than the old build's"
