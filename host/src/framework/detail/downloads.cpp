// Files our pages hand to the user (exports): the user chooses where each goes in the save
// dialog, which offers the download folder and the page's file name; cancelling saves nothing.
#include "framework/detail/runtime.hpp"
#include "framework/log.hpp"
#include "platform/dialogs.hpp"
#include "platform/download_file.hpp"
#include "text/url_mask.hpp"

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "framework";

}  // namespace

// Each path answers destination once: with nothing for a refusal, a failed dialog or a cancel, and
// with the path when the user chose one. Only blobs of our own pages in a known window get as far
// as the dialog.
void Runtime::on_download(plat::WindowId id, const plat::DownloadRequest& request,
                          plat::DownloadDestination destination) {
    if (record_by_id(id) == nullptr || !is_app_blob_url(request.url)) {
        log::info(kTarget, "refused a download of {}",
                  log::escape_untrusted(lirn::text::mask_url_userinfo(request.url)));
        destination(std::nullopt);
        return;
    }
    plat::SaveDialogSpec spec;
    spec.title = "另存为";
    // The page's suggestion passes through offered_file_name before it is joined to a folder.
    // Without a download folder the dialog starts from the bare name.
    const std::string name = plat::offered_file_name(request.suggested_name);
    auto folder = paths.resolve(BaseDirectory::Download);
    spec.default_path = folder ? (*folder / name).string() : name;
    // The dialog answers through a callback, so destination is moved into it and must not be used
    // here afterwards.
    platform->dialogs().save(
        spec, id, [destination = std::move(destination)](Result<std::vector<std::string>> chosen) {
            // An error and an empty choice both end as a cancel; only the error adds a warning.
            if (!chosen || chosen->empty()) {
                if (!chosen) {
                    log::warn(kTarget, "the save dialog failed: {}", chosen.error());
                }
                log::info(kTarget, "download cancelled");
                destination(std::nullopt);
                return;
            }
            destination(std::filesystem::path(chosen->front()));
        });
}

// Only logs the outcome; the window plays no part.
void Runtime::on_download_done(plat::WindowId, const std::filesystem::path& target,
                               const Status& status) {
    if (status) {
        log::info(kTarget, "download saved to {}", log::escape_untrusted(target.string()));
    } else {
        log::warn(kTarget, "download to {} failed: {}", log::escape_untrusted(target.string()),
                  status.error());
    }
}

}  // namespace fw::detail
