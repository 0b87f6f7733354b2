// Feeds arbitrary bytes to the URL parser, on its own and against a base.
// Nothing may crash or trip a sanitizer, and a parsed URL must survive a
// round trip: serialising it and parsing the result gives the same URL.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

void check_round_trip(const url::Url& parsed) {
    const std::string href = parsed.href();
    const auto again = url::parse(href);
    if (!again || again->href() != href) {
        std::fprintf(stderr, "round trip failed: %s -> %s\n", href.c_str(),
                     again ? again->href().c_str() : "(failure)");
        std::abort();
    }
    (void)parsed.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = url::parse(input)) check_round_trip(*parsed);

    static const url::Url bases[] = {*url::parse("https://user:pw@quorvi.app:8080/a/b/c?q#f"),
                                     *url::parse("file:///C:/dir/file"), *url::parse("sc://host/path"),
                                     *url::parse("sc:opaque")};
    const auto& base = bases[size % std::size(bases)];
    if (const auto parsed = url::parse(input, &base)) check_round_trip(*parsed);
    return 0;
}
