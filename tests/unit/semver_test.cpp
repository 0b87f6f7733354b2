/*
 * Tests semantic version parsing on one full version with pre-release and build parts, its round
 * trip through to_string, and a list of malformed strings that must be rejected.
 */
#include "shell/semver.h"

#include <gtest/gtest.h>

namespace {

TEST(SemanticVersion, ParsesValidVersionsAndRejectsTheRest) {
    const auto version = shell::parse_semantic_version("1.22.333-beta.2+build.7");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 22u);
    EXPECT_EQ(version->patch, 333u);
    EXPECT_EQ(version->pre_release, "beta.2");
    EXPECT_EQ(version->build, "build.7");
    EXPECT_EQ(version->to_string(), "1.22.333-beta.2+build.7");

    // Rejected forms include leading zeros in a number or numeric pre-release part, empty parts,
    // too few or too many numbers, and a major too large to hold.
    for (const char* invalid : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+",
                                "1..3", "-1.2.3", "1.2.3-a..b", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(shell::parse_semantic_version(invalid)) << invalid;
    }
}

}  // namespace
