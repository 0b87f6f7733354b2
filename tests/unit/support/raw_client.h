#pragma once

// A bare TCP client for talking HTTP to a server byte by byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const std::string& bytes) { (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Everything until the server closes the connection (or 5 s pass).
    std::string read_all() {
        std::string out;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(m_fd, chunk, sizeof chunk, 0)) > 0;) out.append(chunk, n);
        return out;
    }

    // Reads until `marker` has arrived, and returns what came.
    std::string read_until(const std::string& marker) {
        std::string out;
        char byte;
        while (out.find(marker) == std::string::npos && ::recv(m_fd, &byte, 1, 0) == 1) out += byte;
        return out;
    }

private:
    int m_fd = -1;
};
