#pragma once

// The shell's own service plugins: opening links and paths with the desktop's
// default handlers, and system notifications.

#include "shell/plugin.h"
#include "shell/result.h"

namespace shell {

// Windows needs its own notification page script; every other system shares one.
enum class NotificationScriptTarget { windows, other_systems };
enum class LinkClickHandling { on, off };

Result<Plugin> shell_open_plugin();
Result<Plugin> notification_plugin(NotificationScriptTarget target);
Result<Plugin> open_url_plugin(LinkClickHandling link_clicks);

}  // namespace shell
