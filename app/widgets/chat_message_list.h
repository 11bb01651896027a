#pragma once

// The message column of the community chat as model/view: ChatMessageModel
// exposes the screen's top-level messages (with their replies, the liked ids
// and the referenced titles) one item per message, ChatMessageDelegate paints
// a message with its reply views, the referenced-title card and the like
// controls, and ChatMessageList holds the view.
//
// An item's accessible name is its author, text, likes and replies count;
// its description, the referenced title and the replies.
//
// The controls inside an item are painted. A click on one of them is found
// by hit-testing; for the current item real buttons lie over the painted
// controls, so they can be reached with Tab and pressed through the
// accessibility tree: select the item (it becomes current), then press
// "Me gusta", "Responder", "VER AHORA", "MI LISTA" / "EN MI LISTA",
// "Ver Recomendación" or "Me gusta: <author>: <text>" for a reply.

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/models/movie.h"
#include "app/utils/chat_rules.h"

#include "ui/image_loader.h"

class QTextLayout;

namespace chatlist {

// A painted control of a message item.
enum class Control { None, Like, Reply, Card, WatchNow, MyList, ReplyLike };
struct Hit {
    Control control = Control::None;
    int reply = -1;  // for ReplyLike: the index among the message's replies
};

// A referenced title as the card shows it; `movie` is null when the
// catalogue store does not hold it.
struct Card {
    MoviePtr movie;
    bool favourite = false;
};

}  // namespace chatlist

// Top-level messages over the screen's own lists, which it keeps; the
// screen tells the model what it changed.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, IdRole };

    ChatMessageModel(const QList<chat::ChatRow>& messages, const QList<chat::ChatRow>& replies, const QStringList& likedIds,
                     QObject* parent = nullptr);

    // The referenced title of an id and whether it is a favourite.
    void setCardLookup(std::function<chatlist::Card(const QString& id)> lookup) { _cardLookup = std::move(lookup); }

    // Around appending one message to the screen's list.
    void beginAppend();
    void endAppend();
    // The lists were replaced.
    void reset();
    // A message, a reply (its message redraws) or a like changed, by id.
    void rowChanged(const QString& id);
    // The catalogue or the favourites changed: every card may look different.
    void cardsChanged();
    // The liked ids were replaced: every heart may look different.
    void likesChanged();

    int rowOf(const QString& messageId) const;
    const chat::ChatRow& message(int row) const { return _messages.at(row); }
    QList<chat::ChatRow> repliesOf(int row) const;
    bool isLiked(const QString& id) const { return _liked.contains(id); }
    chatlist::Card card(int row) const;
    // Bumped whenever what a row paints may have changed.
    quint64 revision(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // What a row paints changed and its height may differ.
    void rowLookChanged(const QModelIndex& index);

private:
    void indexReplies() const;

    const QList<chat::ChatRow>& _messages;
    const QList<chat::ChatRow>& _replies;
    const QStringList& _liked;
    std::function<chatlist::Card(const QString&)> _cardLookup;
    mutable bool _repliesIndexed = false;
    mutable QHash<QString, QList<int>> _replyRows;  // parent id text → positions in _replies
    mutable QHash<QString, chatlist::Card> _cards;  // by referenced id, until the stores change
    QHash<QString, quint64> _revisions;
    quint64 _allRevision = 0;
};

// Paints one message item; its layout is computed once per look and width.
class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct ReplyLayout {
        QRect avatar, name, bubble, text, like;
    };
    struct Layout {
        quint64 revision = 0;
        int width = 0;
        int height = 0;
        QRect avatar, name, bubble, text;
        QRect card, poster, kind, title, watch, myList;
        QRect like, reply;
        QRect thread;
        QList<ReplyLayout> replies;
        std::shared_ptr<QTextLayout> textLayout;
        QList<std::shared_ptr<QTextLayout>> replyText;
        QStringList titleLines;
    };

    ChatMessageDelegate(ChatMessageModel* model, QListView* view);

    void setLoader(ui::ImageLoader* loader) { _loader = loader; }
    // The layout of a row at the view's current width.
    const Layout& layoutOf(int row) const;
    // The control at `pos`, relative to the item's top-left corner.
    chatlist::Hit hitTest(int row, QPoint pos) const;
    QRect controlRect(int row, chatlist::Hit hit) const;
    // Drops the layouts and what it knows of images (they are asked again).
    void forget() {
        _layouts.clear();
        _failed.clear();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // An avatar or poster arrived or failed.
    void imageChanged();

private:
    int itemWidth() const;
    void paintImage(QPainter& p, const QRect& rect, const QString& address, qreal radius, int fallback) const;

    ChatMessageModel* _model;
    QListView* _view;
    QPointer<ui::ImageLoader> _loader;
    mutable QHash<QString, Layout> _layouts;  // by message id
    mutable QHash<QString, bool> _failed;     // image keys that failed (true) or wait (false)
};

// The list view: hit-testing of the painted controls.
class ChatListView : public QListView {
    Q_OBJECT
public:
    ChatListView(ChatMessageModel* model, QWidget* parent);
    ChatMessageDelegate* messageDelegate() const { return _delegate; }
    // Runs a pending relayout now (before scrolling to the end).
    void layoutNow() { executeDelayedItemsLayout(); }
    chatlist::Hit hitAt(QPoint viewportPos, int* row) const;

signals:
    void controlClicked(int row, chatlist::Hit hit);
    void currentRowChanged();
    void geometryMoved();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    ChatMessageModel* _model;
    ChatMessageDelegate* _delegate;
    int _pressedRow = -1;
    chatlist::Hit _pressed;
};

// The message column: the view, and real buttons laid over the painted
// controls of the current item.
class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageList(ChatMessageModel* model, QWidget* parent = nullptr);

    ChatListView* view() const { return _view; }
    ChatMessageModel* messageModel() const { return _model; }
    // Where a control of a row is, in the view's viewport coordinates; empty
    // when the row has none.
    QRect controlRect(int row, chatlist::Hit hit) const;
    // The buttons over the current item's controls, as they are now.
    QList<QToolButton*> controlButtons() const;

signals:
    void controlActivated(int row, chatlist::Hit hit);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleControls();
    void placeControls();
    QToolButton* button(int slot);

    ChatMessageModel* _model;
    ChatListView* _view;
    QWidget* _layer;
    QList<QToolButton*> _buttons;
    QList<chatlist::Hit> _buttonHits;
    bool _placeScheduled = false;
};
