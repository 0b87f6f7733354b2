// The native end of the page bridge: the scripts that put it into pages,
// and the handler that checks each call and hands it to its operation.

#include <memory>

#include "shell/gtk_shell.h"
#include "shell/permissions.h"

namespace shell {
namespace {

// The script world that holds the bridge's relay and its message handler.
constexpr const char* bridge_world = "quorvi-bridge";
// The relay posts to this handler name. The handler is registered only in bridge_world, so only
// scripts in that world see it.
constexpr const char* handler_name = "quorviBridge";

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world = nullptr) {
    // Every script goes into the top frame only and is injected at document start, before the
    // page's own scripts.
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                                 nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Answers one call. The reply travels as JSON text, {ok, value} or {ok, error},
// so the relay settles the page's promise the same way for every outcome.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        // A handler that never answered still settles the page's promise.
        if (m_reply) send({{"ok", false}, {"error", "the operation gave no answer"}});
        g_object_unref(m_context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(const nlohmann::json& reply) {
        if (!m_reply) return;
        // Invalid UTF-8 in strings is replaced instead of throwing, so dump cannot fail while a
        // reply is being sent.
        const std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_string(m_context, text.c_str());
        webkit_script_message_reply_return_value(m_reply, value);
        g_object_unref(value);
        // Setting m_reply to null makes send take effect only once: a second resolve or reject,
        // and the destructor's fallback, are then ignored.
        webkit_script_message_reply_unref(m_reply);
        m_reply = nullptr;
    }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

// Both callbacks share one PendingReply. It is destroyed when the Responder and every copy a
// handler kept are gone, and it sends its fallback then if the call is still unanswered.
Responder responder_for(std::shared_ptr<PendingReply> reply) {
    return {[reply](nlohmann::json value) {
                reply->send({{"ok", true}, {"value", std::move(value)}});
            },
            [reply](std::string error) {
                reply->send({{"ok", false}, {"error", std::move(error)}});
            }};
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto& window = *static_cast<Window*>(data);
    const ShellState& state = window.shell();
    // The reply is wrapped before any check, so every early return below still settles the page's
    // promise.
    const Responder respond =
        responder_for(std::make_shared<PendingReply>(reply, jsc_value_get_context(value)));

    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        // With exceptions turned off, bad JSON parses to a discarded value, which then fails the
        // is_object test below.
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!message.is_object() || !message["command"].is_string() || !message["page"].is_string()) {
        respond.reject("malformed bridge call");
        return TRUE;
    }
    const std::string command = message["command"];
    const CallOrigin origin{window.window_label(), window.committed_url(),
                            url::parse(message["page"].get<std::string>())};
    // The grant is checked before the command table, so a caller without permission learns nothing
    // about whether the command exists.
    if (const auto refusal =
            check_permission(state.context.grant, state.context.config.frontend_url, origin, command)) {
        respond.reject(*refusal);
        return TRUE;
    }
    const auto found = state.commands.find(command);
    // A command whose handler is empty is known but refused, with the same message as an unknown
    // command.
    if (found == state.commands.end() || !found->second) {
        respond.reject(command + " is not available in this version of the app");
        return TRUE;
    }
    // Missing or non-object args become an empty object, so a handler can always treat args as an
    // object.
    const nlohmann::json& args = message["args"].is_object() ? message["args"] : nlohmann::json::object();
    found->second(CommandCall{args, window, state.context}, respond);
    // Returning TRUE tells WebKit that the reply is handled here, even when the handler answers
    // later through the Responder.
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, Window& window) {
    const ShellState& state = window.shell();
    const BridgeScripts& bridge = state.context.page_scripts;
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                           bridge_world);
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
                     G_CALLBACK(on_message), &window);

    // The order of the calls below sets the order in which the scripts run. The relay goes into
    // its isolated world, then the internals first in the page world, then the plugins' page
    // scripts, the shell's print routing and the bridge global. The plugins' namespaces come last,
    // so they can rely on the global already existing.
    add_script(manager, bridge.relay, bridge_world);
    add_script(manager, bridge.internals);
    for (const Plugin& plugin : state.plugins)
        for (const PageScript& script : plugin.page_scripts) add_script(manager, script.source);
    add_script(manager, bridge.shell_own);
    add_script(manager, bridge.global);
    for (const Plugin& plugin : state.plugins)
        for (const PageScript& script : plugin.bridge_namespaces) add_script(manager, script.source);
}

}  // namespace shell
