#pragma once
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumivane::testkit {

// Starts a main-thread task and keeps what it gives once it ends, so a test can move the fake
// clock and look whether the task has ended yet.
template <class T> std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
        *result = co_await std::move(running);
    }(std::move(task), out);
    return out;
}

inline std::shared_ptr<bool> launch(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> running, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await std::move(running);
        *ended = true;
    }(std::move(task), done);
    return done;
}

} // namespace lumivane::testkit
