#pragma once

// A URL parser and serialiser following the WHATWG URL Standard
// (https://url.spec.whatwg.org/). Parsing never throws: any input that the
// standard rejects, and any input that is not valid UTF-8, gives std::nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

struct Url {
    std::string scheme;  // lower case, without the trailing ':'
    std::string username;
    std::string password;
    std::optional<std::string> host;    // serialised: domain, dotted IPv4 or bracketed IPv6
    std::optional<std::uint16_t> port;  // never the scheme's default port
    std::vector<std::string> path;      // segments, or one element when the path is opaque
    bool has_opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The URL serialiser.
    std::string href() const;
    std::string href_without_fragment() const;
    // "null" for an opaque origin.
    std::string origin() const;

    // The values that the URL API's getters give.
    std::string protocol() const { return scheme + ':'; }
    std::string hostname() const { return host.value_or(""); }
    std::string host_and_port() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    bool is_special() const;
    bool operator==(const Url&) const = default;
};

// Parses `input` as an absolute URL, or as a reference relative to `base`.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

}  // namespace url
