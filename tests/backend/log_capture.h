#pragma once

// Captures every log line of a test executable (from any thread) and checks
// at the end that no secret the test handled (password, key, token, sign-in
// code or link) was ever written to the log.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testlog {

struct State {
    QMutex mutex;
    QStringList lines;               // "<category> <message>"
    QList<QtMsgType> types;          // of each line
    QStringList messages;            // each line's message alone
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
        state().types << type;
        state().messages << message;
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

// The messages of one kind (debug, warning...), without their category.
inline QStringList messages(QtMsgType type) {
    QMutexLocker lock(&state().mutex);
    QStringList out;
    for (qsizetype i = 0; i < state().types.size(); ++i)
        if (state().types.at(i) == type) out << state().messages.at(i);
    return out;
}

// Forgets the lines so far (the registered secrets stay, and so does the
// check that they never appeared: call leak() before clearing).
inline void clear() {
    QMutexLocker lock(&state().mutex);
    state().lines.clear();
    state().types.clear();
    state().messages.clear();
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
