#pragma once

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "engine/services/keep_awake.h"
#include "engine/services/web_view.h"

// Stand-ins for the web view and keep-awake services, for the live TV
// screen's logic above them.
class FakeWebView : public engine::WebViewWidget {
    Q_OBJECT
public:
    using engine::WebViewWidget::WebViewWidget;
    quint64 load(const QUrl& address) override {
        state = Lifecycle::Active;
        loads << address;
        ++loadsIssued;
        finishSoon();
        return quint64(loadsIssued);
    }
    quint64 setHtml(const QString& html) override {
        state = Lifecycle::Active;
        htmls << html;
        ++loadsIssued;
        finishSoon();
        return quint64(loadsIssued);
    }
    void runScript(const QString&, ScriptWorld, ScriptCallback callback = {}) override {
        if (callback) callback(QVariant());
    }
    void setBackgroundColor(const QColor& c) override { background = c; }
    void setAudioMuted(bool muted) override { audioMuted = muted; }
    bool isAudioMuted() const override { return audioMuted; }
    QUrl url() const override { return loads.isEmpty() ? QUrl() : loads.last(); }
    bool isLoading() const override { return false; }
    void setLifecycle(Lifecycle s) override {
        state = s;
        lifecycles << s;
    }
    Lifecycle lifecycle() const override { return state; }

    // Loads finish by themselves on the next turn unless held.
    bool holdLoads = false;
    // The end of the latest load, or of load number `load`.
    void finishLoad(bool ok = true, quint64 load = 0) { emit loadFinished(ok, load ? load : quint64(loadsIssued)); }

    QList<QUrl> loads;
    QStringList htmls;
    int loadsIssued = 0;
    QColor background;
    bool audioMuted = false;
    Lifecycle state = Lifecycle::Active;
    QList<Lifecycle> lifecycles;  // every state asked for, in order

private:
    void finishSoon() {
        if (holdLoads) return;
        const quint64 load = quint64(loadsIssued);
        QTimer::singleShot(0, this, [this, load] { emit loadFinished(true, load); });
    }
};

class FakeWebViewFactory : public engine::WebViewFactory {
    Q_OBJECT
public:
    using engine::WebViewFactory::WebViewFactory;
    engine::WebViewWidget* create(QWidget* parent) override {
        auto* v = new FakeWebView(parent);
        v->holdLoads = holdLoads;
        created << v;
        return v;
    }
    bool holdLoads = false;
    QList<QPointer<FakeWebView>> created;
};

class FakeKeepAwake : public engine::DisplayKeepAwake {
    Q_OBJECT
public:
    FakeKeepAwake() : engine::DisplayKeepAwake(nullptr) {}
    void acquire(const QObject* owner) override {
        owners.insert(owner);
        ++acquires;
    }
    void release(const QObject* owner) override {
        owners.remove(owner);
        ++releases;
    }
    bool isHeldBy(const QObject* owner) const override { return owners.contains(owner); }
    bool isActive() const override { return !owners.isEmpty(); }
    QSet<const QObject*> owners;
    int acquires = 0;
    int releases = 0;
};
