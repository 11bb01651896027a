/*
 * Fake versions of the engine's video player, web view, keep-awake, system volume and screen
 * brightness services. Each fake records the calls made on it in public fields, and has methods a
 * test calls to emit the signals the real service would. The two factories keep QPointer lists of
 * what they built, so last() reaches the newest instance and returns null if none was made or it
 * has been destroyed. Seek completion and script callbacks are delivered through zero-delay
 * timers, so they arrive only when the event loop next runs. Volume and brightness give a reading
 * only while their level is set.
 */
#pragma once

// Stand-ins for the platform services the players use, for the screens'
// logic. Each records what it was asked and lets a test make it report.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "engine/services/keep_awake.h"
#include "engine/services/screen_brightness.h"
#include "engine/services/system_volume.h"
#include "engine/services/video_player.h"
#include "engine/services/web_view.h"

namespace fakes {

// Starts unprepared and paused at position 0, with speed and volume 1; buffering, ended, dropped
// frames and video size are fixed answers.
class VideoPlayer : public engine::VideoPlayerWidget {
    Q_OBJECT
public:
    using engine::VideoPlayerWidget::VideoPlayerWidget;

    void openUrl(const QUrl& address) override { opened << address.toString(); }
    // File paths get a file: prefix, so a test can tell them from URLs in the same opened list.
    void openFile(const QString& path) override { opened << QStringLiteral("file:") + path; }
    // Both go through setPaused, so pausedChanged fires only when the state actually changes.
    void play() override { setPaused(false); }
    void pause() override { setPaused(true); }
    // The position moves at once, but seekFinished is posted on a zero-delay timer tied to this
    // object. Listeners see it only after returning to the event loop, and never if the player is
    // deleted first.
    void seek(double seconds) override {
        seeks << seconds;
        m_position = seconds;
        QTimer::singleShot(0, this, [this, seconds] { emit seekFinished(seconds); });
    }
    void setSpeed(double factor) override { m_speed = factor; }
    void setVolume(double level) override { m_volume = level; }
    bool isPrepared() const override { return m_prepared; }
    bool isPaused() const override { return m_paused; }
    bool isBuffering() const override { return false; }
    bool hasEnded() const override { return false; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    double speed() const override { return m_speed; }
    double volume() const override { return m_volume; }
    QSize videoSize() const override { return {1280, 720}; }
    QString errorString() const override { return m_error; }
    engine::MediaEnd mediaEnd() const override { return {}; }
    qint64 droppedFrameCount() const override { return 0; }

    // What the test makes happen.
    void finishPreparing(double duration) {
        // The state is set before the signal, so handlers that query isPrepared() or duration()
        // already see the new values.
        m_prepared = true;
        m_duration = duration;
        emit prepared(duration);
    }
    void fail(const QString& message) {
        // The message is stored before errorOccurred, so errorString() returns it inside handlers;
        // the player also stops counting as prepared.
        m_error = message;
        m_prepared = false;
        emit errorOccurred(message);
    }
    void playTo(double seconds) {
        // Moves playback without adding to seeks, so tests can tell progress apart from seeking.
        m_position = seconds;
        emit positionChanged(seconds);
    }
    void setPaused(bool paused) {
        // Because the player starts paused, an initial pause() emits nothing and the first play()
        // emits pausedChanged(false).
        if (paused == m_paused) return;
        m_paused = paused;
        emit pausedChanged(paused);
    }

    QStringList opened;
    QList<double> seeks;

private:
    bool m_prepared = false;
    bool m_paused = true;
    double m_position = 0;
    double m_duration = 0;
    double m_speed = 1;
    double m_volume = 1;
    QString m_error;
};

class VideoPlayerFactory : public engine::VideoPlayerFactory {
    Q_OBJECT
public:
    engine::VideoPlayerWidget* create(QWidget* parent, const engine::VideoPlayerOptions&) override {
        auto* player = new VideoPlayer(parent);
        made << player;
        return player;
    }
    VideoPlayer* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    QList<QPointer<VideoPlayer>> made;
};

class WebView : public engine::WebViewWidget {
    Q_OBJECT
public:
    using engine::WebViewWidget::WebViewWidget;

    // Each load increments a counter and returns it as that load's number; finish and
    // failWithoutAnswer default to the latest one.
    quint64 load(const QUrl& address) override {
        loads << address.toString();
        m_url = address;
        m_loading = true;
        return ++m_load;
    }
    // Takes a load number like load, but is not recorded and leaves url and the loading flag
    // unchanged.
    quint64 setHtml(const QString&) override { return ++m_load; }
    void runScript(const QString& script, ScriptWorld world, ScriptCallback callback) override {
        scripts << qMakePair(world, script);
        // The callback always gets an empty QVariant, one event-loop turn later, and only if the
        // view still exists.
        if (callback) QTimer::singleShot(0, this, [callback] { callback(QVariant()); });
    }
    void setBackgroundColor(const QColor& color) override { background = color; }
    void setAudioMuted(bool muted) override { m_muted = muted; }
    bool isAudioMuted() const override { return m_muted; }
    QUrl url() const override { return m_url; }
    bool isLoading() const override { return m_loading; }
    void setLifecycle(Lifecycle state) override { m_lifecycle = state; }
    Lifecycle lifecycle() const override { return m_lifecycle; }

    // The end of the latest load, or of an earlier one (its number).
    void finish(bool ok = true, quint64 load = 0) {
        m_loading = false;
        // A load of 0 means the latest. After three loads, finish() reports load 3 and
        // finish(false, 2) reports load 2, which lets a test deliver a stale result.
        emit loadFinished(ok, load ? load : m_load);
    }
    void failWithoutAnswer(quint64 load = 0) {
        m_loading = false;
        // The no-answer signal comes first, then a failed loadFinished with the same number, so
        // handlers of either see this load.
        emit loadFailedWithoutAnswer(load ? load : m_load);
        emit loadFinished(false, load ? load : m_load);
    }
    quint64 lastLoad() const { return m_load; }
    void post(const QString& text) { emit messageReceived(text); }

    QStringList loads;
    QList<QPair<ScriptWorld, QString>> scripts;
    QColor background;

private:
    QUrl m_url;
    bool m_loading = false;
    bool m_muted = false;
    Lifecycle m_lifecycle = Lifecycle::Active;
    quint64 m_load = 0;
};

class WebViewFactory : public engine::WebViewFactory {
    Q_OBJECT
public:
    engine::WebViewWidget* create(QWidget* parent) override {
        auto* view = new WebView(parent);
        made << view;
        return view;
    }
    WebView* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    QList<QPointer<WebView>> made;
};

class KeepAwake : public engine::DisplayKeepAwake {
    Q_OBJECT
public:
    // Owners are kept in a set, so acquiring twice and releasing once leaves that owner released.
    // isActive stays true while any owner remains.
    void acquire(const QObject* owner) override { owners.insert(owner); }
    void release(const QObject* owner) override { owners.remove(owner); }
    bool isHeldBy(const QObject* owner) const override { return owners.contains(owner); }
    bool isActive() const override { return !owners.isEmpty(); }
    QSet<const QObject*> owners;
};

class Volume : public engine::SystemVolume {
    Q_OBJECT
public:
    std::optional<double> volume(QString* error) override {
        // With no level set, returns an empty optional and writes the error text only when the
        // caller passed somewhere to put it.
        if (!level && error) *error = QStringLiteral("no sound server");
        return level;
    }
    bool setVolume(double value) override {
        sets << value;
        // Every attempt is recorded, including ones reported as failed when no level is set; the
        // stored level never changes.
        return level.has_value();
    }
    std::optional<double> level;
    QList<double> sets;
};

class Brightness : public engine::ScreenBrightness {
    Q_OBJECT
public:
    std::optional<double> brightness(QString* error) override {
        if (!level && error) *error = QStringLiteral("no backlight");
        return level;
    }
    bool setBrightness(double value) override {
        sets << value;
        return level.has_value();
    }
    std::optional<double> level;
    QList<double> sets;
};

}  // namespace fakes
