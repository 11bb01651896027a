#pragma once

// A time limit on an awaited operation, for requests whose own layer has
// none yet. The operation keeps running to its end when the limit passes
// (its result is dropped); the caller gets a time-out failure at once.
//
//   const bool ok = co_await timedtask::within(auth.login(email, password));

#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "backend/error.h"

namespace timedtask {

// 15 s unless a test shortens it.
std::chrono::milliseconds defaultLimit();
void setDefaultLimit(std::chrono::milliseconds limit);

// Emits finished() once the operation it watches has ended.
class Completion : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
signals:
    void finished();
};

// The failure a passed limit ends in ("Network error: …", like a request
// that got no answer).
backend::Error timeoutError();

namespace detail {
template <typename T>
struct Slot {
    std::optional<T> value;
};
template <>
struct Slot<void> {};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Completion> completion, std::shared_ptr<Slot<T>> slot) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            slot->value.emplace(co_await std::move(task));
    } catch (...) {
        completion->error = std::current_exception();
    }
    completion->done = true;
    emit completion->finished();
}
}  // namespace detail

template <typename T>
QCoro::Task<T> within(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    auto completion = std::make_shared<Completion>();
    auto slot = std::make_shared<detail::Slot<T>>();
    detail::drive(std::move(task), completion, slot);
    if (!completion->done) {
        const auto fired = co_await qCoro(completion.get(), &Completion::finished, limit.value_or(defaultLimit()));
        if (!fired && !completion->done) throw timeoutError();
    }
    if (completion->error) std::rethrow_exception(completion->error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*slot->value);
}

}  // namespace timedtask
