/*
 * Implements the channel as one mutex-guarded State that both ends share through a shared_ptr.
 * send appends under the lock and wakes the receiver; receive waits until the queue holds a
 * message or the sender has closed. Each end's destructor calls close, which marks its side dead
 * and drops its share of the State. A moved-from end has no State, so its close does nothing.
 */
#include "app/token_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace token_channel {

struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
};

Sender::Sender(std::shared_ptr<State> state) : m_state(std::move(state)) {}

Sender::~Sender() {
    close();
}

// Notifies all waiters after clearing the flag, so a receiver blocked in receive wakes, drains
// what is queued and then returns nothing.
void Sender::close() {
    if (!m_state) return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->sender_alive = false;
    }
    m_state->arrived.notify_all();
    m_state.reset();
}

bool Sender::send(std::string message) {
    {
        const std::lock_guard lock(m_state->mutex);
        // Once the receiver has closed, send returns false without queueing.
        if (!m_state->receiver_alive) return false;
        m_state->queue.push_back(std::move(message));
    }
    m_state->arrived.notify_one();
    return true;
}

Receiver::Receiver(std::shared_ptr<State> state) : m_state(std::move(state)) {}

Receiver::~Receiver() {
    close();
}

void Receiver::close() {
    if (!m_state) return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->receiver_alive = false;
        // Pending messages are discarded, and with receiver_alive false no later send queues
        // anything.
        m_state->queue.clear();
    }
    m_state.reset();
}

std::optional<std::string> Receiver::receive() {
    std::unique_lock lock(m_state->mutex);
    // The predicate guards against spurious wakeups and against a message or a close that happened
    // before the wait began.
    m_state->arrived.wait(lock, [&] { return !m_state->queue.empty() || !m_state->sender_alive; });
    // Queued messages take precedence over a closed sender, so closing the sending end first loses
    // nothing.
    if (m_state->queue.empty()) return std::nullopt;
    std::string message = std::move(m_state->queue.front());
    m_state->queue.pop_front();
    return message;
}

std::pair<Sender, Receiver> make_channel() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
}

}  // namespace token_channel
