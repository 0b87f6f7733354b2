// The sign-in callback server through its public interface: a real listener
// on a free loopback port, raw HTTP over real sockets.

#include "app/auth_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "embedded.h"
#include "support/raw_client.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The Host header the server accepts; its port is the fixed callback port, not the ephemeral port
// the test listener binds, so the host check is made against this name and port rather than the
// real socket.
const std::string own_host = "Host: localhost:19543\r\n";

class AuthServerTest : public testing::Test {
protected:
    void SetUp() override {
        net::Limits limits;
        limits.max_connections = 16;
        // Port 0 lets the OS pick a free port; port() reports the one actually bound.
        auto server = net::Server::bind("127.0.0.1:0", limits);
        ASSERT_TRUE(server.ok()) << server.error();
        m_server = std::move(server.value());
        // The sending end moves into the serve thread and the test keeps the receiving end, which
        // is what lets messages_after_stop drain it once serving has ended.
        auto [sender, receiver] = token_channel::make_channel();
        m_receiver.emplace(std::move(receiver));
        // Capture starts before the thread so every line the server prints lands in m_output; it
        // is read back in stop().
        testing::internal::CaptureStdout();
        m_serving = std::thread(serve_auth_requests, std::ref(*m_server), std::move(sender));
    }

    void TearDown() override { stop(); }

    // Stops the server; the serve loop ends and releases the sending end.
    void stop() {
        // Tests that want the messages call stop() and TearDown calls it again; the joinable check
        // turns the second call into a no-op so the capture ends exactly once.
        if (!m_serving.joinable()) return;
        m_server->stop();
        m_serving.join();
        m_output = testing::internal::GetCapturedStdout();
        // Failure messages went into the capture too; show them.
        if (HasFailure()) std::fputs(m_output.c_str(), stderr);
    }

    // Sends one request on its own connection and returns the whole reply.
    std::string exchange(const std::string& request) {
        // A new connection per call; read_all returns once the connection closes, so requests sent
        // through here carry Connection: close or are ones the server closes itself.
        RawClient client(m_server->port());
        client.send(request);
        return client.read_all();
    }

    // Every token message the server sent, once it has stopped.
    std::vector<std::string> messages_after_stop() {
        stop();
        // The channel is closed by now, so receive yields each queued message and then an empty
        // optional, which ends the loop.
        std::vector<std::string> messages;
        while (auto message = m_receiver->receive()) messages.push_back(*message);
        return messages;
    }

    std::uint16_t port() const { return m_server->port(); }
    const std::string& output() const { return m_output; }

    // Public so a test can reset it and drop the receiving end before any completion arrives.
    std::optional<token_channel::Receiver> m_receiver;

private:
    std::unique_ptr<net::Server> m_server;
    std::thread m_serving;
    std::string m_output;
};

std::string status_line(const std::string& reply) {
    // Everything before the first CRLF; with no CRLF, find returns npos and substr returns the
    // whole reply.
    return reply.substr(0, reply.find("\r\n"));
}

std::string body_of(const std::string& reply) {
    // Everything after the blank CRLF CRLF line that ends the headers.
    return reply.substr(reply.find("\r\n\r\n") + 4);
}

// Routing compares the raw request target by byte prefix: anything starting with /auth/callback
// gets the page, /auth/callbackXYZ included, while a changed case, a shorter prefix or an
// absolute-form target gets 404.
TEST_F(AuthServerTest, RoutesByThePrefixOfTheRawTarget) {
    const std::string page(embedded::callback_page);
    const struct {
        const char* target;
        bool callback_page;
    } cases[] = {
        {"/auth/callback", true},
        {"/auth/callback?code=1", true},
        {"/auth/callback/more", true},
        {"/auth/callbackXYZ", true},
        {"/auth/Callback", false},
        {"/auth/callbac", false},
        {"/", false},
        {"/favicon.ico", false},
        {"http://localhost:19543/auth/callback", false},
    };
    for (const auto& test : cases) {
        const std::string reply = exchange(std::string("GET ") + test.target + " HTTP/1.1\r\n" + own_host +
                                           "Connection: close\r\n\r\n");
        if (test.callback_page) {
            EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK") << test.target;
            // 1970 is the pinned byte length of the embedded callback page, so editing the page
            // means changing this number and the one in the HEAD check.
            EXPECT_THAT(reply,
                        HasSubstr("\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1970\r\n"));
            EXPECT_EQ(body_of(reply), page) << test.target;
        } else {
            EXPECT_EQ(status_line(reply), "HTTP/1.1 404 Not Found") << test.target;
            // The 404 body is the nine bytes of Not Found, and this charset is spelled UTF-8 in
            // upper case, unlike the page's.
            EXPECT_THAT(reply,
                        HasSubstr("\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 9\r\n"));
            EXPECT_EQ(body_of(reply), "Not Found") << test.target;
        }
    }
}

TEST_F(AuthServerTest, WritesTheWireFormInOrder) {
    const std::string reply = exchange("GET /nowhere HTTP/1.1\r\n" + own_host + "Connection: close\r\n\r\n");
    // The whole reply must match exactly: status line, a Server header, a GMT date, then
    // Content-Type and Content-Length in that order, with no other header in between.
    const std::regex form(
        "HTTP/1\\.1 404 Not Found\r\n"
        "Server: [^\r\n]+\r\n"
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} "
        "\\d\\d:\\d\\d:\\d\\d GMT\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Length: 9\r\n\r\nNot Found");
    EXPECT_TRUE(std::regex_match(reply, form)) << reply;
    // No Connection header is written back, even though the request asked to close.
    EXPECT_THAT(reply, Not(HasSubstr("Connection:")));

    // HEAD gets the page's headers and length but an empty body.
    const std::string head =
        exchange("HEAD /auth/callback HTTP/1.1\r\n" + own_host + "Connection: close\r\n\r\n");
    EXPECT_EQ(status_line(head), "HTTP/1.1 200 OK");
    EXPECT_THAT(head, HasSubstr("Content-Length: 1970\r\n\r\n"));
    EXPECT_EQ(body_of(head), "");

    // Offering chunked in TE switches the reply to chunked framing: 9 is the hex size of Not
    // Found, then the zero-size last chunk follows, and Content-Length is left out.
    const std::string chunked = exchange("GET /nowhere HTTP/1.1\r\n" + own_host +
                                         "TE: trailers, chunked\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(chunked, HasSubstr("Transfer-Encoding: chunked\r\n\r\n9\r\nNot Found\r\n0\r\n\r\n"));
    EXPECT_THAT(chunked, Not(HasSubstr("Content-Length")));
}

TEST_F(AuthServerTest, KeepsHttp11ConnectionsAndClosesHttp10Ones) {
    // HTTP/1.1 without Connection: close keeps the socket open, so read_until stops after the
    // first body instead of waiting for a close, and the same client then sends a second request.
    RawClient client(port());
    client.send("GET /a HTTP/1.1\r\n" + own_host + "\r\n");
    EXPECT_THAT(client.read_until("\r\n\r\nNot Found"), HasSubstr("HTTP/1.1 404"));
    client.send("GET /auth/callback HTTP/1.1\r\n" + own_host + "Connection: close\r\n\r\n");
    const std::string second = client.read_all();
    EXPECT_EQ(status_line(second), "HTTP/1.1 200 OK");
    EXPECT_TRUE(second.ends_with("</html>"));

    // HTTP/1.0 without keep-alive: the server closes after the reply.
    RawClient old(port());
    old.send("GET /auth/callback HTTP/1.0\r\n" + own_host + "\r\n");
    // The reply's status line carries the request's version, HTTP/1.0 here.
    EXPECT_EQ(status_line(old.read_all()), "HTTP/1.0 200 OK");
}

TEST_F(AuthServerTest, AnswersMalformedRequestsItself) {
    // These requests have no Host header and still get 400, so parse errors are answered before
    // any host check.
    EXPECT_EQ(status_line(exchange("NONSENSE\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(status_line(exchange("GET / HTTP/1.1\r\nBad Header\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    // Any Expect value other than 100-continue is answered with 417.
    EXPECT_EQ(status_line(exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
                                   "Expect: something-else\r\nContent-Length: 1\r\n\r\nx")),
              "HTTP/1.1 417 Expectation Failed");
    // Versions other than 1.0 and 1.1 get 505, and that reply itself is written as HTTP/1.1.
    const std::string version = exchange("GET /auth/callback HTTP/2.0\r\n" + own_host + "\r\n");
    EXPECT_EQ(status_line(version), "HTTP/1.1 505 HTTP Version Not Supported");
    EXPECT_EQ(body_of(version), "This server only supports HTTP versions 1.0 and 1.1");
}

TEST_F(AuthServerTest, CompletionsBecomeTokenMessagesInOrder) {
    // The whole body becomes one message; its length, 1 + 12 + 1 + 8 + 1 + 13 + 1 + 8 = 45, is
    // what the server logs, and the check below keeps the token text itself out of stdout.
    const std::string token = "#access_token=SECRET-A&refresh_token=SECRET-B";
    const std::string reply =
        exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
                 "Origin: http://localhost:19543\r\nSec-Fetch-Site: same-origin\r\n"
                 "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: " +
                 std::to_string(token.size()) + "\r\nConnection: close\r\n\r\n" + token);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    // The JSON body {"ok": true} is 12 bytes, and every completion reply carries a wildcard
    // Access-Control-Allow-Origin.
    EXPECT_THAT(reply, HasSubstr("\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
                                 "Content-Length: 12\r\n\r\n{\"ok\": true}"));

    // A query or more path after the prefix, any method, a chunked body.
    exchange("GET /auth/complete?x HTTP/1.1\r\n" + own_host + "Connection: close\r\n\r\n");
    const std::string options =
        exchange("OPTIONS /auth/complete/more HTTP/1.1\r\n" + own_host + "Connection: close\r\n\r\n");
    // OPTIONS gets no preflight treatment: no Allow-Methods header comes back.
    EXPECT_THAT(options, Not(HasSubstr("Access-Control-Allow-Methods")));
    // The chunks of 3 and 2 bytes are joined into the single message #abcd.
    exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n3\r\n#ab\r\n2\r\ncd\r\n0\r\n\r\n");
    // Not UTF-8: an empty message, still the same reply.
    const std::string invalid = exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
                                         "Content-Length: 3\r\nConnection: close\r\n\r\n#\xff\xfe");
    EXPECT_THAT(invalid, HasSubstr("{\"ok\": true}"));

    // The five messages arrive in request order because each exchange finishes before the next one
    // starts.
    EXPECT_THAT(messages_after_stop(), testing::ElementsAre(token, "", "", "#abcd", ""));
    EXPECT_THAT(output(), HasSubstr("[Quorvi] Auth complete, hash length: 45\n"));
    // The length-0 log lines come from the bodiless requests and the invalid UTF-8 body.
    EXPECT_THAT(output(), HasSubstr("[Quorvi] Auth complete, hash length: 0\n"));
    EXPECT_THAT(output(), Not(HasSubstr("SECRET")));
}

TEST_F(AuthServerTest, WritesContinueBeforeReadingTheBody) {
    RawClient client(port());
    client.send("POST /auth/complete HTTP/1.1\r\n" + own_host +
                "Expect: 100-continue\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    // The interim reply must come before any body byte is sent; the client waits for it here, so a
    // server that read the body first would leave this call waiting.
    EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("#a=b");
    EXPECT_EQ(status_line(client.read_all()), "HTTP/1.1 200 OK");
    EXPECT_THAT(messages_after_stop(), testing::ElementsAre("#a=b"));
}

TEST_F(AuthServerTest, AnswersACompletionAfterTheReceiverIsGone) {
    // With the receiving end gone, a completion still gets the normal success reply.
    m_receiver.reset();
    const std::string reply = exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
                                       "Content-Length: 2\r\nConnection: close\r\n\r\n#x");
    EXPECT_THAT(reply, HasSubstr("{\"ok\": true}"));
}

TEST_F(AuthServerTest, RefusesCompletionsFromOtherPagesAndOtherHosts) {
    // Each call posts the same seven-byte body #forged with the given Host and fetch headers.
    const auto complete = [&](const std::string& headers) {
        return status_line(exchange("POST /auth/complete HTTP/1.1\r\n" + headers +
                                    "Content-Length: 7\r\nConnection: close\r\n\r\n#forged"));
    };
    EXPECT_EQ(complete(own_host + "Origin: https://evil.example\r\n"), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(complete(own_host + "Origin: null\r\n"), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(complete(own_host + "Sec-Fetch-Site: cross-site\r\n"), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(complete(own_host + "Origin: http://localhost:19543\r\nSec-Fetch-Site: same-site\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(complete("Host: evil.example:19543\r\n"), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(complete("Host: localhost\r\n"), "HTTP/1.1 403 Forbidden");
    // The host check guards the callback page too, not only completions.
    EXPECT_EQ(status_line(exchange(
                  "GET /auth/callback HTTP/1.1\r\nHost: rebind.example:19543\r\nConnection: close\r\n\r\n")),
              "HTTP/1.1 403 Forbidden");
    // The callback page's own request, and a request the user typed.
    EXPECT_EQ(
        complete(
            "Host: 127.0.0.1:19543\r\nOrigin: http://127.0.0.1:19543\r\nSec-Fetch-Site: same-origin\r\n"),
        "HTTP/1.1 200 OK");
    // Sec-Fetch-Site: none with no Origin is what a typed address sends, and it is accepted.
    EXPECT_EQ(complete(own_host + "Sec-Fetch-Site: none\r\n"), "HTTP/1.1 200 OK");

    // Only the two accepted completions produce messages; each refusal is only logged.
    EXPECT_THAT(messages_after_stop(), testing::ElementsAre("#forged", "#forged"));
    EXPECT_THAT(output(),
                HasSubstr("[Quorvi] Refused an auth completion that did not come from the callback page\n"));
}

TEST_F(AuthServerTest, LimitsRequestSizes) {
    // A body of 64 KiB plus one byte is refused with 413 and never becomes a message.
    const std::string big_body(64 * 1024 + 1, 'a');
    EXPECT_EQ(status_line(exchange("POST /auth/complete HTTP/1.1\r\n" + own_host + "Content-Length: " +
                                   std::to_string(big_body.size()) + "\r\n\r\n" + big_body)),
              "HTTP/1.1 413 Payload Too Large");
    // One 17 KiB header line makes the request head too large, giving 431.
    const std::string big_header = "X-Filler: " + std::string(17 * 1024, 'b') + "\r\n";
    EXPECT_EQ(status_line(exchange("GET /auth/callback HTTP/1.1\r\n" + own_host + big_header + "\r\n")),
              "HTTP/1.1 431 Request Header Fields Too Large");
    // Neither oversized request reaches the channel.
    EXPECT_TRUE(messages_after_stop().empty());
}

TEST_F(AuthServerTest, SlowAndIdleClientsDoNotHoldUpARealCompletion) {
    // Clients that trickle their completion bodies, and idle connections:
    // each kind alone is more than the cap of 16 allows.
    std::vector<std::unique_ptr<RawClient>> clients;
    // Twenty completions that promise 1000 body bytes but send only the 5 of #slow, leaving the
    // server waiting on each body.
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<RawClient>(port()));
        clients.back()->send("POST /auth/complete HTTP/1.1\r\n" + own_host +
                             "Content-Length: 1000\r\n\r\n#slow");
    }
    // Twenty more connections that send nothing at all.
    for (int i = 0; i < 20; ++i) clients.push_back(std::make_unique<RawClient>(port()));

    // The client gives up after 5 s, well before the server's 10 s read timeout
    // would free anything that held the completion up.
    const std::string reply = exchange("POST /auth/complete HTTP/1.1\r\n" + own_host +
                                       "Content-Length: 5\r\nConnection: close\r\n\r\n#real");
    // The real completion must get through while 40 stalled connections exceed the cap of 16.
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    // None of the trickled bodies ever completes, so only the real message is queued.
    EXPECT_THAT(messages_after_stop(), testing::ElementsAre("#real"));
}

}  // namespace
