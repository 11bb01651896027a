/*
 * Implements modal layers over a navigator's window: a base that dims the window, animates, keeps
 * Tab focus inside and closes once, plus a centred dialog and a bottom sheet built on it. Opening
 * registers the layer with the navigator, records the focused control and animates progress from 0
 * to 1. Subclasses turn progress into their panel's place through setProgress and layoutPanel.
 * Closing unregisters first, runs the onClosed callbacks and the closed signal with the result,
 * then animates back to 0 and deletes the layer. A layer destroyed without closing still reports
 * an invalid result, so no waiter is left without an answer.
 */
#include "ui/modal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include "ui/accessibility.h"
#include "ui/animation.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/timing.h"

namespace ui {

// ---------------------------------------------------------------- ModalLayer

ModalLayer::ModalLayer(QWidget* context) : QWidget(nullptr), m_navigator(Navigator::of(context)) {
    // The layer holds the focus only when it has no control of its own
    // (focusInside gives it then); it is no Tab stop.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

// A layer deleted without close() still unregisters and answers every waiter with an invalid
// QVariant; after close() only the unregistering runs.
ModalLayer::~ModalLayer() {
    if (m_navigator) m_navigator->removeModal(this);
    if (!m_closing) {
        m_closing = true;
        // The callbacks are moved out before they run, so the loop walks its own list even if a
        // callback touches the layer.
        auto callbacks = std::move(m_callbacks);
        for (auto& cb : callbacks) cb(QVariant());
        emit closed(QVariant());
    }
}

void ModalLayer::open() {
    if (!m_navigator) {
        // No window to open in: the layer closes at once, as if dismissed.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    // Read before addModal and focusInside move the focus, so it names the control outside the
    // layer that the navigator gives the focus back to.
    m_opener = QApplication::focusWidget();
    m_navigator->addModal(this);
    // The panel is placed for progress 0 (a sheet wholly below the window, a dialog under a clear
    // scrim) before the first frame paints.
    layoutPanel();
    setProgress(0.0);
    runAnimation(1.0, nullptr);
    focusInside();
}

QList<QWidget*> ModalLayer::tabStops() const {
    QList<QWidget*> out;
    // The window's focus chain, as far as it runs through this layer.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) out << w;
    }
    return out;
}

void ModalLayer::focusInside() {
    QWidget* focus = QApplication::focusWidget();
    // A control inside that already holds the focus keeps it; the layer itself holding it does not
    // count, so a control added since then gets the focus.
    if (focus && focus != this && isAncestorOf(focus)) return;
    const QList<QWidget*> stops = tabStops();
    if (!stops.isEmpty()) {
        stops.first()->setFocus(Qt::TabFocusReason);
        return;
    }
    // With no Tab stop the layer takes the focus itself, so the focus does not stay on the page
    // beneath.
    setFocus(Qt::OtherFocusReason);
}

// Returning true tells Qt the move is handled, so Tab never leaves the layer for the page beneath.
bool ModalLayer::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) return true;  // the focus stays in the layer
    QWidget* focus = QApplication::focusWidget();
    qsizetype at = stops.indexOf(focus);
    if (at < 0) {
        // A part of a control (a field's button): the control it lies in.
        for (QWidget* w = focus; w && w != this && at < 0; w = w->parentWidget()) at = stops.indexOf(w);
    }
    const qsizetype n = stops.size();
    // An unknown focus starts at the first stop (Tab) or the last (Shift+Tab); otherwise the index
    // wraps: with 3 stops, Tab from index 2 gives (2+1)%3 = 0 and Shift+Tab from 0 gives (0+2)%3 =
    // 2.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalLayer::close(const QVariant& result) {
    // Only the first call counts; later calls, such as a second outside click during the fade, do
    // nothing.
    if (m_closing) return;
    m_closing = true;
    // Unregistering first lets the navigator hand the focus back to the opener while the layer is
    // still fading out.
    if (m_navigator) m_navigator->removeModal(this);
    // While it fades, mouse events skip the layer and its panel, so the page beneath responds at
    // once.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    for (auto& cb : callbacks) cb(result);
    emit closed(result);
    // The layer is hidden and deleted only after the fade-out reaches 0, or at once when
    // animations are off.
    runAnimation(0.0, [this] {
        hide();
        deleteLater();
    });
}

void ModalLayer::onClosed(std::function<void(const QVariant&)> callback) {
    if (callback) m_callbacks.push_back(std::move(callback));
}

void ModalLayer::backRequested() {
    // A non-dismissable layer ignores the back key while still keeping it from the page beneath.
    if (m_dismissable) close();
}

void ModalLayer::setProgress(double progress) {
    m_progress = progress;
    update();
}

int ModalLayer::animationMs() const { return timing::scaled(timing::kDialogFadeMs); }

// Starts from the current progress, so closing during the opening fade reverses from where it is
// rather than jumping.
void ModalLayer::runAnimation(double to, std::function<void()> done) {
    if (m_animation) {
        // Disconnecting first keeps the stopped animation's handlers from setting progress or
        // running its done callback.
        m_animation->disconnect(this);
        m_animation->stop();
    }
    const int ms = animationMs();
    // With animation time scaled to zero, the end state and done() happen synchronously, so
    // close() schedules the deletion before it returns.
    if (ms <= 0) {
        setProgress(to);
        if (done) done();
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setEasingCurve(curves::standard());
    anim->setStartValue(m_progress);
    anim->setEndValue(to);
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setProgress(v.toDouble()); });
    connect(anim, &QVariantAnimation::finished, this, [this, to, done] {
        // Sets the exact end value once more before done runs.
        setProgress(to);
        if (done) done();
    });
    m_animation = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = m_scrim;
    // The scrim's alpha scales with progress: an alpha of 0.6 at progress 0.5 paints 0.3, so the
    // dimming fades with the panel.
    scrim.setAlphaF(float(scrim.alphaF() * m_progress));
    p.fillRect(rect(), scrim);
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();  // nothing below a modal layer gets the click
    if (event->button() != Qt::LeftButton) return;
    // Clicks that the panel's widgets leave unhandled arrive here too, but inside panelRect they
    // never close; only left clicks outside do, and only when dismissable.
    if (!panelRect().contains(event->position().toPoint()) && m_dismissable) close();
}

void ModalLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

// -------------------------------------------------------------------- Dialog

namespace {

// Paints a filled rounded rectangle in one colour; with topOnly only its top corners are round.
class Surface : public QWidget {
public:
    Surface(const QColor& color, int radius, bool topOnly, QWidget* parent)
        : QWidget(parent), m_color(color), m_radius(radius), m_topOnly(topOnly) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // A transparent colour paints nothing, leaving the surface to the content's own drawing.
        if (m_color.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        if (m_topOnly) {
            // Extends the rounded rect one radius below the widget and clips it back: for a
            // 100-pixel-high surface with radius 16 the shape is 116 high, so its lower rounding
            // falls outside and the bottom edge is straight.
            path.addRoundedRect(r.adjusted(0, 0, 0, m_radius), m_radius, m_radius);
            path = path.intersected([&] {
                QPainterPath clip;
                clip.addRect(r);
                return clip;
            }());
        } else {
            path.addRoundedRect(r, m_radius, m_radius);
        }
        p.fillPath(path, m_color);
    }

private:
    QColor m_color;
    int m_radius;
    bool m_topOnly;
};

// Maps each dialog action style onto a button style; Danger is the filled primary button.
QPushButton* actionButton(const DialogAction& action, QWidget* parent) {
    switch (action.style) {
    case ActionStyle::Text: return makeButton(action.text, ButtonStyle::Text, parent);
    case ActionStyle::Muted: return makeButton(action.text, ButtonStyle::MutedText, parent);
    case ActionStyle::Danger: return makeButton(action.text, ButtonStyle::Primary, parent);
    case ActionStyle::Filled: return makeButton(action.text, ButtonStyle::Light, parent);
    }
    return makeButton(action.text, ButtonStyle::Text, parent);
}

}  // namespace

Dialog::Dialog(QWidget* context, const DialogOptions& options)
    : ModalLayer(context), m_options(options) {
    setAccessibleRole(this, QAccessible::Dialog);
    if (!options.title.isEmpty()) setAccessibleName(spokenText(options.title));
    setDismissable(options.dismissable);
    // A caller's box is the whole panel: no title, message, content or actions are built, and the
    // stored options keep only the layout values that layoutPanel reads.
    if (options.box) {
        m_box = options.box;
        m_box->setParent(this);
        m_options.box = nullptr;
        m_options.content = nullptr;
        return;
    }
    // Otherwise the panel is a rounded surface holding a column of title, message, content and a
    // right-aligned row of action buttons.
    m_box = new Surface(options.background, options.radius, false, this);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    if (!options.title.isEmpty()) {
        auto* title = label(options.title, m_box, 22, QFont::Bold, Qt::white);
        title->setWordWrap(true);
        title->setObjectName(QStringLiteral("dialogTitle"));
        column->addWidget(title);
    }
    if (!options.message.isEmpty()) {
        auto* message = label(options.message, m_box, 15, QFont::Normal,
                              palette::white(palette::kWhite70));
        message->setWordWrap(true);
        message->setObjectName(QStringLiteral("dialogMessage"));
        column->addWidget(message);
    }
    if (options.content) {
        options.content->setParent(m_box);
        column->addWidget(options.content);
    }
    if (!options.actions.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        for (const DialogAction& action : options.actions) {
            QPushButton* b = actionButton(action, m_box);
            // The action is captured by value, so its callback and result outlive the options it
            // came from.
            connect(b, &QPushButton::clicked, this, [this, action] {
                // onPressed may close or delete the dialog; the guarded pointer keeps close() from
                // running on a deleted object.
                QPointer<Dialog> self(this);
                if (action.onPressed) action.onPressed();
                if (self && action.closes) close(action.result);
            });
            row->addWidget(b);
        }
        column->addLayout(row);
    }
    m_options.content = nullptr;
}

QRect Dialog::panelRect() const { return m_box ? m_box->geometry() : QRect(); }

void Dialog::layoutPanel() {
    if (!m_box) return;
    // Example: an 800x600 window with insets 40, 24, 40, 24 leaves 720x552; maxWidth 560 gives w
    // 560 and x = 40 + (720 - 560) / 2 = 120, and a 300-pixel height gives y = 24 + (552 - 300) /
    // 2 = 150.
    const QRect area = rect().marginsRemoved(m_options.insets);
    int w = qMin(area.width(), m_options.maxWidth > 0 ? m_options.maxWidth : area.width());
    QSize hint = m_box->sizeHint();
    // A custom box without a layout is no wider than its size hint, so a small box is not
    // stretched to maxWidth.
    if (m_box->layout() == nullptr && m_box->sizeHint().isValid()) w = qMin(w, hint.width());
    int h = m_box->hasHeightForWidth() ? m_box->heightForWidth(w) : hint.height();
    // The height is clamped between 1 and the area's height, so a taller box is cut to fit inside
    // the insets.
    h = qBound(1, h, qMax(1, area.height()));
    m_box->setGeometry(QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2,
                             qMax(1, w), h));
}

int Dialog::animationMs() const { return timing::scaled(timing::kDialogFadeMs); }

// The dialog deletes itself after closing; the caller attaches onClosed to the returned pointer.
Dialog* showDialog(QWidget* context, const DialogOptions& options) {
    auto* dialog = new Dialog(context, options);
    dialog->open();
    return dialog;
}

// --------------------------------------------------------------- BottomSheet

namespace {

// The grab bar at the top of a sheet: it draws the bar and turns vertical drags on it into the
// sheet's dragBy and endDrag calls.
class SheetHandle : public QWidget {
public:
    SheetHandle(BottomSheet* sheet, bool visible, QWidget* parent)
        : QWidget(parent), m_sheet(sheet), m_visible(visible) {
        // A hidden handle keeps its place in the column at zero height, so drags and panelHeight
        // need no special case.
        setFixedHeight(visible ? 28 : 0);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_visible) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar((width() - 32) / 2.0, 12, 32, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::white(palette::kWhite38));
        p.drawRoundedRect(bar, 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are used because the handle moves with the panel while dragging;
        // local ones would shift under the pointer.
        m_startY = e->globalPosition().y();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) m_sheet->dragBy(int(e->globalPosition().y() - m_startY));
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_sheet->endDrag(); }

private:
    BottomSheet* m_sheet;
    bool m_visible;
    double m_startY = 0;
};

}  // namespace

BottomSheet::BottomSheet(QWidget* context, QWidget* content, const SheetOptions& options)
    : ModalLayer(context), m_options(options), m_content(content) {
    setAccessibleRole(this, QAccessible::Dialog);
    if (!options.accessibleName.isEmpty()) setAccessibleName(spokenText(options.accessibleName));
    setDismissable(options.dismissable);
    // Only the top corners are rounded, as the panel sits on the window's bottom edge.
    m_panel = new Surface(options.background, options.topRadius, true, this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_handle = new SheetHandle(this, options.showHandle, m_panel);
    column->addWidget(m_handle);
    // The content does not fill its own background, so the panel's surface shows behind it.
    if (m_content) m_content->setAutoFillBackground(false);
    if (!options.scrollsContent) {
        if (m_content) column->addWidget(m_content, 1);
        return;
    }
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // a holder: Tab goes to what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable lets the content follow the viewport's width and grow taller than it, with
    // horizontal scrolling turned off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    if (m_content) m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);
}

int BottomSheet::panelHeight() const {
    const int windowH = height();
    // A fixed fraction wins: 0.5 of an 800-pixel window is 400, clamped to 1..800.
    if (m_options.heightFraction) return qBound(1, int(windowH * *m_options.heightFraction), windowH);
    int contentH = 0;
    if (m_content) {
        contentH = m_content->hasHeightForWidth() ? m_content->heightForWidth(m_panel->width())
                                                  : m_content->sizeHint().height();
        contentH = qMax(contentH, m_content->minimumHeight());
    }
    const int wanted = contentH + m_handle->height();
    // Capped at maxHeightFraction: with the default 9/16 in an 800-pixel window, 500 of content
    // plus a 28-pixel handle asks for 528 and gets 450, and the scroll area scrolls the rest.
    return qBound(1, wanted, qMax(1, int(windowH * m_options.maxHeightFraction)));
}

QRect BottomSheet::panelRect() const { return m_panel->geometry(); }

void BottomSheet::layoutPanel() {
    const int w = m_options.maxWidth > 0 ? qMin(width(), m_options.maxWidth) : width();
    // The width is set first so panelHeight measures the content at the new width.
    m_panel->resize(w, m_panel->height());
    const int h = panelHeight();
    // Progress 0.25 with h 400 leaves 300 pixels below the window's bottom; at 0 the whole panel
    // is below it, at 1 it sits on the bottom edge.
    const int hidden = int((1.0 - progress()) * h);
    m_panel->setGeometry((width() - w) / 2, height() - h + hidden + qMax(0, m_dragOffset), w, h);
}

void BottomSheet::setProgress(double p) {
    ModalLayer::setProgress(p);
    layoutPanel();
}

int BottomSheet::animationMs() const { return timing::scaled(timing::kSheetSlideMs); }

void BottomSheet::dragBy(int dy) {
    // During the closing slide drags are ignored, so they cannot fight the animation.
    if (isClosing()) return;
    m_dragOffset = qMax(0, dy);
    layoutPanel();
}

void BottomSheet::endDrag() {
    if (isClosing()) return;
    // Farther than a third of the panel's height closes: a 450-pixel panel closes after more than
    // 150 pixels; a shorter drag, or a non-dismissable sheet, snaps back.
    const bool far = m_dragOffset > m_panel->height() / 3;
    m_dragOffset = 0;
    if (far && isDismissable()) {
        close();
    } else {
        layoutPanel();
    }
}

// Like showDialog: the sheet opens at once and deletes itself after closing.
BottomSheet* showBottomSheet(QWidget* context, QWidget* content, const SheetOptions& options) {
    auto* sheet = new BottomSheet(context, content, options);
    sheet->open();
    return sheet;
}

}  // namespace ui
