// Test builds only: a timer on the main loop that writes down how late each of its ticks came,
// so benchmarks can show whether the loop ever stalled (LIRN_MAIN_LOOP_PROBE names the file).
#include "platform/gtk/gtk_backend.hpp"

#ifdef LIRN_AUTOMATION

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace plat::gtk {
namespace {

constexpr guint kProbeIntervalMs = 4;

struct Probe {
    std::FILE* out = nullptr;
    gint64 last_tick_us = 0;
};

// One line per tick: the wall-clock time in ms and the time since the previous tick in ms.
gboolean probe_tick(gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    const gint64 now_us = g_get_monotonic_time();
    if (probe->last_tick_us != 0) {
        std::fprintf(probe->out, "%lld %.3f\n", static_cast<long long>(g_get_real_time() / 1000),
                     static_cast<double>(now_us - probe->last_tick_us) / 1000.0);
        std::fflush(probe->out);
    }
    probe->last_tick_us = now_us;
    return G_SOURCE_CONTINUE;
}

}  // namespace

void start_main_loop_probe() {
    const char* path = std::getenv("LIRN_MAIN_LOOP_PROBE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::FILE* out = std::fopen(path, "a");
    if (out == nullptr) {
        return;
    }
    // Lives as long as the process: the probe runs until the loop ends.
    auto* probe = new Probe{out, 0};
    g_timeout_add_full(G_PRIORITY_DEFAULT, kProbeIntervalMs, &probe_tick, probe, nullptr);
}

}  // namespace plat::gtk

#endif
