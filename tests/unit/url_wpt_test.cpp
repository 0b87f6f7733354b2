// Runs the web-platform-tests URL cases through our parser as one table.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "url/url.h"

namespace {

nlohmann::json load(const std::string& name) {
    std::ifstream file(std::string(WPT_URL_DIR) + "/" + name);
    EXPECT_TRUE(file) << name;
    return nlohmann::json::parse(file);
}

// Cases that this parser is known to get wrong, with the reason. libidn2
// checks every non-ASCII label against IDNA2008 where UTS #46, with the URL
// Standard's options, does not: symbols such as U+2603 are disallowed there,
// and so are hyphens at the ends or in places 3 and 4, and labels over 63 bytes.
const std::map<std::string, std::string> expected_failures = {
    {"ftp://%e2%98%83", "IDNA2008 disallows the symbol U+2603"},
    {"https://%e2%98%83", "IDNA2008 disallows the symbol U+2603"},
    {"a\u2020--", "IDNA2008 hyphen rule in places 3 and 4"},
    {"-\u2020", "IDNA2008 leading hyphen rule"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020", "IDNA2008 63-byte label limit"},
};

std::string describe(const nlohmann::json& test) {
    std::ostringstream out;
    out << "input " << test["input"].dump();
    if (test.contains("base")) out << " base " << test["base"].dump();
    return out.str();
}

// Empty when the case passes, otherwise what went wrong.
std::string check_url_case(const nlohmann::json& test) {
    const std::string input = test["input"];
    const auto result =
        test["base"].is_null() ? url::parse(input) : url::parse(input, test["base"].get<std::string>());
    if (test.value("failure", false)) {
        if (result) return "parsed as " + result->href() + " but must fail";
        if (test["base"].is_null() && url::parse("about:blank", input))
            return "usable as a base but must fail";
        return "";
    }
    if (!result) return "failed to parse";
    const std::map<std::string, std::string> actual = {
        {"href", result->href()},       {"protocol", result->protocol()},  {"username", result->username},
        {"password", result->password}, {"host", result->host_and_port()}, {"hostname", result->hostname()},
        {"port", result->port_text()},  {"pathname", result->pathname()},  {"search", result->search()},
        {"hash", result->hash()},       {"origin", result->origin()},
    };
    std::string problems;
    for (const auto& [key, value] : actual) {
        if (test.contains(key) && test[key].get<std::string>() != value)
            problems += key + " is " + nlohmann::json(value).dump() + ", expected " + test[key].dump() + "; ";
    }
    return problems;
}

// Empty when the host case passes, otherwise what went wrong.
std::string check_host_case(const nlohmann::json& test) {
    const std::string input = test["input"];
    const auto result = url::parse("https://" + input + "/x");
    if (test["output"].is_null()) return result ? "parsed as " + result->href() + " but must fail" : "";
    const std::string output = test["output"];
    if (!result) return "failed to parse";
    if (result->hostname() != output || result->pathname() != "/x" ||
        result->href() != "https://" + output + "/x")
        return "gave " + result->href() + ", expected host " + output;
    return "";
}

// Runs every case of a WPT file through `check` and compares the failures
// with the expected-failures list, both ways.
void run_table(const std::string& file, std::string (*check)(const nlohmann::json&), int expected_total) {
    int passed = 0, total = 0;
    for (const auto& test : load(file)) {
        if (!test.is_object()) continue;
        ++total;
        const std::string problem = check(test);
        const bool expected_to_fail = expected_failures.contains(test["input"].get<std::string>());
        if (problem.empty()) {
            ++passed;
            EXPECT_FALSE(expected_to_fail) << "now passes, drop it from the list: " << describe(test);
        } else {
            EXPECT_TRUE(expected_to_fail) << describe(test) << ": " << problem;
        }
    }
    std::printf("%s: %d of %d cases pass\n", file.c_str(), passed, total);
    EXPECT_EQ(total, expected_total);
}

TEST(WptUrl, UrlTestData) {
    run_table("urltestdata.json", check_url_case, 866);
}

TEST(WptUrl, ToAsciiHosts) {
    run_table("toascii.json", check_host_case, 47);
}

TEST(Url, InvalidUtf8AndNulBytesFailCleanly) {
    EXPECT_FALSE(url::parse("https://quorvi.app/\xff"));
    EXPECT_FALSE(url::parse("https://quorvi.app/\xc0\xaf"));      // overlong '/'
    EXPECT_FALSE(url::parse("https://quorvi.app/\xed\xa0\x80"));  // a surrogate
    EXPECT_FALSE(url::parse(std::string("https://quo\0rvi.app/", 20)));
    const auto nul_in_path = url::parse(std::string("https://quorvi.app/a\0b", 22));
    ASSERT_TRUE(nul_in_path);
    EXPECT_EQ(nul_in_path->href(), "https://quorvi.app/a%00b");
}

}  // namespace
