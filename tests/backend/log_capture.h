#pragma once

// Captures every log line of a test executable and checks at the end that no
// secret the test handled (password, key, token, sign-in code or link) was
// ever written to the log.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testlog {

struct State {
    QMutex mutex;
    QStringList lines;
    QStringList secrets;
    QtMessageHandler previous = nullptr;
};

inline State& state() {
    static State s;
    return s;
}

inline void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&state().mutex);
        state().lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
    }
    if (state().previous)
        state().previous(type, context, message);
}

// Call once, first thing in initTestCase().
inline void install() {
    state().previous = qInstallMessageHandler(handler);
}

// Registers a value that must never appear in the log.
inline void secret(const QString& value) {
    if (value.size() < 6)
        return;  // too short to tell apart from ordinary text
    QMutexLocker lock(&state().mutex);
    if (!state().secrets.contains(value))
        state().secrets << value;
}

inline QStringList lines() {
    QMutexLocker lock(&state().mutex);
    return state().lines;
}

// The first log line that holds a registered secret (with the secret masked,
// so the failure report does not spread it), or an empty string.
inline QString leak() {
    QMutexLocker lock(&state().mutex);
    for (const QString& line : state().lines) {
        bool leaked = false;
        QString masked = line;
        for (const QString& s : state().secrets) {
            if (masked.contains(s)) {
                leaked = true;
                masked.replace(s, QStringLiteral("<secret>"));
            }
        }
        if (leaked)
            return masked.left(200);
    }
    return {};
}

inline bool contains(const QString& fragment) {
    QMutexLocker lock(&state().mutex);
    for (const QString& line : state().lines)
        if (line.contains(fragment))
            return true;
    return false;
}

}  // namespace testlog
