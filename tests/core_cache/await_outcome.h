#pragma once

// Awaits a task from a test, with a time-out, keeping its value or the text of
// the exception it threw (QCoro::waitFor would wait forever on a throw).

#include <QEventLoop>
#include <QtGlobal>
#include <QString>
#include <QTimer>
#include <exception>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace cachetest {

template <typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, std::optional<bool>, std::optional<T>> value;
    QString error;     // what the task threw; empty when it did not
    bool finished = false;

    bool ok() const { return finished && error.isEmpty(); }
};

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T>* out, QEventLoop* loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
        if (out->error.isEmpty()) out->error = QStringLiteral("(exception without text)");
    }
    out->finished = true;
    loop->quit();
}

template <typename T>
Outcome<T> await(QCoro::Task<T> task, int timeoutMs = 10000) {
    Outcome<T> out;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto runner = capture(std::move(task), &out, &loop);
    if (!out.finished) loop.exec();
    // The task still refers to this frame: it cannot be left running.
    if (!out.finished) qFatal("a task did not finish within %d ms", timeoutMs);
    return out;
}

}  // namespace cachetest
