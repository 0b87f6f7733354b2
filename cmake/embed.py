#!/usr/bin/env python3
"""Embeds files in a C++ header as std::string_view constants, byte for byte.
Usage: embed.py OUT_HEADER NAME=FILE [NAME=FILE ...]"""

import sys


def main(out_path, *pairs):
    lines = ["// Generated at build time; edit the embedded files instead.", "#pragma once", "",
             "#include <string_view>", "", "namespace embedded {", ""]
    for pair in pairs:
        name, path = pair.split("=", 1)
        with open(path, "rb") as f:
            data = f.read()
        values = ",".join(str(b if b < 128 else b - 256) for b in data)
        lines.append(f"inline constexpr char {name}_bytes[] = {{{values}{',' if data else ''}0}};")
        lines.append(f"inline constexpr std::string_view {name}({name}_bytes, {len(data)});")
        lines.append("")
    lines.append("}  // namespace embedded")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
