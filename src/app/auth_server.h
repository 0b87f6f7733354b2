#pragma once

#include "app/token_channel.h"

// Serves the browser's side of sign-in on the loopback interface and turns
// each completion into a token message. Returns when the server cannot start
// or stops; the sending end is released then.
void start_auth_server(token_channel::Sender sender);
