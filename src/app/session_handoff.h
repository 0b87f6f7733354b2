#pragma once

// Hands a session that a browser sign-in delivered to the main window.

#include <optional>
#include <string_view>

#include "app/token_channel.h"
#include "shell/app_handle.h"
#include "url/url.h"

// The address the main window opens for a token message: the app URL with
// the message as its fragment. Only an empty message or one that starts with
// '#' qualifies, so a message can never change the path or query.
std::optional<url::Url> handoff_url(std::string_view message);

// Waits on the token channel and navigates the main window for each message;
// returns when the channel is closed and empty.
void run_session_handoff(token_channel::Receiver receiver, shell::SharedAppHandle app);
