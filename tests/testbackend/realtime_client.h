#pragma once

// A Phoenix channels client just big enough for the backend's own tests.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <functional>
#include <optional>

namespace tbtest {

// A Phoenix client just big enough for the tests: it keeps every frame.
class Socket {
public:
    QWebSocket ws;
    QList<QJsonObject> frames;  // an empty object for a frame that is not one
    QStringList texts;          // the frames as received
    int ref = 0;

    Socket() {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& t) {
            texts.append(t);
            frames.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
    }
    bool open(const QUrl& url) {
        QEventLoop loop;
        bool ok = false;
        auto c1 = QObject::connect(&ws, &QWebSocket::connected, &loop, [&] { ok = true; loop.quit(); });
        auto c2 = QObject::connect(&ws, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        ws.open(url);
        loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return ok;
    }
    QString push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& joinRef = {}) {
        const QString r = QString::number(++ref);
        QJsonObject frame{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", r}};
        if (!joinRef.isEmpty()) frame.insert("join_ref", joinRef);
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return r;
    }
    // Waits for the first frame (from `from` on) that the predicate accepts.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& accept, int from = 0, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = from; i < frames.size(); ++i)
                if (accept(frames[i])) return frames[i];
            if (t.elapsed() > ms) return std::nullopt;
            QTest::qWait(10);
        }
    }
    std::optional<QJsonObject> reply(const QString& r, int ms = 5000) {
        return waitFor([r](const QJsonObject& f) { return f.value("event") == "phx_reply" && f.value("ref") == r; }, 0, ms);
    }
};

inline QJsonObject joinPayload(const QString& token, const QJsonArray& changes) {
    return QJsonObject{{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                              {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                                              {"postgres_changes", changes},
                                              {"private", false}}},
                       {"access_token", token}};
}

}  // namespace tbtest
