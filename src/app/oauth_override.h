#pragma once

#include "shell/plugin.h"

// The navigation plugin's page-load hook: on every load event of a page whose
// address contains the product domain, runs the script that sends the hosted
// app's Google sign-in to the system browser. Failures are discarded.
void inject_oauth_override(shell::WebView& web_view, shell::PageLoadEvent event, const url::Url& page);

// The script with the callback port filled in.
const std::string& oauth_override_script();
