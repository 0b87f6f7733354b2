#pragma once

// Runs work on a thread of its own with a chosen stack size and waits for it.

#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>

#include "shell/result.h"

namespace shell {

// Calls `work` on a new thread named `name` with `stack_size` bytes of stack,
// joins it and returns what `work` returned, or an error when the thread
// cannot be started.
template <typename T>
Result<T> run_on_new_thread(const char* name, std::size_t stack_size, std::function<T()> work) {
    struct Job {
        std::function<T()> work;
        std::optional<T> result;
        const char* name;
    } job{std::move(work), std::nullopt, name};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                auto& job = *static_cast<Job*>(data);
                pthread_setname_np(pthread_self(), job.name);
                job.result.emplace(job.work());
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) return Error{std::strerror(error)};
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace shell
