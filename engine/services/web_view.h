#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "engine/export.h"

namespace engine {

// An embedded web page, made for third-party pages that cannot be trusted:
// the top document may only be an http or https page (or a text given to
// setHtml), other schemes are never handed to the desktop, pop-up windows
// and page dialogs are never shown, permissions are denied, downloads are
// cancelled, and nothing is kept on disk. Media may play without a click.
//
// The app owns the widget; deleting it ends the page and its renderer
// process. Hiding it keeps them.
class REELVANE_EXPORT WebViewWidget : public QWidget {
    Q_OBJECT
public:
    // Where a script runs. Page: the page's own scripting context, so a
    // script can change what the page's scripts see (window.open, ...).
    // Host: a context of its own that shares the document with the page but
    // none of its variables; only there does `window.reelvane.postMessage(text)`
    // exist, which delivers `text` to messageReceived(). Page scripts cannot
    // reach it.
    enum class ScriptWorld { Page, Host };

    // The script's completion value (numbers, strings, booleans, arrays and
    // plain objects); an invalid QVariant when the script threw or the page
    // went away first.
    using ScriptCallback = std::function<void(const QVariant& result)>;

    using QWidget::QWidget;
    ~WebViewWidget() override = default;

    // Every load() and setHtml() is one load, numbered from 1 in the order
    // they are made; both return the number of theirs, and what the view
    // reports of a load names it (loadFinished, loadFailedWithoutAnswer).

    // Loads an http or https address. Any other address is refused:
    // navigationBlocked() and then loadFinished(false).
    virtual quint64 load(const QUrl& address) = 0;
    // Shows an HTML text as the page. It has no base address, so it can
    // neither read local files nor resolve relative links; it may load
    // network resources by absolute address.
    virtual quint64 setHtml(const QString& html) = 0;
    // Runs `script` in the current document. `callback` (optional) runs once,
    // on the GUI thread, and never after the widget is gone.
    virtual void runScript(const QString& script, ScriptWorld world,
                           ScriptCallback callback = {}) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    virtual void setAudioMuted(bool muted) = 0;
    virtual bool isAudioMuted() const = 0;
    virtual QUrl url() const = 0;
    virtual bool isLoading() const = 0;

    // How much of the page runs. Frozen: nothing runs (no script, timer,
    // network or decoding) and its memory is kept. Discarded: the page and
    // its renderer process are let go; made Active again, the page loads
    // anew. Only a page that is not shown can be frozen or discarded: asked
    // while the view shows it, the view waits until it is hidden (and shown
    // again first, it stays Active). A load or setHtml() makes it Active.
    enum class Lifecycle { Active, Frozen, Discarded };
    virtual void setLifecycle(Lifecycle state) = 0;
    // What was last asked (or Active after a load).
    virtual Lifecycle lifecycle() const = 0;

signals:
    void loadStarted();
    // The top document finished loading (ok) or failed: a network error,
    // an error status from the server (its page is still shown), a refused
    // address. `load` is the number of the load it ends: the latest one
    // made when the page stopped loading. A report that arrives after a
    // newer load was made names an earlier number and is about a document
    // that load replaced: callers that act on the current page ignore it.
    void loadFinished(bool ok, quint64 load);
    // Just before loadFinished(false): the top document's load ended without
    // any answer from a server (connection refused, no route, name not
    // found, secure connection failed). An error status from the server is
    // an answer and does not count.
    void loadFailedWithoutAnswer(quint64 load);
    void urlChanged(const QUrl& url);
    // A top-document navigation (or a load()) to an address that is not
    // http or https was refused; the current page stays.
    void navigationBlocked(const QUrl& address);
    // A Host-world script posted `text`.
    void messageReceived(const QString& text);
    // The page's renderer process ended abnormally (crashed, killed, out of
    // memory). The page is blank; a running load reports loadFinished(false)
    // and pending script callbacks get an invalid result. load() or setHtml()
    // start a new renderer.
    void renderProcessFailed(const QString& reason);
};

// The service: makes web view widgets. They share one in-memory profile
// (cookies and cache live only as long as the program).
class REELVANE_EXPORT WebViewFactory : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "web_view";

    using QObject::QObject;
    ~WebViewFactory() override = default;

    virtual WebViewWidget* create(QWidget* parent) = 0;
};

}  // namespace engine
