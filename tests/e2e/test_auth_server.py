"""The real binary serves the sign-in callback page on 127.0.0.1:19543, and
runs on without it when the port is taken."""

import http.client
import socket
import unittest

from harness import App, DisplayTest, wait_until


class AuthServerTest(DisplayTest):
    def setUp(self):
        self.app = App(self.display)
        self.addCleanup(self.app.remove_home)
        self.addCleanup(self.app.stop)

    def test_serves_the_callback_page_on_the_loopback_port(self):
        self.app.start()
        wait_until(lambda: "[Quorvi] Auth callback server listening on port 19543\n" in self.app.stdout(), 20,
                   "the listening line")
        connection = http.client.HTTPConnection("127.0.0.1", 19543, timeout=10)
        connection.request("GET", "/auth/callback?from=test", headers={"Host": "localhost:19543"})
        response = connection.getresponse()
        page = response.read()
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(len(page), 1970)
        self.assertIn("Completando autenticación...".encode(), page)

    def test_runs_without_sign_in_when_the_port_is_taken(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 19543))
        holder.listen()
        self.start_and_load(self.app)
        self.assertEqual(self.server.run_in_page("return document.title"), "Quorvi (test stand-in)")
        self.assertIn("[Quorvi] Failed to start auth server: ", self.app.stderr())
        self.assertIn("Address already in use", self.app.stderr())
        self.assertNotIn("listening on port", self.app.stdout())


if __name__ == "__main__":
    unittest.main()
