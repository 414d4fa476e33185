#pragma once
// Creating a web-view window: from a configured window entry or from scratch, then adjusted.
//
//   auto window = fw::WebviewWindowBuilder::from_config(app, *app.config().find_window("main"))
//                     .visible(false)
//                     .decorations(false)
//                     .on_page_load([](fw::WebviewWindow& w, const fw::PageLoadEvent& e) { … })
//                     .build();

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/config.hpp"
#include "framework/result.hpp"
#include "framework/webview_window.hpp"

namespace fw {

class App;

struct PageLoadEvent {
    enum class Stage { Started, Finished };
    Stage stage = Stage::Started;
    std::string url;
};

using PageLoadHook = std::function<void(WebviewWindow&, const PageLoadEvent&)>;

struct InitScript {
    std::string source;
    bool main_frame_only = true;
};

class WebviewWindowBuilder {
  public:
    // A window with the framework's defaults (800 × 600, decorated, visible, …).
    WebviewWindowBuilder(const App& app, std::string label, WindowUrl url = {});
    // A window from a configured entry; every value of the entry is kept unless changed here.
    static WebviewWindowBuilder from_config(const App& app, const WindowConfig& config);

    WebviewWindowBuilder& title(std::string v);
    WebviewWindowBuilder& inner_size(double width, double height);  // logical
    WebviewWindowBuilder& min_inner_size(double width, double height);
    WebviewWindowBuilder& max_inner_size(double width, double height);
    WebviewWindowBuilder& position(double x, double y);  // logical
    WebviewWindowBuilder& center(bool v = true);
    WebviewWindowBuilder& visible(bool v);
    WebviewWindowBuilder& focused(bool v);
    WebviewWindowBuilder& decorations(bool v);
    WebviewWindowBuilder& resizable(bool v);
    WebviewWindowBuilder& transparent(bool v);
    WebviewWindowBuilder& shadow(bool v);
    WebviewWindowBuilder& always_on_top(bool v);
    WebviewWindowBuilder& skip_taskbar(bool v);
    WebviewWindowBuilder& theme(std::optional<Theme> v);
    WebviewWindowBuilder& background_color(Rgba v);
    // Runs in the top-level document before the page's own scripts, on every document load.
    WebviewWindowBuilder& initialization_script(std::string source, bool main_frame_only = true);
    WebviewWindowBuilder& on_page_load(PageLoadHook hook);

    // Creates the window (on the main thread; from another thread the call waits for it).
    Result<WebviewWindow> build();

    const WindowConfig& config() const { return config_; }
    const std::vector<InitScript>& init_scripts() const { return scripts_; }
    const PageLoadHook& page_load_hook() const { return hook_; }

  private:
    WebviewWindowBuilder(const App& app, WindowConfig config);
    std::shared_ptr<detail::Runtime> rt_;
    WindowConfig config_;
    std::vector<InitScript> scripts_;
    PageLoadHook hook_;
};

}  // namespace fw
