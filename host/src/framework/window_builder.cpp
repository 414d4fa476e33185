/*
 * Collects the settings of a new window and then has the runtime create it. Setters write into the
 * builder's own `WindowConfig` and return the builder, so calls can be chained; start-up scripts
 * and the page-load hook are kept beside it. Nothing reaches the platform before `build()`, which
 * copies everything into a job for the main thread and returns that job's result.
 */
#include "framework/window_builder.hpp"

#include "framework/app.hpp"
#include "framework/detail/runtime.hpp"

namespace fw {

// Starts from the defaults of `WindowConfig` and fills in label and address. It sets `create`
// itself, whereas an entry taken from the configuration keeps the value it came with.
WebviewWindowBuilder::WebviewWindowBuilder(const App& app, std::string label, WindowUrl url)
    : rt_(app.runtime()) {
    config_.label = std::move(label);
    config_.url = std::move(url);
    config_.create = true;
}

WebviewWindowBuilder::WebviewWindowBuilder(const App& app, WindowConfig config)
    : rt_(app.runtime()), config_(std::move(config)) {}

// The entry is copied, so later setter calls change this builder and leave the application's
// configuration as it was.
WebviewWindowBuilder WebviewWindowBuilder::from_config(const App& app, const WindowConfig& config) {
    return WebviewWindowBuilder(app, config);
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string v) {
    config_.title = std::move(v);
    return *this;
}
// Width and height are set as a pair, here and in the two limits below, so a builder call cannot
// leave one of them at an older value.
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double w, double h) {
    config_.width = w;
    config_.height = h;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double w, double h) {
    config_.min_width = w;
    config_.min_height = h;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::max_inner_size(double w, double h) {
    config_.max_width = w;
    config_.max_height = h;
    return *this;
}
// Leaves `center` alone: both settings can be present at once, and the builder does not choose
// between them.
WebviewWindowBuilder& WebviewWindowBuilder::position(double x, double y) {
    config_.x = x;
    config_.y = y;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::center(bool v) {
    config_.center = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::visible(bool v) {
    config_.visible = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::focused(bool v) {
    config_.focus = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::decorations(bool v) {
    config_.decorations = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::resizable(bool v) {
    config_.resizable = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::transparent(bool v) {
    config_.transparent = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::shadow(bool v) {
    config_.shadow = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::always_on_top(bool v) {
    config_.always_on_top = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::skip_taskbar(bool v) {
    config_.skip_taskbar = v;
    return *this;
}
// Passing an empty value clears a theme that came from the configured entry.
WebviewWindowBuilder& WebviewWindowBuilder::theme(std::optional<Theme> v) {
    config_.theme = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::background_color(Rgba v) {
    config_.background_color = v;
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string source,
                                                                  bool main_frame_only) {
    // Scripts add up in the order of the calls, unlike the other settings, where the last call
    // wins.
    scripts_.push_back(InitScript{std::move(source), main_frame_only});
    return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_page_load(PageLoadHook hook) {
    // There is room for one hook, so a second call replaces the first.
    hook_ = std::move(hook);
    return *this;
}

// A builder made from an application without a runtime gets an error here; the constructors and
// setters accept that state silently.
Result<WebviewWindow> WebviewWindowBuilder::build() {
    if (!rt_) {
        return std::unexpected(std::string("no application"));
    }
    auto* rt = rt_.get();
    return rt_->call_on_main<Result<WebviewWindow>>(
        [rt, config = config_, scripts = scripts_, hook = hook_]() {
            return rt->create_window(config, scripts, hook);
        });
}

}  // namespace fw
