/*
 * Runs the manifest construction on a pthread with a chosen stack size and hands the result back
 * through a Job on the caller's stack. The caller blocks in the join, which keeps the Job alive
 * and makes its result visible before it is read.
 */
#include "main/manifest_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <optional>

#include "framework/thread_names.hpp"
#include "manifest/host_manifest.hpp"
#include "platform/thread_name.hpp"

namespace lirn::main {
namespace {

struct Job {
    // Stays empty until the thread stores a manifest or an error text.
    std::optional<std::expected<fw::HostManifest, std::string>> result;
};

void* build(void* data) {
    auto* job = static_cast<Job*>(data);
    plat::set_current_thread_name(fw::thread_names::kManifestBuilder);
    // An exception that left a thread's start function would end the process, so each one becomes
    // an error text here.
    try {
        job->result = lirn::manifest::build_host_manifest();
    } catch (const std::exception& e) {
        job->result = std::unexpected(std::string(e.what()));
    } catch (...) {
        job->result = std::unexpected(std::string("unknown failure"));
    }
    return nullptr;
}

}  // namespace

std::expected<fw::HostManifest, ManifestError> build_manifest_on_large_stack() {
    Job job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kManifestStackBytes);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &build, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // pthread_create returns its error number instead of setting errno, so rc goes to
        // strerror.
        return std::unexpected(ManifestError{
            ManifestFailure::ThreadNotCreated,
            std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)});
    }
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        return std::unexpected(ManifestError{ManifestFailure::BuildPanicked,
                                             job.result ? job.result->error() : "no result"});
    }
    return std::move(**job.result);
}

}  // namespace lirn::main
