#pragma once

// A value or a printable error, for operations that can fail.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace shell {

struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    T& value() {
        assert(ok());
        return std::get<T>(m_state);
    }
    const std::string& error() const {
        assert(!ok());
        return std::get<Error>(m_state).message;
    }

private:
    std::variant<T, Error> m_state;
};

}  // namespace shell
