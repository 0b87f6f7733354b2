#include "shell/services.h"

#include "shell/application.h"

namespace shell {

Result<Plugin> shell_open_plugin() { return PluginBuilder("shell").build(); }

Result<Plugin> notification_plugin(NotificationScriptTarget) { return PluginBuilder("notification").build(); }

Result<Plugin> open_url_plugin(LinkClickHandling) { return PluginBuilder("opener").build(); }

}  // namespace shell
