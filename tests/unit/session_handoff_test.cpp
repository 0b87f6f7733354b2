/*
 * Tests the loop that turns token messages into navigations of the main window. RecordingWindow
 * keeps each navigated href under a mutex, and StandInApp can hide the main window for a set
 * number of lookups. handoff_output queues the messages, closes the sender, then runs
 * run_session_handoff to completion while capturing stdout, so each test sees every navigation and
 * log line once the channel has drained.
 */
#include "app/session_handoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

class RecordingWindow : public shell::WindowHandle {
public:
    explicit RecordingWindow(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const override { return m_label; }
    void navigate(const url::Url& target) override {
        // navigate and navigations take the same lock, so the list can be read while another
        // thread records into it.
        const std::lock_guard lock(m_mutex);
        m_navigations.push_back(target.href());
    }
    std::vector<std::string> navigations() const {
        const std::lock_guard lock(m_mutex);
        return m_navigations;
    }

private:
    std::string m_label;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_navigations;
};

// An application handle that has no main window for its first `missing_lookups` lookups.
class StandInApp : public shell::AppHandle {
public:
    explicit StandInApp(int missing_lookups = 0) : m_missing_lookups(missing_lookups) {}
    std::shared_ptr<shell::WindowHandle> get_window(std::string_view label) const override {
        if (m_missing_lookups > 0) {
            // get_window is const yet counts down, hence the mutable counter.
            --m_missing_lookups;
            return nullptr;
        }
        // Only the label main finds a window; every other label gets nullptr.
        return label == "main" ? main_window : nullptr;
    }
    void exit(int) const override {}

    std::shared_ptr<RecordingWindow> main_window = std::make_shared<RecordingWindow>("main");

private:
    mutable int m_missing_lookups;
};

std::string handoff_output(std::vector<std::string> messages, const std::shared_ptr<StandInApp>& app) {
    auto [sender, receiver] = token_channel::make_channel();
    for (auto& message : messages) sender.send(std::move(message));
    { auto closed = std::move(sender); }
    testing::internal::CaptureStdout();
    run_session_handoff(std::move(receiver), app);
    return testing::internal::GetCapturedStdout();
}

const std::string progress_line = "[Quorvi] Auth tokens received, injecting into WebView\n";

TEST(SessionHandoff, NavigatesTheMainWindowOncePerMessageInOrder) {
    auto app = std::make_shared<StandInApp>();
    // The fourth message does not start with #, so it is dropped: three navigations, yet four log
    // lines.
    const std::string output =
        handoff_output({"#access_token=A&refresh_token=B", "", "#second", "../account/delete"}, app);
    EXPECT_THAT(app->main_window->navigations(),
                testing::ElementsAre("https://quorvi.app/app#access_token=A&refresh_token=B",
                                     "https://quorvi.app/app", "https://quorvi.app/app#second"));
    // One progress line per message, the dropped one included; never a token.
    EXPECT_EQ(output, progress_line + progress_line + progress_line + progress_line);
}

// In these cases a message is accepted only when empty or starting with #; it becomes the fragment
// of /app with trailing spaces and controls trimmed, tabs and line breaks removed and spaces,
// quotes, angle brackets, backtick and non-ASCII bytes percent-encoded, while the path stays app
// and no query appears.
TEST(SessionHandoff, MessagesOnlyEverBecomeTheFragment) {
    const struct {
        const char* message;
        const char* expected;  // nullptr: dropped
    } cases[] = {
        {"#a=1  \x01", "https://quorvi.app/app#a=1"},  // trailing spaces and controls trimmed
        {"#a\tb\nc\rd", "https://quorvi.app/app#abcd"},
        {"#x y\"z<w>`v", "https://quorvi.app/app#x%20y%22z%3Cw%3E%60v"},
        {"#\xc3\xa9", "https://quorvi.app/app#%C3%A9"},
        {"#?q=1/..", "https://quorvi.app/app#?q=1/.."},
        {"", "https://quorvi.app/app"},
        {"/../account/delete", nullptr},
        {"?x=1", nullptr},
        {" #a", nullptr},
        {"access_token=A", nullptr},
    };
    for (const auto& test : cases) {
        const auto target = handoff_url(test.message);
        if (!test.expected) {
            EXPECT_FALSE(target) << test.message;
            continue;
        }
        ASSERT_TRUE(target) << test.message;
        EXPECT_EQ(target->href(), test.expected) << test.message;
        EXPECT_EQ(target->path, std::vector<std::string>{"app"});
        EXPECT_FALSE(target->query);
    }
}

TEST(SessionHandoff, WithoutAMainWindowTheMessageIsDroppedAndLaterOnesStillWork) {
    // One missed lookup drops #lost; the next lookup finds the window, so #kept still navigates.
    auto app = std::make_shared<StandInApp>(1);
    const std::string output = handoff_output({"#lost", "#kept"}, app);
    EXPECT_THAT(app->main_window->navigations(), testing::ElementsAre("https://quorvi.app/app#kept"));
    EXPECT_EQ(output, progress_line + progress_line);
}

TEST(SessionHandoff, AClosedChannelEndsTheLoopWithoutAWord) {
    auto app = std::make_shared<StandInApp>();
    // An empty, already closed channel ends the loop at once, with no output and no navigation.
    EXPECT_EQ(handoff_output({}, app), "");
    EXPECT_TRUE(app->main_window->navigations().empty());
}

}  // namespace
