#!/usr/bin/env bash
# bench/run.sh <build folder>: builds the front ends the page benchmarks measure, runs every
# benchmark built in <build folder>/bench and every scripted one, and prints their figures, each
# section with the load average it ran at. A benchmark that fails is reported and the others still
# run; the script fails at the end when one did. Benchmarks are never part of the pass/fail path of
# the tests.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute before anything changes folder: every output lands in the build folder.
build="$(realpath -m "${1:?usage: bench/run.sh <build folder>}")"

shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
    echo "no benchmarks in $build/bench (configure with -DLIRN_BENCH=ON)" >&2
    exit 1
fi

failed=()
# section <title> <command…>: runs the command from the repository's root under a heading.
section() {
    local title="$1"
    shift
    echo "== $title"
    echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
    if ! (cd "$root" && "$@"); then
        echo "bench: \"$title\" failed" >&2
        failed+=("$title")
    fi
    echo
}

# Benchmarks whose stand-in (or the host's companion) binds its fixed ports run in a network
# namespace of their own when the machine allows one.
with_own_ports() {
    if unshare -n true 2>/dev/null; then
        unshare -n bash -c 'ip link set lo up; exec "$@"' _ "$@"
    else
        "$@"
    fi
}

# The page benchmarks' front ends, built afresh: the browser suite's build (the stand-in on the test
# ports) for Chromium, and a build with its manifest for the size figures.
echo "== building the front ends the page benchmarks measure"
(cd "$root/web" &&
    npx vite build --mode browser-test --emptyOutDir --outDir "$build/web-dist-browser" --logLevel warn &&
    npx vite build --manifest --emptyOutDir --outDir "$build/web-dist-manifest" --logLevel warn) ||
    { echo "bench: the front ends did not build" >&2; exit 1; }
echo

for bench in "${benches[@]}"; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    case "$(basename "$bench")" in
    # Not Google Benchmarks: programs the scripted benchmarks below run.
    bench_webkit_minimal | bench_frame_watch) continue ;;
    esac
    section "$(basename "$bench")" "$bench" --benchmark_counters_tabular=true
done

# The desktop host under Xvfb: cold start, memory and invoke round trip beside the bare WebKitGTK
# program; start-up with its companion and the stop at exit; a project window's open, drag and
# fling. All need the host built with the automation switch, as `make bench` does.
host="$build/host/src/main/lirn"
if [ -x "$host" ]; then
    section "desktop start-up, memory and invoke round trip" with_own_ports node --import tsx bench/desktop_startup.ts "$build"
    section "host start-up with its companion, and the stop at exit" with_own_ports node --import tsx bench/hoststart.ts "$build"
    section "project window: open, drag and fling" with_own_ports node --import tsx bench/project_window.ts "$build"
    section "screenshot shortcut to overlay" with_own_ports node --import tsx bench/snip_capture.ts "$build"
    section "snip memory: overlay and ten pins, opened and closed" with_own_ports node --import tsx bench/snip_memory.ts "$build"
    section "main window drag" with_own_ports node --import tsx bench/main_window_drag.ts "$build"
    if [ -x "$build/test-tools/lirn-test-notification-service" ]; then
        section "download watch: detected frame to notification" with_own_ports node --import tsx bench/download_notify.ts "$build"
    fi
else
    echo "bench: $host was not built; the desktop benchmarks are left out" >&2
    failed+=("desktop benchmarks")
fi

section "import planning rules (5,000 files in 300 folders)" node --import tsx bench/import_plan.ts

# The page benchmarks, in WebKitGTK (the engine the product ships: the real host, or the bare
# WebKitGTK program) and in Chromium, each frame timed to the screen (bench/enginePage.ts).
section "project list (2,000 projects) and front-end size" with_own_ports node --import tsx bench/project_list.ts "$build"
section "import preview (5,000 files in 300 folders)" with_own_ports node --import tsx bench/import_preview.ts "$build"
section "notebook rendering, glossary linking and the journal editor" node --import tsx bench/notebook_render.ts "$build"
section "AI chat: a streamed answer" node --import tsx bench/chat_stream.ts "$build"

if [ ${#failed[@]} -gt 0 ]; then
    printf 'bench: failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
