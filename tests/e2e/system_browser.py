#!/usr/bin/env python3
"""The system browser for the tests: registered as the default handler for
http and https, it records the URL it is given and opens it in headless
Chromium, which follows the sign-in through to the callback page.
Usage: system_browser.py RECORD_FILE SCREENSHOT URL"""

import json
import subprocess
import sys
from pathlib import Path

record, screenshot, url = sys.argv[1:4]
with open(record, "a") as f:
    f.write(url + "\n")
browse = Path(__file__).resolve().parent.parent / "browser" / "browse.mjs"
report = subprocess.run(["node", str(browse), json.dumps({"url": url, "screenshot": screenshot})],
                        capture_output=True, text=True, timeout=120)
with open(record + ".browser.json", "a") as f:
    f.write(report.stdout.strip().splitlines()[-1] + "\n" if report.stdout.strip() else report.stderr)
