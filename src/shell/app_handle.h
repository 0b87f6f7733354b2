#pragma once

// The application as other threads see it: a cheap, copyable handle that
// finds windows by label and asks their web views to navigate. Everything it
// does on GTK objects is handed to the main loop.

#include <memory>
#include <string>
#include <string_view>

#include "url/url.h"

namespace shell {

class WindowHandle {
public:
    virtual ~WindowHandle() = default;
    virtual const std::string& label() const = 0;
    // Queues the navigation on the main loop and returns at once.
    virtual void navigate(const url::Url& target) = 0;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Nothing when no window has that label (any more).
    virtual std::shared_ptr<WindowHandle> get_window(std::string_view label) const = 0;
    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) const = 0;
};

using SharedAppHandle = std::shared_ptr<const AppHandle>;

}  // namespace shell
