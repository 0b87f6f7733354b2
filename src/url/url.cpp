/*
 * Turns URL text into a Url and writes a Url back out as text. parse decodes the UTF-8 input and
 * strips the leading and trailing C0 controls and spaces and every tab and newline. run_parser
 * then walks the cleaned code points through a state machine, one step per code point, filling the
 * Url's fields and sharing a single text buffer between states. A state hands its code point to
 * the next state by stepping the pointer back one. Host text goes to parse_host, and the Url
 * getters build the serialised pieces that href joins together.
 */
#include "url/url.h"

#include <algorithm>
#include <array>

#include "url/encoding.h"
#include "url/host.h"

namespace url {
namespace {

using namespace detail;

// Lies above the highest Unicode code point, U+10FFFF, so it can never match a decoded input
// character.
constexpr char32_t end_of_input = 0xFFFFFFFF;

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};
// The special schemes and their default ports; "file" is special but has no default port.
constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_special_scheme(std::string_view scheme) {
    return std::any_of(special_schemes.begin(), special_schemes.end(),
                       [&](const SpecialScheme& s) { return s.name == scheme; });
}

// Gives std::nullopt both for "file" and for any non-special scheme, so a port on such a URL never
// compares equal at the port state.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& s : special_schemes)
        if (s.name == scheme) return s.default_port;
    return std::nullopt;
}

bool is_windows_drive_letter(std::u32string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
           equals_ignoring_ascii_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty()) url.path.pop_back();
}

// Takes the base's credentials, host and port, as the relative states do.
void copy_authority(Url& url, const Url& base) {
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

// Counts UTF-8 lead bytes only, skipping 10xxxxxx continuation bytes, so "é" (two bytes) counts as
// one code point.
std::size_t count_code_points(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// The basic URL parser of the URL Standard, without state override.
std::optional<Url> run_parser(std::u32string_view input, const Url* base) {
    Url url;
    // The buffer collects the scheme, credentials, host, port or path segment of the state in
    // progress, and each state clears it when it hands over.
    State state = State::scheme_start;
    std::string buffer;
    // at_sign_seen and password_token_seen carry over between several '@' signs in the authority,
    // so only the first ':' ever splits username from password.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    // "If c is U+003F (?), set url's query to the empty string and state to
    // query state; if c is U+0023 (#), likewise for the fragment."
    const auto begin_query_or_fragment = [&](char32_t c) {
        if (c == '?') {
            url.query = "";
            state = State::query;
        } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
        }
        return c == '?' || c == '#';
    };

    // The pointer may step back one before the start ("decrease pointer by 1"),
    // so it is signed.
    for (std::ptrdiff_t pointer = 0;; ++pointer) {
        const auto size = static_cast<std::ptrdiff_t>(input.size());
        const char32_t c = pointer < size ? input[pointer] : end_of_input;
        // The code points after c; the min keeps substr in range when the pointer sits at or past
        // the end.
        const auto remaining = [&] { return input.substr(std::min<std::size_t>(pointer + 1, input.size())); };
        const auto remaining_starts_with = [&](char32_t x) {
            return !remaining().empty() && remaining()[0] == x;
        };
        // Read once before the switch, so a scheme set during this step is not reflected here; the
        // scheme state calls is_special() directly for that reason.
        const bool special = url.is_special();

        switch (state) {
            case State::scheme_start:
                if (is_ascii_alpha(c)) {
                    buffer += static_cast<char>(ascii_lower(c));
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    // At pointer 0 this gives -1, so after the increment no_scheme sees the first
                    // code point.
                    --pointer;
                }
                break;

            case State::scheme:
                if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += static_cast<char>(ascii_lower(c));
                } else if (c == ':') {
                    url.scheme = std::move(buffer);
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::file;
                    } else if (url.is_special() && base && base->scheme == url.scheme) {
                        state = State::special_relative_or_authority;
                    } else if (url.is_special()) {
                        state = State::special_authority_slashes;
                    } else if (remaining_starts_with('/')) {
                        state = State::path_or_authority;
                        ++pointer;
                    } else {
                        url.has_opaque_path = true;
                        url.path = {""};
                        state = State::opaque_path;
                    }
                } else {
                    buffer.clear();
                    state = State::no_scheme;
                    // No ':' ended the scheme, so the whole input is read again from its first
                    // code point as a scheme-less reference.
                    pointer = -1;
                }
                break;

            case State::no_scheme:
                // Relative to a base with an opaque path, only a reference that starts with '#'
                // can be resolved.
                if (!base || (base->has_opaque_path && c != '#')) return std::nullopt;
                if (base->has_opaque_path && c == '#') {
                    url.scheme = base->scheme;
                    url.path = base->path;
                    url.has_opaque_path = true;
                    url.query = base->query;
                    url.fragment = "";
                    state = State::fragment;
                } else {
                    state = base->scheme != "file" ? State::relative : State::file;
                    --pointer;
                }
                break;

            case State::special_relative_or_authority:
                // With the same special scheme as the base, "//" starts a new authority and
                // anything else resolves against the base.
                if (c == '/' && remaining_starts_with('/')) {
                    state = State::special_authority_ignore_slashes;
                    ++pointer;
                } else {
                    state = State::relative;
                    --pointer;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    --pointer;
                }
                break;

            case State::relative:
                url.scheme = base->scheme;
                if (c == '/' || (url.is_special() && c == '\\')) {
                    state = State::relative_slash;
                } else {
                    copy_authority(url, *base);
                    url.path = base->path;
                    url.query = base->query;
                    if (!begin_query_or_fragment(c) && c != end_of_input) {
                        url.query.reset();
                        shorten_path(url);
                        state = State::path;
                        --pointer;
                    }
                }
                break;

            case State::relative_slash:
                // For special schemes, a backslash counts as a slash, so "\\h" or "//h" starts a
                // new authority.
                if (special && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                } else {
                    // A lone slash keeps the base's credentials, host and port, and the path is
                    // read from the input, starting at the root.
                    copy_authority(url, *base);
                    state = State::path;
                    --pointer;
                }
                break;

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                // Two slashes are skipped here. Otherwise c is read again by the next state, which
                // skips any run of slashes and backslashes.
                if (c == '/' && remaining_starts_with('/'))
                    ++pointer;
                else
                    --pointer;
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --pointer;
                }
                break;

            case State::authority:
                if (c == '@') {
                    // A second '@' means the previous one belonged to the credentials, so it is
                    // put back, percent-encoded, ahead of the text gathered since.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    // The buffer holds only code points added with append_utf8, so it decodes back
                    // to the same sequence.
                    const std::u32string credentials = *decode_utf8(buffer);
                    for (const char32_t code_point : credentials) {
                        if (code_point == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_percent_encoded(password_token_seen ? url.password : url.username, code_point,
                                               EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (c == end_of_input || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return std::nullopt;
                    // Rewinds to the first code point after the last '@', or to the start of the
                    // authority, so the host state reads it again. With buffer "ex.com" and c at
                    // index p, the pointer becomes p-7 and then p-6 after the increment, which is
                    // the 'e'.
                    pointer -= static_cast<std::ptrdiff_t>(count_code_points(buffer)) + 1;
                    buffer.clear();
                    state = State::host;
                } else {
                    append_utf8(buffer, c);
                }
                break;

            case State::host:
                // A ':' inside brackets belongs to an IPv6 address, not the port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return std::nullopt;
                    url.host = parse_host(buffer, special ? HostKind::special : HostKind::opaque);
                    if (!url.host) return std::nullopt;
                    buffer.clear();
                    state = State::port;
                } else if (c == end_of_input || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    --pointer;
                    // Only special schemes need a host; a non-special URL can have an empty one.
                    if (special && buffer.empty()) return std::nullopt;
                    url.host = parse_host(buffer, special ? HostKind::special : HostKind::opaque);
                    if (!url.host) return std::nullopt;
                    buffer.clear();
                    state = State::path_start;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    append_utf8(buffer, c);
                }
                break;

            case State::port:
                if (is_ascii_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == end_of_input || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (!buffer.empty()) {
                        // Digits accumulate with a range check after each one, so a long digit run
                        // fails before it overflows. Leading zeros are fine: "00080" gives 80.
                        unsigned long port = 0;
                        for (const char digit : buffer) {
                            port = port * 10 + (digit - '0');
                            if (port > 65535) return std::nullopt;
                        }
                        if (default_port(url.scheme) == port)
                            url.port.reset();
                        else
                            url.port = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::path_start;
                    --pointer;
                } else {
                    // Any other code point in the port, such as a letter, fails the parse.
                    return std::nullopt;
                }
                break;

            case State::file:
                url.scheme = "file";
                // Every file URL has a host, even if it is empty, so it is serialised with "//".
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (!begin_query_or_fragment(c) && c != end_of_input) {
                        url.query.reset();
                        // When the input starts with a drive letter, the base path is discarded
                        // and not shortened, so "D:/x" replaces the base's drive.
                        if (!starts_with_windows_drive_letter(input.substr(pointer)))
                            shorten_path(url);
                        else
                            url.path.clear();
                        state = State::path;
                        --pointer;
                    }
                } else {
                    state = State::path;
                    --pointer;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_windows_drive_letter(
                                input.substr(std::min<std::size_t>(pointer, input.size()))) &&
                            !base->path.empty() && is_normalized_windows_drive_letter(base->path[0]))
                            url.path.push_back(base->path[0]);
                    }
                    state = State::path;
                    --pointer;
                }
                break;

            case State::file_host:
                if (c == end_of_input || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --pointer;
                    if (is_windows_drive_letter(buffer)) {
                        // The buffer is kept: the path state takes it as its first segment.
                        state = State::path;
                    } else if (buffer.empty()) {
                        url.host = "";
                        state = State::path_start;
                    } else {
                        auto host = parse_host(buffer, HostKind::special);
                        if (!host) return std::nullopt;
                        // A host of "localhost" on a file URL is serialised as the empty host.
                        if (*host == "localhost") host = "";
                        url.host = std::move(host);
                        buffer.clear();
                        state = State::path_start;
                    }
                } else {
                    append_utf8(buffer, c);
                }
                break;

            case State::path_start:
                if (special) {
                    state = State::path;
                    // A special path consumes one leading slash or backslash; any other code point
                    // starts the first segment.
                    if (c != '/' && c != '\\') --pointer;
                } else if (!begin_query_or_fragment(c) && c != end_of_input) {
                    state = State::path;
                    if (c != '/') --pointer;
                }
                break;

            case State::path: {
                const bool slash = c == '/' || (special && c == '\\');
                if (c == end_of_input || slash || c == '?' || c == '#') {
                    // A segment ends here. ".." drops the previous segment and, unless a slash
                    // follows, adds an empty one, so "/a/b/.." becomes "/a/". A final "." also
                    // leaves an empty segment, and "." before a slash adds nothing.
                    if (is_double_dot_segment(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot_segment(buffer) && !slash) {
                        url.path.emplace_back();
                    } else if (!is_single_dot_segment(buffer)) {
                        // The first segment of a file path written as "C|" is normalised to "C:".
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    // For a slash or end_of_input this does nothing, and the path state continues
                    // with the next segment.
                    begin_query_or_fragment(c);
                } else {
                    append_percent_encoded(buffer, c, EncodeSet::path);
                }
                break;
            }

            case State::opaque_path:
                if (c == '?' || c == '#') {
                    // Spaces that would end the path are dropped, so that the
                    // path still reads the same once the query or fragment goes.
                    auto& opaque = url.path[0];
                    // If the path is all spaces, find_last_not_of gives npos; npos + 1 wraps to 0,
                    // so the whole string is erased.
                    opaque.erase(opaque.find_last_not_of(' ') + 1);
                }
                if (!begin_query_or_fragment(c) && c != end_of_input) {
                    append_percent_encoded(url.path[0], c, EncodeSet::c0_control);
                }
                break;

            case State::query:
                if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != end_of_input) {
                    // Special schemes use their own query encode set, so the same characters may
                    // be encoded differently.
                    append_percent_encoded(*url.query, c,
                                           special ? EncodeSet::special_query : EncodeSet::query);
                }
                break;

            case State::fragment:
                if (c != end_of_input) append_percent_encoded(*url.fragment, c, EncodeSet::fragment);
                break;
        }

        if (pointer >= size) break;
    }
    return url;
}

}  // namespace

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::string Url::pathname() const {
    // An opaque path is stored as one element and returned as is, with no leading slash.
    if (has_opaque_path) return path.empty() ? std::string() : path[0];
    std::string out;
    // Each segment gets a leading '/', so ["a", ""] gives "/a/" and an empty path gives "".
    for (const auto& segment : path) out += '/' + segment;
    return out;
}

std::string Url::href_without_fragment() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        // The '@' appears only when there are credentials, and the ':' only when the password is
        // not empty.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += host_and_port();
    } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
        // Keeps a path that starts with "//" from reading as an authority.
        out += "/.";
    }
    out += pathname();
    // An empty but present query still writes '?', unlike search(), which returns "" for that
    // case.
    if (query) out += '?' + *query;
    return out;
}

std::string Url::href() const {
    std::string out = href_without_fragment();
    if (fragment) out += '#' + *fragment;
    return out;
}

std::string Url::port_text() const {
    return port ? std::to_string(*port) : std::string();
}

std::string Url::host_and_port() const {
    std::string out = hostname();
    if (port) out += ':' + port_text();
    return out;
}

std::string Url::search() const {
    // Returns "" both when there is no query and when the query is empty.
    return query && !query->empty() ? '?' + *query : std::string();
}

std::string Url::hash() const {
    return fragment && !fragment->empty() ? '#' + *fragment : std::string();
}

std::string Url::origin() const {
    // A blob URL takes its origin from the URL in its path, and only an http or https inner URL
    // gives a non-opaque origin.
    if (scheme == "blob") {
        const auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    // The special schemes other than "file" have a tuple origin; every other scheme gives "null".
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss")
        return scheme + "://" + host_and_port();
    return "null";
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    // Input that is not valid UTF-8 fails here, before any parsing.
    auto decoded = decode_utf8(input);
    if (!decoded) return std::nullopt;
    std::u32string& text = *decoded;

    // Leading and trailing C0 controls and spaces are stripped; tabs and
    // newlines anywhere are removed.
    const auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
    // The reverse search stops at first, so last is never before first. Input made only of
    // controls and spaces becomes empty.
    const auto first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
    const auto last =
        std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_c0_or_space).base();
    std::u32string cleaned;
    // Tabs, line feeds and carriage returns are removed from anywhere inside the text, not just at
    // its ends.
    std::copy_if(first, last, std::back_inserter(cleaned),
                 [](char32_t c) { return c != '\t' && c != '\n' && c != '\r'; });
    return run_parser(cleaned, base);
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
    // The base text must parse as a URL on its own; if it does not, the whole parse fails.
    const auto base_url = parse(base);
    if (!base_url) return std::nullopt;
    return parse(input, &*base_url);
}

}  // namespace url
