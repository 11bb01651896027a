#include "app/widgets/chat_message_list.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "app/utils/avatar_url.h"
#include "app/utils/image_utils.h"
#include "ui/fonts.h"
#include "ui/image_loader.h"
#include "ui/palette.h"

using chat::ChatRow;
using chatlist::Control;
using chatlist::Hit;
namespace pal = ui::palette;

namespace {

constexpr int kSpacing = 16;  // around the list and below each message
constexpr int kAvatar = 42;
constexpr int kReplyAvatar = 28;
constexpr int kGap = 6;       // between the parts of a message's column
constexpr int kBubbleMax = 560;

enum Fallback { GreyBox, GreyPerson, GreyMovie };

QString textOf(const ChatRow& row, const char* key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? chat::idText(v) : QString();
}

QFont font(qreal size, int weight = QFont::Normal) { return ui::textFont(size, weight); }

// Wraps `text` to `width` (at word boundaries, or anywhere for a word longer
// than the line) and returns the size it takes.
std::shared_ptr<QTextLayout> wrapped(const QString& text, const QFont& f, int width, QSize* size) {
    auto layout = std::make_shared<QTextLayout>(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0, w = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        w = std::max(w, line.naturalTextWidth());
    }
    layout->endLayout();
    *size = QSize(int(std::ceil(w)), int(std::ceil(y)));
    return layout;
}

// The like control's width: the heart, 4 units, the count.
int likeWidth(int count, qreal heart, qreal countSize) {
    return int(heart) + 4 + QFontMetrics(font(countSize)).horizontalAdvance(QString::number(count)) + 2;
}

QRect chipRect(int x, int y, const QString& text) {
    return QRect(x, y, 10 + 14 + 4 + QFontMetrics(font(10, QFont::Bold)).horizontalAdvance(text) + 10, 24);
}

QString myListText(bool favourite) { return favourite ? QStringLiteral("EN MI LISTA") : QStringLiteral("MI LISTA"); }

QString replyLikeName(const ChatRow& reply) {
    return QStringLiteral("Me gusta: ") + chat::displayName(reply) + QStringLiteral(": ") + chat::messageText(reply);
}

}  // namespace

// ---- model --------------------------------------------------------------------

ChatMessageModel::ChatMessageModel(const QList<ChatRow>& messages, const QList<ChatRow>& replies, const QStringList& likedIds,
                                   QObject* parent)
    : QAbstractListModel(parent), _messages(messages), _replies(replies), _liked(likedIds) {}

void ChatMessageModel::beginAppend() {
    const int n = int(_messages.size());
    beginInsertRows({}, n, n);
}

void ChatMessageModel::endAppend() {
    _repliesIndexed = false;
    endInsertRows();
}

void ChatMessageModel::reset() {
    beginResetModel();
    _repliesIndexed = false;
    _revisions.clear();
    endResetModel();
}

void ChatMessageModel::rowChanged(const QString& id) {
    _repliesIndexed = false;
    int row = rowOf(id);
    if (row < 0) {
        for (const ChatRow& r : _replies)
            if (chat::idText(r.value(QStringLiteral("id"))) == id) {
                row = rowOf(chat::idText(r.value(QStringLiteral("parent_id"))));
                if (row >= 0) break;
            }
    }
    if (row < 0) return;
    ++_revisions[chat::idText(_messages.at(row).value(QStringLiteral("id")))];
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
    emit rowLookChanged(i);
}

void ChatMessageModel::cardsChanged() {
    ++_allRevision;
    _cards.clear();
    if (_messages.isEmpty()) return;
    emit dataChanged(index(0), index(int(_messages.size()) - 1));
    emit rowLookChanged(index(0));
}

void ChatMessageModel::likesChanged() {
    ++_allRevision;
    if (_messages.isEmpty()) return;
    emit dataChanged(index(0), index(int(_messages.size()) - 1));
    emit rowLookChanged(index(0));
}

int ChatMessageModel::rowOf(const QString& messageId) const {
    for (int i = int(_messages.size()) - 1; i >= 0; --i)
        if (chat::idText(_messages.at(i).value(QStringLiteral("id"))) == messageId) return i;
    return -1;
}

void ChatMessageModel::indexReplies() const {
    if (_repliesIndexed) return;
    _replyRows.clear();
    for (int i = 0; i < _replies.size(); ++i) _replyRows[chat::idText(_replies.at(i).value(QStringLiteral("parent_id")))] << i;
    _repliesIndexed = true;
}

QList<ChatRow> ChatMessageModel::repliesOf(int row) const {
    indexReplies();
    QList<ChatRow> out;
    for (int i : _replyRows.value(chat::idText(_messages.at(row).value(QStringLiteral("id"))))) out << _replies.at(i);
    return out;
}

chatlist::Card ChatMessageModel::card(int row) const {
    const QString id = textOf(_messages.at(row), "referenced_content_id");
    if (id.isEmpty() || !_cardLookup) return {};
    auto it = _cards.constFind(id);
    if (it == _cards.cend()) it = _cards.insert(id, _cardLookup(id));
    return *it;
}

quint64 ChatMessageModel::revision(int row) const {
    return _allRevision + _revisions.value(chat::idText(_messages.at(row).value(QStringLiteral("id"))));
}

int ChatMessageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_messages.size()); }

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _messages.size()) return {};
    const ChatRow& row = _messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return chat::messageText(row);
    case Qt::AccessibleTextRole: return chat::accessibleText(row, int(repliesOf(index.row()).size()));
    case Qt::AccessibleDescriptionRole: {
        // The referenced title and the replies, for a reader that goes on past the name.
        QStringList parts;
        if (!textOf(row, "referenced_content_id").isEmpty()) {
            const chatlist::Card c = card(index.row());
            parts << (c.movie ? chat::cardText(c.movie, QString()).title : QStringLiteral("Ver Recomendación"));
        }
        for (const ChatRow& r : repliesOf(index.row())) parts << chat::accessibleReplyText(r);
        return parts.join(QStringLiteral("; "));
    }
    case RowRole: return row;
    case IdRole: return chat::idText(row.value(QStringLiteral("id")));
    default: return {};
    }
}

// ---- delegate -----------------------------------------------------------------

ChatMessageDelegate::ChatMessageDelegate(ChatMessageModel* model, QListView* view)
    : QStyledItemDelegate(view), _model(model), _view(view) {
    connect(model, &ChatMessageModel::rowLookChanged, this, &ChatMessageDelegate::sizeHintChanged);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _layouts.clear(); });
}

int ChatMessageDelegate::itemWidth() const { return std::max(200, _view->viewport()->width() - 2 * kSpacing); }

const ChatMessageDelegate::Layout& ChatMessageDelegate::layoutOf(int row) const {
    const ChatRow& msg = _model->message(row);
    const QString id = chat::idText(msg.value(QStringLiteral("id")));
    const int width = itemWidth();
    const quint64 revision = _model->revision(row);
    auto it = _layouts.find(id);
    if (it != _layouts.end() && it->width == width && it->revision == revision) return *it;

    Layout l;
    l.revision = revision;
    l.width = width;
    l.avatar = QRect(0, 0, kAvatar, kAvatar);
    const int cx = kAvatar + 12;
    const int cw = std::max(60, width - cx);
    int y = 0;
    l.name = QRect(cx, y, cw, QFontMetrics(font(14, QFont::Bold)).height());
    y = l.name.bottom() + 1 + kGap;
    const QString text = chat::messageText(msg);
    if (!text.isEmpty()) {
        QSize size;
        l.textLayout = wrapped(text, font(13.5), std::min(cw, kBubbleMax) - 28, &size);
        l.bubble = QRect(cx, y, size.width() + 28, size.height() + 20);
        l.text = l.bubble.adjusted(14, 10, -14, -10);
        y = l.bubble.bottom() + 1 + kGap;
    }
    if (!textOf(msg, "referenced_content_id").isEmpty()) {
        const chatlist::Card card = _model->card(row);
        if (card.movie) {
            l.card = QRect(cx, y, std::min(420, cw), 100);
            l.poster = QRect(l.card.x() + 10, l.card.y() + 10, 55, 80);
            const int colX = l.poster.right() + 1 + 12;
            const int colW = std::max(20, l.card.right() - 12 - colX);
            l.kind = QRect(colX, l.card.y() + 10, colW, 14);
            const QFont tf = font(13, QFont::Bold);
            QSize size;
            const QString title = chat::cardText(card.movie, QString()).title;
            auto titleLayout = wrapped(title, tf, colW, &size);
            const QFontMetrics fm(tf);
            for (int i = 0; i < titleLayout->lineCount() && i < 2; ++i) {
                const QTextLine line = titleLayout->lineAt(i);
                QString part = title.mid(line.textStart(), i == 1 ? -1 : line.textLength()).trimmed();
                if (i == 1) part = fm.elidedText(part, Qt::ElideRight, colW);
                l.titleLines << part;
            }
            l.title = QRect(colX, l.kind.bottom() + 1 + 4, colW, fm.lineSpacing() * int(l.titleLines.size()));
            l.watch = chipRect(colX, l.card.bottom() - 10 - 24 + 1, QStringLiteral("VER AHORA"));
            l.myList = chipRect(l.watch.right() + 1 + 8, l.watch.y(), myListText(card.favourite));
        } else {
            l.card = QRect(cx, y, std::min(320, cw), 50);
        }
        y = l.card.bottom() + 1 + kGap;
    }
    const int likes = chat::likesCount(msg);
    l.like = QRect(cx, y, likeWidth(likes, 14, 11), 20);
    l.reply = QRect(l.like.right() + 1 + 16, y, 14 + 4 + QFontMetrics(font(11)).horizontalAdvance(QStringLiteral("Responder")) + 2, 20);
    y = l.like.bottom() + 1;

    const QList<ChatRow> replies = _model->repliesOf(row);
    if (!replies.isEmpty()) {
        y += kGap;
        const int top = y;
        const int ix = cx + 12;
        const int iw = std::max(60, cw - 12);
        y += 4;
        const QFontMetrics nameMetrics(font(12, QFont::Bold));
        for (const ChatRow& r : replies) {
            ReplyLayout rl;
            rl.avatar = QRect(ix, y, kReplyAvatar, kReplyAvatar);
            const int rx = ix + kReplyAvatar + 8;
            const int rw = std::max(40, iw - kReplyAvatar - 8);
            rl.name = QRect(rx, y, rw, nameMetrics.height());
            QSize size;
            l.replyText << wrapped(chat::messageText(r), font(12), std::min(rw, kBubbleMax) - 20, &size);
            rl.bubble = QRect(rx, rl.name.bottom() + 1 + 4, size.width() + 20, std::max(24, size.height() + 12));
            rl.text = QRect(rl.bubble.x() + 10, rl.bubble.y() + (rl.bubble.height() - size.height()) / 2, size.width(),
                            size.height());
            rl.like = QRect(rx, rl.bubble.bottom() + 1 + 4, likeWidth(chat::likesCount(r), 11, 10), 16);
            y = std::max(rl.avatar.bottom(), rl.like.bottom()) + 1 + 12;
            l.replies << rl;
        }
        l.thread = QRect(cx, top, cw, y - top);
    }
    l.height = std::max(kAvatar, y);
    return *_layouts.insert(id, std::move(l));
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const Layout& l = layoutOf(index.row());
    return QSize(l.width, l.height);
}

Hit ChatMessageDelegate::hitTest(int row, QPoint pos) const {
    const Layout& l = layoutOf(row);
    if (l.like.contains(pos)) return {Control::Like};
    if (l.reply.contains(pos)) return {Control::Reply};
    if (l.myList.contains(pos)) return {Control::MyList};
    if (l.watch.contains(pos)) return {Control::WatchNow};
    if (l.card.contains(pos)) return {Control::Card};
    for (int i = 0; i < l.replies.size(); ++i)
        if (l.replies[i].like.contains(pos)) return {Control::ReplyLike, i};
    return {};
}

QRect ChatMessageDelegate::controlRect(int row, Hit hit) const {
    const Layout& l = layoutOf(row);
    switch (hit.control) {
    case Control::Like: return l.like;
    case Control::Reply: return l.reply;
    case Control::Card: return l.card;
    case Control::WatchNow: return l.watch;
    case Control::MyList: return l.myList;
    case Control::ReplyLike: return hit.reply >= 0 && hit.reply < l.replies.size() ? l.replies[hit.reply].like : QRect();
    case Control::None: break;
    }
    return {};
}

void ChatMessageDelegate::paintImage(QPainter& p, const QRect& rect, const QString& address, qreal radius, int fallback) const {
    ui::ImageLoader* loader = _loader ? _loader.data() : ui::ImageLoader::shared();
    const qreal dpr = p.device()->devicePixelRatioF();
    const QSize deviceSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), radius, radius);
    const auto grey = [&](bool failed) {
        p.fillPath(clip, pal::grey900());
        if (!failed || fallback == GreyBox) return;
        ui::paintIcon(p, QRectF(rect), fallback == GreyPerson ? QStringLiteral("person") : QStringLiteral("movie"),
                      std::min(rect.width(), rect.height()) * 0.5, pal::white(pal::kWhite38));
    };
    if (address.isEmpty() || ui::ImageLoader::classify(address) == ui::ImageLoader::Source::Refused) return grey(true);
    const QString key = ui::ImageLoader::cacheKey(address, deviceSize, ui::ImageFit::Cover);
    const QString composed = QStringLiteral("chat#") + key + QLatin1Char('#') + QString::number(radius);
    QPixmap ready;
    if (QPixmapCache::find(composed, &ready)) {
        p.drawPixmap(rect, ready);
        return;
    }
    if (const std::optional<QImage> image = loader->cached(address, deviceSize, ui::ImageFit::Cover)) {
        QPixmap out(deviceSize);
        out.fill(Qt::transparent);
        {
            QPainter q(&out);
            q.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(deviceSize)), radius * dpr, radius * dpr);
            q.setClipPath(path);
            q.drawImage(QRect(QPoint(0, 0), deviceSize), *image);
        }
        out.setDevicePixelRatio(dpr);
        QPixmapCache::insert(composed, out);
        p.drawPixmap(rect, out);
        return;
    }
    const auto state = _failed.constFind(key);
    if (state != _failed.cend()) return grey(*state);
    _failed.insert(key, false);
    auto* self = const_cast<ChatMessageDelegate*>(this);
    loader->load(address, deviceSize, ui::ImageFit::Cover, self, [self, key](const QImage& image) {
        if (image.isNull())
            self->_failed.insert(key, true);
        else
            self->_failed.remove(key);
        emit self->imageChanged();
    });
    grey(false);
}

void ChatMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const Layout& l = layoutOf(row);
    const ChatRow& msg = _model->message(row);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(option.rect.topLeft());
    if ((option.state & QStyle::State_HasFocus) && _view->hasFocus()) {
        QPainterPath focus;
        focus.addRoundedRect(QRectF(-8, -6, l.width + 16, l.height + 12), 10, 10);
        p.fillPath(focus, pal::white(0x0D));
    }

    paintImage(p, l.avatar, getAvatarUrl(textOf(msg, "avatar_url")), 8, GreyPerson);
    p.setPen(Qt::white);
    p.setFont(font(14, QFont::Bold));
    const QFontMetrics nameMetrics(p.font());
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(chat::displayName(msg), Qt::ElideRight, l.name.width()));

    if (l.textLayout) {
        QPainterPath bubble;
        const QRectF b = QRectF(l.bubble).adjusted(0.5, 0.5, -0.5, -0.5);
        // Corners of 16, except 4 at the top left.
        bubble.moveTo(b.left(), b.top() + 4);
        bubble.arcTo(QRectF(b.left(), b.top(), 8, 8), 180, -90);
        bubble.lineTo(b.right() - 16, b.top());
        bubble.arcTo(QRectF(b.right() - 32, b.top(), 32, 32), 90, -90);
        bubble.lineTo(b.right(), b.bottom() - 16);
        bubble.arcTo(QRectF(b.right() - 32, b.bottom() - 32, 32, 32), 0, -90);
        bubble.lineTo(b.left() + 16, b.bottom());
        bubble.arcTo(QRectF(b.left(), b.bottom() - 32, 32, 32), 270, -90);
        bubble.closeSubpath();
        p.fillPath(bubble, pal::white(0x14));
        p.setPen(QPen(pal::white(pal::kWhite10), 1));
        p.drawPath(bubble);
        p.setPen(Qt::white);
        l.textLayout->draw(&p, l.text.topLeft());
    }

    if (!l.card.isNull()) {
        const chatlist::Card card = _model->card(row);
        if (card.movie && !l.poster.isNull()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(l.card).translated(0, 3), 16, 16);
            p.fillPath(shadow, pal::black(90));
            QLinearGradient g(l.card.topLeft(), l.card.bottomRight());
            g.setColorAt(0, QColor(0x2A, 0x2A, 0x2A));
            g.setColorAt(1, QColor(0x12, 0x12, 0x12));
            p.fillPath(shape, g);
            p.setPen(QPen(pal::withOpacity(pal::kRed, 0.3), 1));
            p.drawPath(shape);
            paintImage(p, l.poster, ImageUtils::getHighResImage(card.movie->imagenUrl().value_or(QString())), 8, GreyMovie);
            const chat::CardText t = chat::cardText(card.movie, QString());
            p.setFont(font(10, QFont::Bold));
            p.setPen(pal::color(pal::kRedAccent));
            p.drawText(l.kind, Qt::AlignLeft | Qt::AlignVCenter, t.kind);
            if (!t.year.isEmpty()) {
                const int kx = l.kind.x() + p.fontMetrics().horizontalAdvance(t.kind) + 6;
                p.setFont(font(10));
                p.setPen(pal::white(pal::kWhite54));
                p.drawText(QRect(kx, l.kind.y(), l.kind.right() - kx, l.kind.height()), Qt::AlignLeft | Qt::AlignVCenter, t.year);
            }
            p.setFont(font(13, QFont::Bold));
            p.setPen(Qt::white);
            const int line = p.fontMetrics().lineSpacing();
            for (int i = 0; i < l.titleLines.size(); ++i)
                p.drawText(QRect(l.title.x(), l.title.y() + i * line, l.title.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                           l.titleLines[i]);
            // "VER AHORA" and the "MI LISTA" chip.
            QPainterPath watch;
            watch.addRoundedRect(QRectF(l.watch), 6, 6);
            p.fillPath(watch, pal::color(pal::kRed));
            ui::paintIcon(p, QRectF(l.watch.x() + 10, l.watch.y(), 14, l.watch.height()), QStringLiteral("play_arrow"), 14,
                          Qt::white);
            p.setFont(font(10, QFont::Bold));
            p.setPen(Qt::white);
            p.drawText(l.watch.adjusted(28, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VER AHORA"));
            const QColor mineColor = card.favourite ? pal::color(pal::kRed) : pal::white(pal::kWhite70);
            QPainterPath mine;
            mine.addRoundedRect(QRectF(l.myList).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            p.fillPath(mine, card.favourite ? pal::withOpacity(pal::kRed, 0.2) : pal::white(pal::kWhite10));
            p.setPen(QPen(card.favourite ? pal::withOpacity(pal::kRed, 0.5) : pal::white(pal::kWhite24), 1));
            p.drawPath(mine);
            ui::paintIcon(p, QRectF(l.myList.x() + 10, l.myList.y(), 14, l.myList.height()),
                          card.favourite ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"), 14, mineColor);
            p.setPen(mineColor);
            p.drawText(l.myList.adjusted(28, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, myListText(card.favourite));
        } else {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.fillPath(shape, pal::white(0x0D));
            p.setPen(QPen(pal::withOpacity(pal::kRed, 0.3), 1));
            p.drawPath(shape);
            ui::paintIcon(p, QRectF(l.card.x() + 12, l.card.y(), 24, l.card.height()), QStringLiteral("play_circle"), 24,
                          pal::color(pal::kRed));
            const int tx = l.card.x() + 12 + 24 + 10;
            const int tw = l.card.right() - 12 - 14 - 8 - tx;
            p.setFont(font(12, QFont::Bold));
            p.setPen(Qt::white);
            p.drawText(QRect(tx, l.card.y() + 9, tw, 17), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ver Recomendación"));
            p.setFont(font(9));
            p.setPen(pal::white(pal::kWhite54));
            p.drawText(QRect(tx, l.card.y() + 27, tw, 13), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(chat::cardText({}, textOf(msg, "referenced_content_type")).missingType,
                                                  Qt::ElideRight, tw));
            ui::paintIcon(p, QRectF(l.card.right() - 12 - 14, l.card.y(), 14, l.card.height()),
                          QStringLiteral("arrow_forward_ios"), 14, pal::white(pal::kWhite54));
        }
    }

    const auto paintLike = [&](const QRect& r, const ChatRow& row, qreal heart, qreal countSize) {
        const bool liked = _model->isLiked(chat::idText(row.value(QStringLiteral("id"))));
        const QColor color = liked ? pal::color(pal::kRed) : pal::white(pal::kWhite60);
        ui::paintIcon(p, QRectF(r.x(), r.y(), heart, r.height()), liked ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                      heart, color);
        p.setFont(font(countSize, liked ? QFont::Bold : QFont::Normal));
        p.setPen(color);
        p.drawText(QRect(r.x() + int(heart) + 4, r.y(), r.width() - int(heart) - 4, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(chat::likesCount(row)));
    };
    paintLike(l.like, msg, 14, 11);
    ui::paintIcon(p, QRectF(l.reply.x(), l.reply.y(), 14, l.reply.height()), QStringLiteral("reply"), 14, pal::white(pal::kWhite60));
    p.setFont(font(11));
    p.setPen(pal::white(pal::kWhite60));
    p.drawText(l.reply.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Responder"));

    if (!l.replies.isEmpty()) {
        p.setPen(QPen(pal::white(pal::kWhite12), 1));
        p.drawLine(QPointF(l.thread.x() + 0.5, l.thread.y()), QPointF(l.thread.x() + 0.5, l.thread.bottom() - 12));
        const QList<ChatRow> replies = _model->repliesOf(row);
        for (int i = 0; i < l.replies.size() && i < replies.size(); ++i) {
            const ReplyLayout& rl = l.replies[i];
            const ChatRow& r = replies[i];
            paintImage(p, rl.avatar, getAvatarUrl(textOf(r, "avatar_url")), 6, GreyBox);
            p.setFont(font(12, QFont::Bold));
            p.setPen(pal::white(pal::kWhite70));
            p.drawText(rl.name, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(chat::displayName(r), Qt::ElideRight, rl.name.width()));
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(rl.bubble), 10, 10);
            p.fillPath(bubble, pal::white(0x0F));
            p.setPen(pal::white(pal::kWhite70));
            if (i < l.replyText.size()) l.replyText[i]->draw(&p, rl.text.topLeft());
            paintLike(rl.like, r, 11, 10);
        }
    }
    p.restore();
}

// ---- view ---------------------------------------------------------------------

ChatListView::ChatListView(ChatMessageModel* model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new ChatMessageDelegate(model, this)) {
    setModel(model);
    setItemDelegate(_delegate);
    setSpacing(kSpacing);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(24);
    connect(_delegate, &ChatMessageDelegate::imageChanged, viewport(), qOverload<>(&QWidget::update));
    // An item selected from outside (the accessibility tree) becomes current.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
        if (!selected.indexes().isEmpty() && selected.indexes().first() != currentIndex())
            selectionModel()->setCurrentIndex(selected.indexes().first(), QItemSelectionModel::NoUpdate);
    });
}

Hit ChatListView::hitAt(QPoint pos, int* row) const {
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid()) return {};
    return _delegate->hitTest(index.row(), pos - visualRect(index).topLeft());
}

void ChatListView::mouseMoveEvent(QMouseEvent* event) {
    int row = -1;
    const Hit hit = hitAt(event->position().toPoint(), &row);
    viewport()->setCursor(hit.control == Control::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QListView::mouseMoveEvent(event);
}

void ChatListView::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint(), &_pressedRow) : Hit{};
    QListView::mousePressEvent(event);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || _pressed.control == Control::None) return;
    int row = -1;
    const Hit hit = hitAt(event->position().toPoint(), &row);
    const Hit pressed = _pressed;
    _pressed = {};
    if (row == _pressedRow && hit.control == pressed.control && hit.reply == pressed.reply) emit controlClicked(row, hit);
}

void ChatListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);  // scrolls it into view, except under a click
    emit currentRowChanged();
}

void ChatListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    emit geometryMoved();
}

void ChatListView::updateGeometries() {
    QListView::updateGeometries();
    emit geometryMoved();
}

// ---- the column ----------------------------------------------------------------

namespace {

// A button over a painted control: it paints only its keyboard focus, the
// item below paints the control.
class OverlayButton : public QToolButton {
public:
    explicit OverlayButton(QWidget* parent) : QToolButton(parent) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal::color(pal::kRed), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// The holder of the buttons: only the buttons take the mouse (its mask), and
// the wheel goes on to the list below.
class ControlLayer : public QWidget {
public:
    ControlLayer(QWidget* parent, QAbstractScrollArea* list) : QWidget(parent), _list(list) {}

protected:
    void wheelEvent(QWheelEvent* event) override { QCoreApplication::sendEvent(_list->viewport(), event); }

private:
    QAbstractScrollArea* _list;
};

}  // namespace

ChatMessageList::ChatMessageList(ChatMessageModel* model, QWidget* parent)
    : QWidget(parent), _model(model), _view(new ChatListView(model, this)) {
    _layer = new ControlLayer(this, _view);
    _layer->setObjectName(QStringLiteral("chatControls"));
    _layer->setAccessibleName(QStringLiteral("Acciones del mensaje"));
    connect(_view, &ChatListView::controlClicked, this, &ChatMessageList::controlActivated);
    // At once, so that a Tab right after a new current item reaches its buttons.
    connect(_view, &ChatListView::currentRowChanged, this, &ChatMessageList::placeControls);
    connect(_view, &ChatListView::geometryMoved, this, &ChatMessageList::scheduleControls);
    connect(model, &QAbstractItemModel::dataChanged, this, &ChatMessageList::scheduleControls);
    connect(model, &QAbstractItemModel::modelReset, this, &ChatMessageList::scheduleControls);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ChatMessageList::scheduleControls);
}

void ChatMessageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _view->setGeometry(rect());
    scheduleControls();
}

QRect ChatMessageList::controlRect(int row, Hit hit) const {
    if (row < 0 || row >= _model->rowCount()) return {};
    const QRect r = _view->messageDelegate()->controlRect(row, hit);
    return r.isNull() ? r : r.translated(_view->visualRect(_model->index(row)).topLeft());
}

QList<QToolButton*> ChatMessageList::controlButtons() const {
    QList<QToolButton*> out;
    for (QToolButton* b : _buttons)
        if (!b->isHidden()) out << b;
    return out;
}

void ChatMessageList::scheduleControls() {
    if (_placeScheduled) return;
    _placeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _placeScheduled = false;
        placeControls();
    });
}

QToolButton* ChatMessageList::button(int slot) {
    while (_buttons.size() <= slot) {
        auto* b = new OverlayButton(_layer);
        const int index = int(_buttons.size());
        // A like button is a toggle: a click, a press or a toggle from the
        // accessibility tree all change its state, which is what acts.
        const auto act = [this, index] {
            const QModelIndex current = _view->currentIndex();
            if (current.isValid() && index < _buttonHits.size()) emit controlActivated(current.row(), _buttonHits[index]);
            scheduleControls();  // a toggle that was refused shows the state again
        };
        connect(b, &QToolButton::clicked, this, [b, act] {
            if (!b->isCheckable()) act();
        });
        connect(b, &QToolButton::toggled, this, [b, act] {
            if (b->isCheckable()) act();
        });
        _buttons << b;
        _buttonHits << Hit{};
    }
    return _buttons[slot];
}

void ChatMessageList::placeControls() {
    _layer->setGeometry(_view->viewport()->geometry().translated(_view->geometry().topLeft()));
    const QModelIndex current = _view->currentIndex();
    QList<std::pair<Hit, QString>> wanted;
    // The message the controls act on, told with each of them: a reader that
    // reaches "Me gusta" by Tab hears whose message it likes.
    QString about;
    bool liked = false;
    QList<bool> replyLiked;
    if (current.isValid()) {
        const int row = current.row();
        const ChatRow& msg = _model->message(row);
        about = chat::displayName(msg) + QStringLiteral(": ") + chat::messageText(msg);
        liked = _model->isLiked(chat::idText(msg.value(QStringLiteral("id"))));
        wanted << std::pair{Hit{Control::Like}, QStringLiteral("Me gusta")} << std::pair{Hit{Control::Reply}, QStringLiteral("Responder")};
        if (!textOf(msg, "referenced_content_id").isEmpty()) {
            const chatlist::Card card = _model->card(row);
            if (card.movie)
                wanted << std::pair{Hit{Control::WatchNow}, QStringLiteral("VER AHORA")}
                       << std::pair{Hit{Control::MyList}, myListText(card.favourite)};
            else
                wanted << std::pair{Hit{Control::Card}, QStringLiteral("Ver Recomendación")};
        }
        const QList<ChatRow> replies = _model->repliesOf(row);
        for (int i = 0; i < replies.size(); ++i) {
            wanted << std::pair{Hit{Control::ReplyLike, i}, replyLikeName(replies[i])};
            replyLiked << _model->isLiked(chat::idText(replies[i].value(QStringLiteral("id"))));
        }
    }
    QRegion mask;
    QWidget* previous = _view;
    for (int i = 0; i < wanted.size(); ++i) {
        QToolButton* b = button(i);
        const auto& [hit, name] = wanted[i];
        _buttonHits[i] = hit;
        const QRect r = controlRect(current.row(), hit).adjusted(-2, -2, 2, 2);
        const bool likeButton = hit.control == Control::Like || hit.control == Control::ReplyLike;
        {
            const QSignalBlocker quiet(b);
            b->setCheckable(likeButton);
            if (likeButton) b->setChecked(hit.control == Control::Like ? liked : replyLiked.value(hit.reply));
        }
        if (b->accessibleName() != name) b->setAccessibleName(name);
        // A reply's like names its reply already.
        const QString description = hit.control == Control::ReplyLike ? QString() : about;
        if (b->accessibleDescription() != description) b->setAccessibleDescription(description);
        b->setGeometry(r);
        b->show();
        mask += r;
        setTabOrder(previous, b);
        previous = b;
    }
    for (int i = int(wanted.size()); i < _buttons.size(); ++i) _buttons[i]->hide();
    _layer->setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
    _layer->raise();
    _layer->setVisible(!wanted.isEmpty());
}
