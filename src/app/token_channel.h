#pragma once

// The token channel: an unbounded first-in first-out queue of UTF-8 texts
// with one sending end and one receiving end. Sending never waits. Once the
// sending end is gone, the receiver drains what is queued and then learns
// that the channel is closed.

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace token_channel {

struct State;

class Sender {
public:
    explicit Sender(std::shared_ptr<State> state);
    Sender(Sender&&) noexcept = default;
    ~Sender();

    // False when the receiving end is gone; the message is then dropped.
    bool send(std::string message);

private:
    void close();
    std::shared_ptr<State> m_state;
};

class Receiver {
public:
    explicit Receiver(std::shared_ptr<State> state);
    Receiver(Receiver&&) noexcept = default;
    ~Receiver();

    // Blocks until a message arrives; nothing once the channel is closed and empty.
    std::optional<std::string> receive();

private:
    void close();
    std::shared_ptr<State> m_state;
};

std::pair<Sender, Receiver> make_channel();

}  // namespace token_channel
