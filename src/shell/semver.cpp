/*
 * Parses semantic version text such as "1.2.3-rc.1+build.5" by peeling off parts from the right.
 * First the build goes after the first '+', then the pre-release after the first '-' of what
 * remains, and finally the three dot-separated numbers. Any invalid part makes the whole parse
 * return nothing. to_string reassembles the same parts, leaving out empty ones.
 */
#include "shell/semver.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace shell {
namespace {

// A numeric identifier: digits, no leading zero unless it is "0".
std::optional<std::uint64_t> parse_number(std::string_view text) {
    // "0" passes, while "01" and "" are refused.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    // from_chars refuses a sign and values too large for 64 bits; the end check refuses trailing
    // text such as "1x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text, bool numbers_without_leading_zero) {
    std::size_t start = 0;
    while (true) {
        // Clamping npos to the size makes the last part end at the text's end. For example, "rc.1"
        // yields "rc" and then "1", while "rc..1" or a trailing dot yields an empty part and
        // fails.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty()) return false;
        const bool all_digits =
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!std::all_of(part.begin(), part.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
            return false;
        // Only pre-release numbers refuse leading zeros: "01" fails there but passes in a build,
        // and "0a" passes everywhere because it is not all digits.
        if (numbers_without_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
        if (dot == text.size()) return true;
        start = dot + 1;
    }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        // The build starts at the first '+', and the pre-release at the first '-' before it. For
        // example, "1.0.0-a-b+c" gives pre-release "a-b" and build "c".
        version.build = text.substr(plus + 1);
        if (!valid_identifiers(version.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = text.substr(dash + 1);
        if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto first_dot = text.find('.');
    const auto second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) return std::nullopt;
    const auto major = parse_number(text.substr(0, first_dot));
    const auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto patch = parse_number(text.substr(second_dot + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major, version.minor = *minor, version.patch = *patch;
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre_release.empty()) out += '-' + pre_release;
    if (!build.empty()) out += '+' + build;
    return out;
}

}  // namespace shell
