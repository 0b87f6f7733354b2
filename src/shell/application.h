#pragma once

// The desktop shell: a GTK application whose windows each hold a WebKit web
// view, assembled from plugins, a setup hook and the application context.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/app_handle.h"
#include "shell/plugin.h"
#include "shell/result.h"

namespace shell {

// Builds a plugin, checking that its name can serve as a command prefix.
class PluginBuilder {
public:
    explicit PluginBuilder(std::string name);
    PluginBuilder& on_navigation(NavigationHook hook);
    PluginBuilder& on_page_load(PageLoadHook hook);
    PluginBuilder& page_script(PageScript script);
    PluginBuilder& bridge_namespace(PageScript script);
    // A handler may be empty: the command is known, and refused or unavailable.
    PluginBuilder& command(std::string name, CommandHandler handler);
    Result<Plugin> build();

private:
    Plugin m_plugin;
};

enum class RunEvent { ready, exit };

// Called once, on the main thread, after the configured windows exist. An
// error it returns is fatal.
using SetupHook = std::function<std::optional<Error>(const SharedAppHandle& app)>;
using RunCallback = std::function<void(RunEvent)>;

struct ShellState;

class Application {
public:
    explicit Application(std::unique_ptr<ShellState> state);
    Application(Application&&) noexcept;
    ~Application();

    // Runs the event loop on the calling (main) thread and ends the process
    // when the application quits: status 0, the code of an explicit exit
    // request, or 101 after a fatal failure in window creation or setup.
    [[noreturn]] void run(RunCallback callback);

private:
    std::unique_ptr<ShellState> m_state;
};

class ApplicationBuilder {
public:
    ApplicationBuilder();
    ApplicationBuilder& plugin(Plugin plugin);
    ApplicationBuilder& setup(SetupHook hook);
    // Fails when there is no display to open, or the identifier is not a
    // valid application id.
    Result<Application> build(AppContext context);

private:
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
};

}  // namespace shell
