#!/usr/bin/env bash
# bench/run.sh <build folder>: runs every benchmark built in <build folder>/bench and prints its
# figures. Benchmarks are never part of the pass/fail path of the tests.
set -euo pipefail
build="${1:?usage: bench/run.sh <build folder>}"

shopt -s nullglob
benches=("$build"/bench/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
    echo "no benchmarks in $build/bench (configure with -DLIRN_BENCH=ON)" >&2
    exit 1
fi
for bench in "${benches[@]}"; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    # Not a Google Benchmark: the comparison program of the desktop start-up figures below.
    [ "$(basename "$bench")" = bench_webkit_minimal ] && continue
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
    echo
done

# The desktop host: cold start, memory and invoke round trip under Xvfb (needs the host built with
# the automation switch, as `make bench` does).
if [ -x "$build/host/src/main/lirn" ] && [ -x "$build/bench/bench_webkit_minimal" ]; then
    echo "== desktop start-up, memory and invoke round trip"
    (cd "$(dirname "$0")/.." && node --import tsx bench/desktop_startup.ts "$(realpath "$build")")
fi

# The host with its companion: start to main window shown with the back end ready, and the stop at
# exit, under Xvfb.
if [ -x "$build/host/src/main/lirn" ] && [ -x "$build/host/src/main/lirn-api" ]; then
    echo "== host start-up with its companion, and the stop at exit"
    (cd "$(dirname "$0")/.." && node --import tsx bench/hoststart.ts "$(realpath "$build")")
fi

# A project window: open, drag follow and fling, under Xvfb.
if [ -x "$build/host/src/main/lirn" ]; then
    echo "== project window: open, drag and fling"
    (cd "$(dirname "$0")/.." && node --import tsx bench/project_window.ts "$(realpath "$build")")
fi

# Benchmarks whose stand-in binds its fixed ports run in a network namespace of their own when the
# machine allows one.
with_own_ports() {
    if unshare -n true 2>/dev/null; then
        (cd "$(dirname "$0")/.." && unshare -n bash -c 'ip link set lo up; exec "$@"' _ "$@")
    else
        (cd "$(dirname "$0")/.." && "$@")
    fi
}

# The screenshot shortcut to the overlay on screen, with the stand-in capturing the X display.
if [ -x "$build/host/src/main/lirn" ]; then
    echo "== screenshot shortcut to overlay"
    with_own_ports node --import tsx bench/snip_capture.ts "$(realpath "$build")"
fi

# The host's memory around a 3840 × 2160 overlay and ten pins, opened and closed three times.
if [ -x "$build/host/src/main/lirn" ]; then
    echo "== snip memory: overlay and ten pins, opened and closed"
    with_own_ports node --import tsx bench/snip_memory.ts "$(realpath "$build")"
fi

# The main window's own drag: lag behind the cursor and main-loop round trips, under Xvfb with the
# stand-in.
if [ -x "$build/host/src/main/lirn" ]; then
    echo "== main window drag"
    with_own_ports node --import tsx bench/main_window_drag.ts "$(realpath "$build")"
fi

# The download watch: a "detected" frame leaving the stand-in to the notification on a private
# session bus, main window minimised.
if [ -x "$build/host/src/main/lirn" ] && [ -x "$build/test-tools/lirn-test-notification-service" ]; then
    echo "== download watch: detected frame to notification"
    with_own_ports node --import tsx bench/download_notify.ts "$(realpath "$build")"
    echo
fi

# The main window's project list in Chromium against the stand-in, and the front end's size. The
# stand-in binds the browser suite's fixed ports, so this runs in a network namespace of its own
# when the machine allows one.
echo "== import planning rules (5,000 files in 300 folders)"
(cd "$(dirname "$0")/.." && node --import tsx bench/import_plan.ts)
echo

echo "== project list (2,000 projects) and front-end size"
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root/web" && npx vite build --mode browser-test --emptyOutDir --outDir "$(realpath -m "$build")/web-dist-browser" --logLevel warn \
    && npx vite build --manifest --emptyOutDir --outDir "$(realpath -m "$build")/web-dist-manifest" --logLevel warn)
list_bench=(node --import tsx bench/project_list.ts "$(realpath "$build")")
if unshare -n true 2>/dev/null; then
    (cd "$root" && unshare -n bash -c 'ip link set lo up; exec "$@"' _ "${list_bench[@]}")
else
    (cd "$root" && "${list_bench[@]}")
fi

# The import preview with a plan of 5,000 files, in Chromium against the stand-in (same ports).
echo
echo "== import preview (5,000 files in 300 folders)"
preview_bench=(node --import tsx bench/import_preview.ts "$(realpath "$build")")
if unshare -n true 2>/dev/null; then
    (cd "$root" && unshare -n bash -c 'ip link set lo up; exec "$@"' _ "${preview_bench[@]}")
else
    (cd "$root" && "${preview_bench[@]}")
fi

# The notebook's front end in Chromium: Markdown rendering, glossary linking, the journal editor.
echo "== notebook rendering, glossary linking and the journal editor"
(cd "$(dirname "$0")/.." && node --import tsx bench/notebook_render.ts)

# The AI sidebar's streamed answer in Chromium: 2,000 pieces of a 20 KB answer at 200 a second.
echo
echo "== AI chat: a streamed answer"
(cd "$(dirname "$0")/.." && node --import tsx bench/chat_stream.ts)
