/*
 * Checks the token_channel contract: messages, empty ones included, arrive in send order even
 * after the sender is destroyed, after which receive returns nullopt; receive waits for a send
 * made later on another thread; and send returns false once the receiver is gone.
 */
#include "app/token_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TokenChannel, DeliversInOrderThenReportsClosed) {
    auto [sender, receiver] = token_channel::make_channel();
    EXPECT_TRUE(sender.send("#a"));
    EXPECT_TRUE(sender.send(""));
    std::thread producer([sender = std::move(sender)]() mutable { sender.send("#b"); });
    producer.join();  // the sender is gone now; queued messages still arrive
    EXPECT_EQ(receiver.receive(), "#a");
    EXPECT_EQ(receiver.receive(), "");
    EXPECT_EQ(receiver.receive(), "#b");
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(TokenChannel, ReceiveWaitsForALaterSend) {
    auto [sender, receiver] = token_channel::make_channel();
    std::thread consumer([&receiver] { EXPECT_EQ(receiver.receive(), "late"); });
    sender.send("late");
    consumer.join();
}

TEST(TokenChannel, SendingAfterTheReceiverIsGoneFails) {
    auto [sender, receiver] = token_channel::make_channel();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send("#x"));
}

}  // namespace
