#include <QPointer>
#include <QTimer>
#include <future>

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

// Loads the mpv implementation when the first player is made, or ahead on a
// worker thread when asked to (preload()).
class LazyVideoPlayerFactory : public engine::VideoPlayerFactory {
public:
    engine::VideoPlayerWidget* create(QWidget* parent, const engine::VideoPlayerOptions& options) override {
        if (!m_impl && m_error.isEmpty()) load();
        if (m_impl) return m_impl->create(parent, options);
        return new UnavailablePlayer(m_error, parent);
    }

    // The libraries are loaded (and their own start-up code run) on the
    // worker; the factory itself is made on this thread, by the first create().
    void preload() override {
        if (m_impl || !m_error.isEmpty() || m_loading.valid()) return;
        m_loading = std::async(std::launch::async, [] {
            Loaded loaded;
            loaded.function = plugins::loadImplementationSymbol(reinterpret_cast<const void*>(&anchor), kLibrary,
                                                                kFunction, &loaded.error);
            return loaded;
        });
    }

private:
    static constexpr const char* kLibrary = "libreelvane_video_player_impl.so";
    static constexpr const char* kFunction = "reelvane_video_player_impl_factory";
    struct Loaded {
        void* function = nullptr;
        QString error;
    };

    void load() {
        Loaded loaded;
        if (m_loading.valid())
            loaded = m_loading.get();  // waits for the worker when it is still loading
        else
            loaded.function = plugins::loadImplementationSymbol(reinterpret_cast<const void*>(&anchor), kLibrary,
                                                                kFunction, &loaded.error);
        m_error = loaded.error;
        m_impl = plugins::makeImplementationFactory<engine::VideoPlayerFactory>(loaded.function, kLibrary, this,
                                                                                &m_error);
    }
    static void anchor() {}

    QPointer<engine::VideoPlayerFactory> m_impl;
    QString m_error;
    std::future<Loaded> m_loading;
};

}  // namespace
}  // namespace video_player

// Registers the factory of player widgets; libmpv is loaded with the first one.
REELVANE_PLUGIN_EXPORT void reelvane_register_video_player(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::VideoPlayerFactory>(new video_player::LazyVideoPlayerFactory);
}
