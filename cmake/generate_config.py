#!/usr/bin/env python3
"""Turns config/app.json, the main-window grant and the default window icon
into one C++ header of constants. Any missing or mistyped value stops the
build with a message naming it."""

import json
import sys


def fail(message):
    sys.exit(f"config error: {message}")


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        fail(f"{path}: {e}")


def get(record, path, kind):
    value = record
    for key in path.split("."):
        if not isinstance(value, dict) or key not in value:
            fail(f"missing {path}")
        value = value[key]
    if kind is int and isinstance(value, bool) or not isinstance(value, kind):
        fail(f"{path} must be {kind.__name__}")
    return value


def cpp_string(text):
    return json.dumps(text, ensure_ascii=False)


def string_list(values, name):
    if not all(isinstance(v, str) for v in values):
        fail(f"{name} must hold texts only")
    return "{" + ", ".join(cpp_string(v) for v in values) + "}"


def main(app_path, grant_path, icon_path, out_path):
    app = load(app_path)
    grant = load(grant_path)
    with open(icon_path, "rb") as f:
        icon = f.read()
    if len(icon) != 32 * 32 * 4:
        fail(f"{icon_path} must hold 32 x 32 RGBA pixels (4096 bytes), not {len(icon)}")

    s = lambda path: cpp_string(get(app, path, str))
    n = lambda path: get(app, path, int)
    backends = get(app, "allowed_services.auth_backend_domains", list)
    if len(backends) != 2:
        fail("allowed_services.auth_backend_domains must name two domains")
    icons = get(app, "bundle.icons", list)
    windows = get(grant, "windows", list)
    permissions = get(grant, "permissions", list)
    open_url_scope = grant.get("open_url_scope", [])
    if not isinstance(open_url_scope, list):
        fail("open_url_scope must be a list")

    port = n("urls.callback_port")
    if not 0 < port < 65536:
        fail("urls.callback_port must be a TCP port")
    for key in ("width", "height", "min_width", "min_height"):
        if n(f"main_window.{key}") <= 0:
            fail(f"main_window.{key} must be positive")

    icon_bytes = ",".join(str(b) for b in icon)
    header = f"""// Generated at build time from config/; edit those files instead.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace settings {{

inline constexpr std::string_view product_name = {s("identity.product_name")};
inline constexpr std::string_view version = {s("identity.version")};
inline constexpr std::string_view identifier = {s("identity.identifier")};

inline constexpr std::string_view package_display_name = {s("package.name")};
inline constexpr std::string_view package_name = {s("package.package_name")};
inline constexpr std::string_view description = {s("package.description")};
inline constexpr std::string_view authors = {s("package.authors")};

inline constexpr std::string_view product_domain = {s("urls.product_domain")};
inline constexpr std::string_view frontend_url = {s("urls.frontend_url")};
inline constexpr std::string_view app_url = {s("urls.app_url")};
inline constexpr std::uint16_t callback_port = {port};

inline constexpr std::array<std::string_view, 2> auth_backend_domains = {string_list(backends, "auth_backend_domains")};
inline constexpr std::string_view google_account_host = {s("allowed_services.google_account_host")};
inline constexpr std::string_view google_domain = {s("allowed_services.google_domain")};
inline constexpr std::string_view google_api_domain = {s("allowed_services.google_api_domain")};
inline constexpr std::string_view google_static_domain = {s("allowed_services.google_static_domain")};
inline constexpr std::string_view apple_domain = {s("allowed_services.apple_domain")};

inline constexpr std::string_view main_window_label = {s("main_window.label")};
inline constexpr std::string_view main_window_content = {s("main_window.content")};
inline constexpr std::string_view main_window_title = {s("main_window.title")};
inline constexpr double main_window_width = {n("main_window.width")};
inline constexpr double main_window_height = {n("main_window.height")};
inline constexpr double main_window_min_width = {n("main_window.min_width")};
inline constexpr double main_window_min_height = {n("main_window.min_height")};

inline constexpr std::array<std::string_view, {len(icons)}> bundle_icons = {string_list(icons, "bundle.icons")};

inline constexpr std::string_view grant_identifier = {cpp_string(get(grant, "identifier", str))};
inline constexpr bool grant_local_pages_only = {"true" if get(grant, "local_pages_only", bool) else "false"};
inline constexpr std::array<std::string_view, {len(windows)}> grant_windows = {string_list(windows, "windows")};
inline constexpr std::array<std::string_view, {len(permissions)}> grant_permissions = {string_list(permissions, "permissions")};
inline constexpr std::array<std::string_view, {len(open_url_scope)}> grant_open_url_scope = {string_list(open_url_scope, "open_url_scope")};

inline constexpr std::array<std::uint8_t, {len(icon)}> default_window_icon_rgba = {{{icon_bytes}}};

}}  // namespace settings
"""
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(header)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: generate_config.py APP_JSON GRANT_JSON ICON_RGBA OUT_HEADER")
    main(*sys.argv[1:])
