#include <QPointer>
#include <QTimer>

#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "engine/services/video_player.h"
#include "plugins/lazy_implementation.h"

namespace video_player {
namespace {

// What the factory makes when the implementation cannot be loaded: a player
// that opens nothing and says why on every open.
class UnavailablePlayer : public engine::VideoPlayerWidget {
public:
    UnavailablePlayer(QString reason, QWidget* parent) : engine::VideoPlayerWidget(parent), m_reason(std::move(reason)) {}

    void openUrl(const QUrl&) override { fail(); }
    void openFile(const QString&) override { fail(); }
    void play() override {}
    void pause() override {}
    void seek(double) override {}
    void setSpeed(double) override {}
    void setVolume(double) override {}
    bool isPrepared() const override { return false; }
    bool isPaused() const override { return true; }
    bool isBuffering() const override { return false; }
    bool hasEnded() const override { return false; }
    double position() const override { return 0; }
    double duration() const override { return 0; }
    double speed() const override { return 1; }
    double volume() const override { return 1; }
    QSize videoSize() const override { return {}; }
    QString errorString() const override { return m_error; }
    engine::MediaEnd mediaEnd() const override { return {}; }
    qint64 droppedFrameCount() const override { return 0; }

private:
    void fail() {
        QTimer::singleShot(0, this, [this] {
            m_error = m_reason;
            emit errorOccurred(m_reason);
        });
    }

    QString m_reason;
    QString m_error;
};

// Loads the mpv implementation when the first player is made.
class LazyVideoPlayerFactory : public engine::VideoPlayerFactory {
public:
    engine::VideoPlayerWidget* create(QWidget* parent, const engine::VideoPlayerOptions& options) override {
        if (!m_impl && m_error.isEmpty()) load();
        if (m_impl) return m_impl->create(parent, options);
        return new UnavailablePlayer(m_error, parent);
    }

private:
    void load() {
        m_impl = plugins::loadImplementationFactory<engine::VideoPlayerFactory>(
            reinterpret_cast<const void*>(&anchor), "libreelvane_video_player_impl.so",
            "reelvane_video_player_impl_factory", this, &m_error);
    }
    static void anchor() {}

    QPointer<engine::VideoPlayerFactory> m_impl;
    QString m_error;
};

}  // namespace
}  // namespace video_player

// Registers the factory of player widgets; libmpv is loaded with the first one.
REELVANE_PLUGIN_EXPORT void reelvane_register_video_player(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::VideoPlayerFactory>(new video_player::LazyVideoPlayerFactory);
}
