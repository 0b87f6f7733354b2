// The notification service: pages' notifications become freedesktop
// notifications through libnotify. Showing one is a D-Bus round trip that can
// take long when no notification server answers, so every libnotify call runs
// on one worker thread of its own, and pages never wait for it.

#include <libnotify/notify.h>

#include "embedded.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/services.h"

namespace shell {
namespace {

// An owned copy of everything the worker needs, because the CommandCall is only valid while the
// handler runs; the worker deletes it.
struct SystemNotification {
    std::string app_name;
    std::string desktop_entry;
    std::string title;
    std::string body;
    std::string icon;
    std::string sound;
};

// Runs on the worker thread and takes ownership of the request. libnotify is initialised lazily,
// with the app name of the first request. If initialisation fails, that request is dropped
// silently.
void show(gpointer data, gpointer) {
    const std::unique_ptr<SystemNotification> request(static_cast<SystemNotification*>(data));
    if (!notify_is_initted() && !notify_init(request->app_name.c_str())) return;
    // An empty body or icon is passed as null rather than as an empty string.
    NotifyNotification* notification = notify_notification_new(
        request->title.c_str(), request->body.empty() ? nullptr : request->body.c_str(),
        request->icon.empty() ? nullptr : request->icon.c_str());
    // The desktop-entry hint carries the app's identifier, not its display name.
    notify_notification_set_hint(notification, "desktop-entry",
                                 g_variant_new_string(request->desktop_entry.c_str()));
    if (!request->sound.empty())
        notify_notification_set_hint(notification, "sound-name",
                                     g_variant_new_string(request->sound.c_str()));
    // Without a notification server this fails; the page has moved on long ago.
    notify_notification_show(notification, nullptr);
    g_object_unref(notification);
}

GThreadPool* notification_worker() {
    // Created once, on the first call. A limit of one thread in exclusive mode keeps one dedicated
    // thread and runs the requests one after another, in the order they were pushed.
    static GThreadPool* worker = g_thread_pool_new(show, nullptr, 1, TRUE, nullptr);
    return worker;
}

// A missing or non-string option gives an empty string.
std::string text_option(const nlohmann::json& options, const char* name) {
    const auto found = options.find(name);
    return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void notify(const CommandCall& call, Responder respond) {
    // The options can be nested under "options" or be the arguments themselves, so
    // {"options":{"title":"Hi"}} and {"title":"Hi"} behave the same.
    const nlohmann::json& options =
        call.args.contains("options") && call.args["options"].is_object() ? call.args["options"] : call.args;
    const Identity& identity = call.context.config.identity;
    const std::string product_name = identity.product_name.value_or(identity.identifier);
    std::string title = text_option(options, "title");
    if (title.empty()) title = product_name;
    g_thread_pool_push(
        notification_worker(),
        new SystemNotification{product_name, identity.identifier, title, text_option(options, "body"),
                               text_option(options, "icon"), text_option(options, "sound")},
        nullptr);
    // The page's call resolves with null as soon as the request is queued, before anything is
    // shown; a later failure is never reported back.
    respond.resolve(nullptr);
}

}  // namespace

Result<Plugin> notification_plugin(NotificationScriptTarget) {
    PluginBuilder builder("notification");
    // The two permission queries always answer granted, and no prompt is ever shown.
    builder.page_script({"notifications", std::string(embedded::notifications)})
        .bridge_namespace({"notification_api", std::string(embedded::notification_api)})
        .command("notification.notify", notify)
        .command("notification.is_permission_granted",
                 [](const CommandCall&, Responder respond) { respond.resolve(true); })
        .command("notification.request_permission",
                 [](const CommandCall&, Responder respond) { respond.resolve("granted"); });
    // Granted to pages, but not offered on this desktop.
    for (const char* name :
         {"notification.show", "notification.batch", "notification.cancel", "notification.get_active",
          "notification.get_pending", "notification.remove_active", "notification.create_channel",
          "notification.delete_channel", "notification.list_channels", "notification.register_action_types",
          "notification.register_listener", "notification.check_permissions",
          "notification.permission_state"})
        builder.command(name, nullptr);
    // The Result carries the builder's error when building fails.
    return builder.build();
}

}  // namespace shell
