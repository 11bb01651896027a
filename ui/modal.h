#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVariantAnimation;

// Modal layers on the main window: dialogs and bottom sheets. They open above
// the pages (and the top overlay layer) of the navigator that holds their
// context widget, dim what is below, and take the back keys while open.
// Opening one gives the keyboard focus to its first control (assistive
// technology hears the layer's name and that control); Tab and Shift+Tab go
// round its controls only; closing it gives the focus back to what had it
// before (the control that opened it).
//
//   ui::DialogOptions o;
//   o.title = "Eliminar del historial";
//   o.message = "¿Deseas quitar '" + title + "'…";   // plain text
//   o.actions = {{"Cancelar", ui::ActionStyle::Muted},
//                {"Eliminar", ui::ActionStyle::Danger, QVariant(true)}};
//   o.dismissable = !forced;   // false: Escape and outside clicks do nothing
//   ui::Dialog* d = ui::showDialog(this, o);
//   d->onClosed([](const QVariant& r) { if (r.toBool()) ...; });
//
//   auto* sheet = ui::showBottomSheet(this, new ServerList(...));   // content scrolls
//   // item tapped: sheet->close(); Escape or a click outside closes it and
//   // calls nothing but onClosed() with an invalid QVariant.
namespace ui {

class Navigator;

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // Belongs to the navigator holding `context` (navigatorKey when none does).
    explicit ModalLayer(QWidget* context);
    ~ModalLayer() override;

    void open();
    // Animates out and deletes itself; closed() is emitted once, at once.
    void close(const QVariant& result = {});
    bool isClosing() const { return m_closing; }

    // The control that had the focus when the layer opened.
    QWidget* opener() const { return m_opener; }
    // Gives the focus to the control inside that had it last, else to the
    // first control that takes Tab focus, else to the layer itself.
    void focusInside();

    bool isDismissable() const { return m_dismissable; }
    void setDismissable(bool dismissable) { m_dismissable = dismissable; }
    void setScrimColor(const QColor& color) { m_scrim = color; update(); }
    void onClosed(std::function<void(const QVariant&)> callback);

    // A back key while this is the top layer: closes it when dismissable.
    virtual void backRequested();
    Navigator* navigator() const { return m_navigator; }

signals:
    void closed(const QVariant& result);

protected:
    // Where clicks count as inside (everything else is "outside").
    virtual QRect panelRect() const = 0;
    virtual void layoutPanel() = 0;
    // Progress of the entry animation: 0 (closed) to 1 (open).
    virtual void setProgress(double progress);
    virtual int animationMs() const;
    double progress() const { return m_progress; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab inside the layer: round its controls.
    bool focusNextPrevChild(bool next) override;

private:
    void runAnimation(double to, std::function<void()> done);
    QList<QWidget*> tabStops() const;

    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_opener;
    QPointer<QVariantAnimation> m_animation;
    std::vector<std::function<void(const QVariant&)>> m_callbacks;
    QColor m_scrim{0, 0, 0, 0x8A};
    double m_progress = 0.0;
    bool m_dismissable = true;
    bool m_closing = false;
};

enum class ActionStyle {
    Text,    // red text (the primary colour)
    Muted,   // grey text
    Danger,  // red filled
    Filled,  // white filled
};

struct DialogAction {
    QString text;
    ActionStyle style = ActionStyle::Text;
    QVariant result;                 // handed to onClosed() when it closes the dialog
    std::function<void()> onPressed; // runs first
    bool closes = true;              // false: the dialog stays open
};

struct DialogOptions {
    QString title;              // plain text; none when empty
    QString message;            // plain text; none when empty
    QWidget* content = nullptr; // below the message; the dialog owns it
    std::vector<DialogAction> actions;
    bool dismissable = true;
    QColor background{0x21, 0x21, 0x21};
    int radius = 16;
    int maxWidth = 560;
    QMargins insets{40, 24, 40, 24};  // least space to the window's edges
    // Shows `box` as the whole dialog instead of the title/message/actions
    // frame; it draws its own surface. Its size hint is kept within the insets.
    QWidget* box = nullptr;
};

class Dialog : public ModalLayer {
    Q_OBJECT
public:
    Dialog(QWidget* context, const DialogOptions& options);
    QWidget* box() const { return m_box; }

protected:
    QRect panelRect() const override;
    void layoutPanel() override;
    int animationMs() const override;

private:
    QWidget* m_box = nullptr;
    DialogOptions m_options;
};

Dialog* showDialog(QWidget* context, const DialogOptions& options);

struct SheetOptions {
    QColor background{0x12, 0x12, 0x12};  // transparent: the content draws its surface
    int topRadius = 16;
    bool showHandle = true;
    bool dismissable = true;
    // What assistive technology calls the sheet (a dialog): its title.
    QString accessibleName;
    // Fixed height as a share of the window; otherwise the content's height,
    // at most maxHeightFraction of the window.
    std::optional<double> heightFraction;
    double maxHeightFraction = 9.0 / 16.0;
    int maxWidth = 640;  // 0: the window's full width
    // The content scrolls as a whole when it does not fit. Off: it is given
    // the height there is and scrolls its own parts (a list under a fixed
    // title); scrollArea() is then null.
    bool scrollsContent = true;
};

class BottomSheet : public ModalLayer {
    Q_OBJECT
public:
    BottomSheet(QWidget* context, QWidget* content, const SheetOptions& options);
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }  // null unless it scrolls the content
    QWidget* panel() const { return m_panel; }

    // Dragging the handle: offsets in pixels downwards from the open place.
    void dragBy(int dy);
    void endDrag();

protected:
    QRect panelRect() const override;
    void layoutPanel() override;
    void setProgress(double progress) override;
    int animationMs() const override;

private:
    int panelHeight() const;

    SheetOptions m_options;
    QWidget* m_panel = nullptr;
    QWidget* m_handle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    int m_dragOffset = 0;
};

BottomSheet* showBottomSheet(QWidget* context, QWidget* content, const SheetOptions& options = {});

}  // namespace ui
