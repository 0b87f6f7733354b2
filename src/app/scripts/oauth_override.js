// Sends the hosted app's Google sign-in to the system browser. The page's
// sign-in asks its Supabase client for the provider's URL, with the desktop
// app's loopback server as the redirect target, and the URL opens outside
// the window. Evaluated on every load of a product page; once per document.
(() => {
  if (window.__quorviOAuthPatched) return;
  window.__quorviOAuthPatched = true;

  const redirectTo = "http://localhost:{{CALLBACK_PORT}}/auth/callback";

  // The bridge is looked up only once the URL is known; each way out is
  // tried in turn, and the last resort is a new browser window.
  function openInBrowser(url) {
    const bridge = window.QuorviDesktop;
    const invoke = bridge && bridge.invoke;
    if (typeof invoke !== "function") {
      window.open(url, "_blank");
      return;
    }
    invoke("opener.open_url", { url })
      .catch(() => invoke("shell.open", { path: url }))
      .catch(() => window.open(url, "_blank"));
  }

  const timer = setInterval(() => {
    if (typeof supabaseClient === "undefined") return;
    clearInterval(timer);
    const pageSignIn = window.signInWithGoogle;

    window.signInWithGoogle = async function signInWithGoogle() {
      console.log("[Quorvi Desktop] Intercepting Google OAuth \u2192 external browser");
      try {
        const { data, error } = await supabaseClient.auth.signInWithOAuth({
          provider: "google",
          options: { redirectTo, queryParams: { prompt: "select_account" }, skipBrowserRedirect: true },
        });
        if (error) {
          console.error("[Quorvi Desktop] OAuth error:", error);
          return;
        }
        if (data && data.url) openInBrowser(data.url);
      } catch (exception) {
        console.error("[Quorvi Desktop] OAuth override error:", exception);
        if (pageSignIn) {
          try {
            pageSignIn();
          } catch {
            // The page's own sign-in reports its own failures.
          }
        }
      }
    };
    console.log("[Quorvi Desktop] OAuth override installed");
  }, 200);
})();
