// Opens a page in Debian's Chromium (headless, through playwright-core) and
// reports what happened as one JSON line. Driven by the end-to-end tests.
//
// Usage: node browse.mjs '{"url": "...", "completion": "pass|404|500|abort",
//                          "evaluate": "js", "screenshot": "path.png"}'
import { chromium } from "playwright-core";

const task = JSON.parse(process.argv[2]);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const result = { posts: [], completionStatuses: [] };
try {
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 800, height: 500 } });
  const page = await context.newPage();
  page.on("request", (request) => {
    if (request.url().includes("/auth/complete")) result.posts.push({ method: request.method(), body: request.postData() });
  });
  page.on("response", (response) => {
    if (response.url().includes("/auth/complete")) result.completionStatuses.push(response.status());
  });
  if (task.completion && task.completion !== "pass") {
    await page.route("**/auth/complete", (route) =>
      task.completion === "abort" ? route.abort("connectionrefused") : route.fulfill({ status: Number(task.completion), body: "" }));
  }
  await page.goto(task.url);
  if (task.evaluate) {
    result.value = await page.evaluate(task.evaluate);
  } else {
    await page.waitForFunction(() => ["done", "error"].some((id) => document.getElementById(id)?.style.display === "block"));
    result.shown = await page.evaluate(() => ["loading", "done", "error"].filter(
      (id) => getComputedStyle(document.getElementById(id)).display !== "none"));
    result.errorMessage = await page.textContent("#error-msg");
  }
  if (task.screenshot) await page.screenshot({ path: task.screenshot });
} catch (error) {
  result.failure = String(error);
} finally {
  await browser.close();
}
console.log(JSON.stringify(result));
