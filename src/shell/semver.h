#pragma once

// Semantic versions (https://semver.org): MAJOR.MINOR.PATCH with optional
// pre-release and build parts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    std::string to_string() const;
    bool operator==(const SemanticVersion&) const = default;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace shell
