/*
 * Parses the host part of a URL into its serialized form, or nullopt on failure. parse_host picks
 * the path: bracketed text goes to the IPv6 parser and serializer, opaque hosts are only checked
 * and percent-encoded, and domains are percent-decoded, converted label by label to ASCII through
 * libidn2, checked for forbidden characters and, when the last label is numeric, reparsed as IPv4.
 * Each helper works on its own input; none keeps state.
 */
#include "url/host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "url/encoding.h"

namespace url::detail {
namespace {

bool is_forbidden_host_code_point(char32_t c) {
    // The length is given explicitly because the list begins with a NUL byte; code points at or
    // above 0x80 are never forbidden here.
    static constexpr std::string_view forbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
    return c < 0x80 && forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Always returns at least one part: "" gives one empty part, "a..b" gives "a", "" and "b", and a
// trailing dot gives a trailing empty part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1)
        parts.push_back(text.substr(start, dot - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The IPv4 number parser; values past 2^32 are clamped, since they fail anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    // "0x1F" reads as hex 31, "017" as octal 15, and "09" fails since 9 is not an octal digit;
    // "0x" alone gives 0.
    if (input.size() >= 2 && input[0] == '0' && (input[1] | 0x20) == 'x') {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        if (digit >= radix) return std::nullopt;
        // Clamping at 2^40 keeps the value from overflowing while still above any limit parse_ipv4
        // accepts, so long inputs fail there.
        value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
    }
    return value;
}

bool ends_in_a_number(std::string_view input) {
    auto parts = split_on_dots(input);
    // One trailing dot is ignored: "1.2.3.4." tests "4". A lone "" is not a number, and
    // "example.123" counts as one, which sends it to parse_ipv4.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));

    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift) out += '.';
    }
    return out;
}

// The IPv6 parser, step by step as the standard writes it.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::u32string_view input) {
    std::array<std::uint16_t, 8> address{};
    int piece_index = 0;
    std::optional<int> compress;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };

    // A leading "::" reserves piece 0 and sets compress to 1, so "::1" stores 1 in piece 1 before
    // the move below.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return std::nullopt;
        pointer += 2;
        compress = ++piece_index;
    }
    while (pointer < input.size()) {
        if (piece_index == 8) return std::nullopt;
        if (at(pointer) == ':') {
            if (compress) return std::nullopt;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            const char32_t c = ascii_lower(at(pointer));
            value = value * 16 + (is_ascii_digit(c) ? c - '0' : c - 'a' + 10);
            ++pointer, ++length;
        }
        // A '.' means the digits just read start an embedded IPv4 address; the pointer rewinds to
        // reread them as decimal, and at most six hex pieces may precede it so the four numbers
        // fill the last two pieces.
        if (at(pointer) == '.') {
            if (length == 0) return std::nullopt;
            pointer -= length;
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (pointer < input.size()) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(at(pointer))) return std::nullopt;
                while (is_ascii_digit(at(pointer))) {
                    const unsigned number = at(pointer) - '0';
                    // A number may not have a leading zero: "01" fails, while "0" alone is
                    // accepted.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++pointer;
                }
                // Two numbers fill one piece, the first as the high byte: "1.2" becomes 0x0102.
                address[piece_index] = address[piece_index] * 0x100 + *ipv4_piece;
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            if (pointer >= input.size()) return std::nullopt;
        } else if (pointer < input.size()) {
            return std::nullopt;
        }
        address[piece_index++] = static_cast<std::uint16_t>(value);
    }
    // Moves the pieces written after the "::" to the end. Example "1::2": pieces 1,0,2, compress
    // 2, piece_index 3, so one swap moves the 2 to piece 7, giving 1:0:0:0:0:0:0:2.
    if (compress) {
        int swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index, --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // Compress the first longest run of two or more zero pieces.
    int compress = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // The strict comparison keeps the first of equally long runs, and best_length starting at
        // 1 means a single zero piece is never compressed.
        if (j - i > best_length) compress = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (i == compress) {
            // Only a run at the start writes "::"; elsewhere the previous piece already wrote one
            // colon.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            // Leading zero digits are dropped but the last digit always prints, so a zero piece
            // appears as "0".
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            out += hex[digit];
        }
        if (i != 7) out += ':';
    }
    return out + "]";
}

std::optional<std::string> parse_opaque_host(std::u32string_view input) {
    std::string out;
    for (const char32_t c : input) {
        // '%' is allowed unchecked; every other code point is percent-encoded with the C0 control
        // set, so "é" becomes "%C3%A9".
        if (c != '%' && is_forbidden_host_code_point(c)) return std::nullopt;
        append_percent_encoded(out, c, EncodeSet::c0_control);
    }
    return out;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// Replaces the three full stops that UTS #46 maps to U+002E FULL STOP.
std::string unify_full_stops(std::string_view domain) {
    std::string out;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const std::string_view rest = domain.substr(i);
        if (rest.starts_with("\u3002") || rest.starts_with("\uFF0E") || rest.starts_with("\uFF61")) {
            out += '.';
            // Each of these full stops is three bytes in UTF-8; this plus the loop's increment
            // skips all three.
            i += 2;
        } else {
            out += domain[i];
        }
    }
    return out;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
    const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
    // Plain ASCII labels without "xn--" skip libidn2 and are only lower-cased; all others go to
    // libidn2 with non-transitional processing and NFC input.
    if (ascii && !starts_with_ace_prefix(label)) {
        std::string out(label);
        for (char& c : out) c = static_cast<char>(ascii_lower(c));
        return out;
    }
    char* converted = nullptr;
    const std::string text(label);
    if (idn2_to_ascii_8z(text.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return std::nullopt;
    // libidn2 allocated the result, so it is released with idn2_free once copied.
    const std::unique_ptr<char, decltype(&idn2_free)> owner(converted, &idn2_free);
    return std::string(converted);
}

// UTS #46 ToASCII with the URL Standard's options: non-transitional, no
// hyphen, STD3 or DNS length checks. libidn2 applies those checks to a whole
// domain, so each label goes to it on its own, and labels that are plain
// ASCII without a punycode prefix only need lower-casing.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const std::string unified = unify_full_stops(domain);
    std::string out;
    for (const auto label : split_on_dots(unified)) {
        const auto ascii = label_to_ascii(label);
        if (!ascii) return std::nullopt;
        out += *ascii + '.';
    }
    // Removes the dot added after the last label; a trailing dot in the input survives as an empty
    // label, so "Example.COM." becomes "example.com.". An empty domain yields an empty result and
    // fails.
    out.pop_back();
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, HostKind kind) {
    const auto code_points = decode_utf8(input);
    if (!code_points) return std::nullopt;
    // A host starting with '[' must end with ']'; the brackets are removed before IPv6 parsing and
    // added back by the serializer.
    if (!code_points->empty() && code_points->front() == '[') {
        if (code_points->back() != ']' || code_points->size() < 2) return std::nullopt;
        const auto address =
            parse_ipv6_pieces(std::u32string_view(*code_points).substr(1, code_points->size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    if (kind == HostKind::opaque) return parse_opaque_host(*code_points);

    // Domains are percent-decoded before IDNA, so "%C3%A9" reaches libidn2 as é; the decoded bytes
    // must still be valid UTF-8.
    const std::string domain = percent_decode(input);
    if (!decode_utf8(domain)) return std::nullopt;
    const auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) return std::nullopt;
    if (std::any_of(ascii_domain->begin(), ascii_domain->end(),
                    [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
    return ascii_domain;
}

}  // namespace url::detail
