#pragma once

// UTF-8 and percent-encoding helpers shared by the URL parser and the host parser.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above
// U+10FFFF); std::nullopt on any invalid sequence.
std::optional<std::u32string> decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);

// The percent-encode sets of the URL Standard, each a superset of the one before.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(char32_t c, EncodeSet set);
// UTF-8 percent-encodes `c` with `set` and appends the result to `out`.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);
std::string percent_decode(std::string_view input);

inline bool is_ascii_alpha(char32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

}  // namespace url::detail
