#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

namespace uitest {

// Runs the deletions that deleteLater() queued, and what they post.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Collects, while it lives, the lines QPainter writes when a frame could not
// be painted (a second painter on one device, a painter that never began);
// every message still reaches the handler that was there before.
class PainterFaults {
public:
    PainterFaults() {
        lines().clear();
        previous() = qInstallMessageHandler(&PainterFaults::handle);
    }
    ~PainterFaults() { qInstallMessageHandler(previous()); }
    PainterFaults(const PainterFaults&) = delete;
    PainterFaults& operator=(const PainterFaults&) = delete;

    QStringList seen() const { return lines(); }
    QString report() const { return lines().join(QLatin1Char('\n')); }

private:
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        static const QRegularExpression fault(QStringLiteral(
            "one painter at a time|Painter not active|Painter must be active|Unbalanced save/restore"));
        if (fault.match(message).hasMatch()) lines() << message;
        if (QtMessageHandler h = previous()) h(type, context, message);
    }
};

// An effect of a widget inside another one's effect (a card's focus look, a
// glow): it draws its widget from the source pixmap, as such effects do, and
// counts the frames it got a picture for and those it got none.
class CountingEffect : public QGraphicsEffect {
public:
    explicit CountingEffect(int* drawn, int* blank, QObject* parent = nullptr)
        : QGraphicsEffect(parent), m_drawn(drawn), m_blank(blank) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull() || !painter->isActive()) {
            ++*m_blank;
            return;
        }
        ++*m_drawn;
        painter->drawPixmap(offset, pixmap);
    }

private:
    int* m_drawn;
    int* m_blank;
};

}  // namespace uitest
