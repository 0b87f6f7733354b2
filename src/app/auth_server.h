#pragma once

// The loopback end of the browser sign-in: serves the callback page and turns
// each completion the page posts into a token message.

#include "app/token_channel.h"
#include "net/http_server.h"

// Listens on 127.0.0.1 at the callback port and serves until receiving fails.
// Returns when the server cannot start or stops; the sending end is released then.
void start_auth_server(token_channel::Sender sender);

// The serve loop of start_auth_server, on a server that is already listening.
void serve_auth_requests(net::Server& server, token_channel::Sender sender);
