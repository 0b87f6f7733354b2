#include "app/auth_server.h"

// The loopback sign-in server is not part of this build yet: the sending end
// is released at once, which closes the channel for the hand-off thread.
void start_auth_server(token_channel::Sender sender) { (void)sender; }
