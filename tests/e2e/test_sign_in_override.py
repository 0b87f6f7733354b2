"""Google sign-in in the hosted app runs in the system browser: the override
script in product pages, as a table of page set-ups, and the whole road of
one sign-in from the window to the browser and back."""

import time
import unittest
import urllib.parse

from harness import ARTIFACTS, WindowTest, wait_until

REDIRECT = "http://localhost:19543/auth/callback"
PROVIDER = "https://accounts.google.com/o/oauth2/auth?redirect_to="

# Building blocks of a page set-up, run as the page's own head script.
PAGE_SIGN_IN = "var pageSignIns = 0; window.signInWithGoogle = () => { pageSignIns++; };"
CLIENT = ("var oauthRequests = []; var supabaseClient = {auth: {signInWithOAuth: async (request) => {"
          " oauthRequests.push(request); return %s; }}};")
GIVES_URL = "{data: {url: '%s' + encodeURIComponent(request.options.redirectTo)}, error: null}" % PROVIDER
RECORD_OPEN = "var opened = []; window.open = (url, target) => { opened.push([url, target]); return null; };"
# A stand-in bridge that refuses the commands named, recording every call.
FAKE_BRIDGE = ("var invoked = []; const refused = %s; window.QuorviDesktop = {invoke: (command, args) => {"
               " invoked.push(command); return refused.includes(command) ? Promise.reject('refused') :"
               " Promise.resolve(null); }};")

INSTALLED = ["log", "[Quorvi Desktop] OAuth override installed"]
INTERCEPTING = ["log", "[Quorvi Desktop] Intercepting Google OAuth \u2192 external browser"]
OAUTH_REQUEST = {"provider": "google", "options": {"redirectTo": REDIRECT, "queryParams": {"prompt": "select_account"},
                                                   "skipBrowserRedirect": True}}
SIGNED_URL = PROVIDER + urllib.parse.quote(REDIRECT, safe="")

STATE = """
  return {console: window.__console, pageSignIns: window.pageSignIns ?? null,
          oauthRequests: window.oauthRequests ?? null, invoked: window.invoked ?? null,
          opened: window.opened ?? null, patched: window.__quorviOAuthPatched ?? null};
"""


class OverrideTest(WindowTest):
    record_urls = True

    def load(self, address, head=""):
        """Shows `address` in the main window with `head` as the page's own head script."""
        if head:
            address += ("&" if "?" in address else "?") + "head=" + urllib.parse.quote(head)
        self.show(address)

    def run_case(self, head, later="", sign_in=True):
        """Loads a product page set up by `head`, runs `later` after load, lets
        the override's timer tick, calls the sign-in and returns the page's state."""
        self.app.opened_path.unlink(missing_ok=True)
        self.load("https://quorvi.app/", head)
        if later:
            self.page(later)
        self.page("await new Promise(r => setTimeout(r, 600));")
        if sign_in:
            self.page("if (window.signInWithGoogle) await window.signInWithGoogle();"
                      "await new Promise(r => setTimeout(r, 300));")
        return self.page(STATE)

    def test_the_override_in_product_pages(self):
        client = CLIENT % GIVES_URL
        cases = [
            # name, head, later, sign in?, what the page shows afterwards
            ("client defined late", PAGE_SIGN_IN, (CLIENT % GIVES_URL).replace("var ", "window."), True,
             {"console": [INSTALLED, INTERCEPTING], "pageSignIns": 0, "oauthRequests": [OAUTH_REQUEST]}),
            ("client as a top-level const", PAGE_SIGN_IN + client.replace("var supabaseClient", "const supabaseClient"),
             "", True, {"console": [INSTALLED, INTERCEPTING], "pageSignIns": 0, "oauthRequests": [OAUTH_REQUEST]}),
            ("no client ever", PAGE_SIGN_IN, "", True, {"console": [], "pageSignIns": 1, "patched": True}),
            ("sign-in before the first tick",
             PAGE_SIGN_IN + client + "document.addEventListener('DOMContentLoaded', () => window.signInWithGoogle());",
             "", False, {"console": [INSTALLED], "pageSignIns": 1, "oauthRequests": []}),
            ("no page function at install", client, "", True, {"console": [INSTALLED, INTERCEPTING],
                                                               "oauthRequests": [OAUTH_REQUEST]}),
            ("the client reports an error", PAGE_SIGN_IN + CLIENT % "{data: null, error: {message: 'boom'}}", "", True,
             {"console": [INSTALLED, INTERCEPTING, ["error", "[Quorvi Desktop] OAuth error:", '{"message":"boom"}']],
              "pageSignIns": 0}),
            ("the client throws", PAGE_SIGN_IN + CLIENT % "(() => { throw new Error('thrown'); })()", "", True,
             {"console": [INSTALLED, INTERCEPTING, ["error", "[Quorvi Desktop] OAuth override error:", "Error: thrown"]],
              "pageSignIns": 1}),
            ("the client rejects", PAGE_SIGN_IN + CLIENT % "Promise.reject(new Error('rejected'))", "", True,
             {"console": [INSTALLED, INTERCEPTING, ["error", "[Quorvi Desktop] OAuth override error:",
                                                    "Error: rejected"]], "pageSignIns": 1}),
            ("neither a URL nor an error", PAGE_SIGN_IN + CLIENT % "{data: {}, error: null}", "", True,
             {"console": [INSTALLED, INTERCEPTING], "pageSignIns": 0}),
            ("open-URL refused", client + RECORD_OPEN + FAKE_BRIDGE % '["opener.open_url"]', "", True,
             {"invoked": ["opener.open_url", "shell.open"], "opened": []}),
            ("both services refused", client + RECORD_OPEN + FAKE_BRIDGE % '["opener.open_url", "shell.open"]', "",
             True, {"invoked": ["opener.open_url", "shell.open"], "opened": [[SIGNED_URL, "_blank"]]}),
            ("no bridge", client + RECORD_OPEN + "window.QuorviDesktop = undefined;", "", True,
             {"opened": [[SIGNED_URL, "_blank"]], "console": [INSTALLED, INTERCEPTING]}),
        ]
        for name, head, later, sign_in, expected in cases:
            with self.subTest(name):
                state = self.run_case(head, later, sign_in)
                for key, value in expected.items():
                    self.assertEqual(state[key], value, f"{name}: {key}")

    def test_the_real_bridge_opens_the_provider_page_once(self):
        state = self.run_case(PAGE_SIGN_IN + CLIENT % GIVES_URL)
        self.assertEqual(state["console"], [INSTALLED, INTERCEPTING])
        wait_until(lambda: self.app.opened_urls(), 10, "the default browser")
        time.sleep(0.5)
        self.assertEqual(self.app.opened_urls(), [SIGNED_URL])

    def test_which_pages_get_the_script(self):
        for address, patched in [("https://accounts.google.com/?next=https://quorvi.app/", True),
                                 ("https://accounts.google.com/?next=https://QUORVI.APP/", None),
                                 ("https://accounts.google.com/Quorvi.App", None)]:
            with self.subTest(address):
                self.load(address)
                self.assertEqual(self.page("await new Promise(r => setTimeout(r, 300));"
                                           "return window.__quorviOAuthPatched ?? null"), patched)
        self.load("https://quorvi.app/")


class WholeRoadTest(WindowTest):
    """One sign-in end to end: the window, the system browser, the provider,
    the callback page, and back to the window."""

    @classmethod
    def prepare_app(cls, app):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        app.install_system_browser(ARTIFACTS / "road-callback-page.png")

    def test_a_google_sign_in_from_the_window_to_the_browser_and_back(self):
        self.show("https://quorvi.app/?head=" + urllib.parse.quote(PAGE_SIGN_IN + CLIENT % GIVES_URL))
        self.page("await new Promise(r => setTimeout(r, 600))")  # the override installs
        self.app.screenshot("road-window-before", self.server)

        self.click("#sign-in")
        fragment = "#access_token=ROAD-ACCESS&refresh_token=ROAD-REFRESH&expires_in=3600&token_type=bearer"
        landed = self.server.wait_for_report(lambda r: r["href"] == "https://quorvi.app/app" + fragment, timeout=90)
        self.assertEqual(landed["event"], "loaded")
        self.assertEqual(self.server.run_in_page("return document.getElementById('status').textContent"),
                         "Signed in: the session arrived from the browser.")
        self.app.screenshot("road-window-after", self.server)

        self.assertEqual(self.app.opened_urls(), [SIGNED_URL])
        self.assertEqual(self.app.browser_reports()[0]["shown"], ["done"])
        self.assertTrue(any(r[0] == "PROVIDER" for r in self.server.requests))
        output = self.app.stdout() + self.app.stderr()
        self.assertIn("[Quorvi] Auth tokens received, injecting into WebView\n", output)
        self.assertNotIn("ROAD-", output)


if __name__ == "__main__":
    unittest.main()
