// The shell's service plugins. The two opening services hand URLs to the
// desktop's default handler for their scheme (browser, mail program,
// telephone handler) through GIO; neither ever runs a program a page names.

#include "shell/services.h"

#include <gio/gio.h>

#include "embedded.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/permissions.h"

namespace shell {
namespace {

// Hands `uri` to the default handler for its scheme and answers when it has started.
void launch_default_handler(const std::string& uri, Responder respond) {
    // The responder moves to the heap for the async call, and the completion callback takes back
    // ownership and frees it.
    auto* pending = new Responder(std::move(respond));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Responder> respond(static_cast<Responder*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                respond->resolve(nullptr);
            } else {
                respond->reject(std::string("Failed to open: ") + error->message);
                g_error_free(error);
            }
        },
        pending);
}

// {"with":"x"} counts as naming a program, while a missing key or {"with":null} does not.
bool names_a_program(const nlohmann::json& args) {
    return args.contains("with") && !args["with"].is_null();
}

// The pointer points into the call's arguments, so it is only valid while the handler runs.
const std::string* text_argument(const nlohmann::json& args, const char* name) {
    const auto found = args.find(name);
    return found != args.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

void open_url(const CommandCall& call, Responder respond) {
    const std::string* url = text_argument(call.args, "url");
    if (!url) return respond.reject("opener.open_url needs a url");
    // The scope and program check runs before anything is launched; its text is what the page
    // receives.
    if (const auto refusal =
            check_open_url(call.context.grant.open_url_scope, *url, names_a_program(call.args)))
        return respond.reject(*refusal);
    launch_default_handler(*url, std::move(respond));
}

// Kept alive across the D-Bus call so that the fallback still has the responder and the folders.
struct RevealRequest {
    Responder respond;
    std::vector<std::string> folders;  // file URIs of the items' folders
};

// Opens the folders one by one and stops at the first failure, rejecting the call; folders already
// opened stay open. The call resolves only when every folder has opened.
void open_folders_instead(RevealRequest* request) {
    const std::unique_ptr<RevealRequest> owner(request);
    for (const auto& folder : owner->folders) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(folder.c_str(), nullptr, &error)) {
            owner->respond.reject(std::string("Failed to show ") + folder + ": " + error->message);
            g_error_free(error);
            return;
        }
    }
    owner->respond.resolve(nullptr);
}

// Shows files in the desktop's file manager, or opens their folders where no
// file manager answers on the session bus.
void reveal_items(const CommandCall& call, Responder respond) {
    std::vector<std::string> paths;
    // "paths" wins when present. A single string or an array is accepted, and non-string array
    // entries are skipped.
    const auto& argument = call.args.contains("paths") ? call.args["paths"] : call.args["path"];
    if (argument.is_string()) paths.push_back(argument);
    if (argument.is_array())
        for (const auto& each : argument)
            if (each.is_string()) paths.push_back(each);
    if (paths.empty()) return respond.reject("opener.reveal_items needs a path or a list of paths");

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    std::vector<std::string> folders;
    for (const auto& path : paths) {
        // A relative path cannot become a file URI, so one such path rejects the whole call.
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) return respond.reject("Not an absolute path: " + path);
        g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
        gchar* folder = g_path_get_dirname(path.c_str());
        gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
        folders.emplace_back(folder_uri ? folder_uri : "");
        g_free(folder_uri);
        g_free(folder);
    }

    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto* pending = new RevealRequest{std::move(respond), std::move(folders)};
    // Without a session bus, the call falls straight back to opening the folders.
    if (!bus) {
        g_variant_builder_clear(&uris);
        return open_folders_instead(pending);
    }
    // ShowItems takes the URIs and an empty startup id, with a timeout of 5000 ms. Any error, such
    // as no file manager being present, falls back to opening the folders.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<RevealRequest*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
                g_error_free(error);
                return open_folders_instead(pending);
            }
            g_variant_unref(reply);
            pending->respond.resolve(nullptr);
            delete pending;
        },
        pending);
    // Drops the reference that g_bus_get_sync returned.
    g_object_unref(bus);
}

void shell_open(const CommandCall& call, Responder respond) {
    const std::string* path = text_argument(call.args, "path");
    if (!path) return respond.reject("shell.open needs a path");
    // Unlike open_url, naming a program is refused before any other check.
    if (names_a_program(call.args)) return respond.reject("Opening with a named program is not allowed");
    if (!shell_open_allowed(*path)) return respond.reject("Not allowed to open " + *path);
    launch_default_handler(*path, std::move(respond));
}

}  // namespace

// Commands registered with no handler are known to the bridge but unavailable in this build.
Result<Plugin> shell_open_plugin() {
    return PluginBuilder("shell")
        .page_script({"shell_open_links", std::string(embedded::shell_open_links)})
        .bridge_namespace({"shell_api", std::string(embedded::shell_api)})
        .command("shell.open", shell_open)
        // Running programs is never offered to pages.
        .command("shell.execute", nullptr)
        .command("shell.spawn", nullptr)
        .command("shell.stdin_write", nullptr)
        .command("shell.kill", nullptr)
        .build();
}

Result<Plugin> open_url_plugin(LinkClickHandling link_clicks) {
    PluginBuilder builder("opener");
    // The link-click page script is added only when link handling is on; the bridge namespace and
    // commands are always registered.
    if (link_clicks == LinkClickHandling::on)
        builder.page_script({"open_url_links", std::string(embedded::open_url_links)});
    return builder.bridge_namespace({"opener_api", std::string(embedded::opener_api)})
        .command("opener.open_url", open_url)
        .command("opener.reveal_items", reveal_items)
        .command("opener.open_path", nullptr)
        .build();
}

}  // namespace shell
