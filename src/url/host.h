#pragma once

// The host parser of the URL Standard: domains (through UTS #46 to-ASCII),
// IPv4 and IPv6 addresses, and the opaque hosts of non-special schemes.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

enum class HostKind { special, opaque };

// Parses the host text between the authority's '@' and its port (UTF-8) and
// returns the host serialised, or std::nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace url::detail
