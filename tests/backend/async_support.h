#pragma once

// Runs a coroutine to its end inside a test function: a nested event loop
// with a time-out, and the coroutine's exception rethrown to the caller.

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace testasync {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <>
struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

// Waits at most timeoutMs; throws std::runtime_error when the task is still
// running then (the task keeps running, detached and harmless).
template <typename T>
T wait(QCoro::Task<T> task, int timeoutMs = 15000) {
    auto out = std::make_shared<Outcome<T>>();
    drive(std::move(task), out);
    if (!out->done) {
        QEventLoop loop;
        out->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        out->loop = nullptr;
    }
    if (!out->done)
        throw std::runtime_error("the operation did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// The failure of type E the task ends with; throws when it succeeds or fails
// otherwise.
template <typename E, typename T>
E failure(QCoro::Task<T> task, int timeoutMs = 15000) {
    try {
        wait(std::move(task), timeoutMs);
    } catch (const E& e) {
        return e;
    }
    throw std::runtime_error("the operation succeeded where it should have failed");
}

// Spins the event loop until `predicate` holds or timeoutMs passes.
template <typename P>
bool until(P predicate, int timeoutMs = 15000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!predicate())
        loop.exec();
    return predicate();
}

}  // namespace testasync
