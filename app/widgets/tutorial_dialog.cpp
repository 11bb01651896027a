/*
 * Shows a welcome guide in a modal dialog: a pager of page widgets built from the fixed pages()
 * list, dots below it, and a text button that advances or closes. A single fractional _position,
 * from 0 to the last page, drives all of it. setPosition clamps it, slides the pages by it, and
 * calls onPageChanged when its rounded value changes, which moves the dots and relabels the
 * button. A drag sets the position directly, and its release, the arrow keys and the button all go
 * through animateTo, which eases the position to a whole page.
 */
#include "app/widgets/tutorial_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/timing.h"

using namespace ui::palette;

// The dots under the pager: the current one red and 24 wide, the others
// faint and 8 wide; a change of page runs over 300 ms.
class PageDots : public QWidget {
public:
    PageDots(int count, QWidget* parent) : QWidget(parent), m_count(count) {
        // There are count dots of 8 px, 8 px gaps between them, and 16 px more for the one dot
        // that grows to 24. For 4 pages that is 32 + 24 + 16 = 72.
        setFixedSize(count * 8 + (count - 1) * 8 + 16, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setCurrent(int page) {
        // The old animation is stopped so two never write m_shown at once. The new one starts from
        // wherever the dots currently stand.
        if (m_animation) m_animation->stop();
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(ui::timing::scaled(TutorialDialog::kDotsMs));
        anim->setStartValue(m_shown);
        anim->setEndValue(double(page));
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_shown = v.toDouble();
            update();
        });
        // On finishing, the dots snap to the exact page, so the final state does not depend on the
        // last interpolated value.
        connect(anim, &QVariantAnimation::finished, this, [this, page] {
            m_shown = page;
            update();
        });
        m_animation = anim;
        // When the scaled duration is zero or less, the dots jump to the page and the animation is
        // freed without being started.
        if (anim->duration() <= 0) {
            m_shown = page;
            update();
            anim->deleteLater();
            return;
        }
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // How far dot `i` is lit (0 to 1).
    double lit(int i) const { return qMax(0.0, 1.0 - std::abs(m_shown - i)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (int i = 0; i < m_count; ++i) {
            const double t = lit(i);
            // The lit level t widens a dot from 8 to 24 px and blends its colour from faint white
            // to red. At m_shown 1.5, dots 1 and 2 are each half lit and 16 px wide.
            const double w = 8 + 16 * t;
            const QColor off = white(kWhite24);
            const QColor on = color(kRed);
            p.setBrush(QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                                        float(off.greenF() + (on.greenF() - off.greenF()) * t),
                                        float(off.blueF() + (on.blueF() - off.blueF()) * t),
                                        float(off.alphaF() + (on.alphaF() - off.alphaF()) * t)));
            p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
            // x advances by each dot's current width. Since the lit levels of neighbouring dots
            // sum to 1, the row's total width stays constant while one dot shrinks and the next
            // grows.
            x += w + 8;
        }
    }

private:
    int m_count;
    double m_shown = 0.0;
    // A QPointer is used because the running animation deletes itself when stopped, which leaves
    // this null rather than dangling.
    QPointer<QVariantAnimation> m_animation;
};

const QList<TutorialDialog::Page>& TutorialDialog::pages() {
    // The list is built once on first call and then shared. Its size sets the page count used for
    // the dots, the button label and every clamp.
    static const QList<Page> list{
        {QStringLiteral("auto_awesome"), QStringLiteral("Tu Refugio Cinematográfico"),
         QStringLiteral("Bienvenido a Reelvane. Hemos creado este espacio pensando en tu pasión por las historias. "
                        "Aquí, el cine no es solo entretenimiento, es una experiencia."),
         color(kRed)},
        {QStringLiteral("cloud_off"), QStringLiteral("A donde vayas, el cine va contigo"),
         QStringLiteral("¿Sin internet? No hay problema. Tu contenido visto recientemente se guarda automáticamente "
                        "para que nunca te quedes a medias."),
         color(kBlueAccent)},
        {QStringLiteral("favorite"), QStringLiteral("Tu Colección Personal"),
         QStringLiteral("Guarda lo que amas en Favoritos y mantén un historial de tus aventuras. Reelvane aprende de "
                        "tus gustos para estar siempre listo para ti."),
         QColor(0xFF, 0x40, 0x81)},
        {QStringLiteral("volunteer_activism"), QStringLiteral("Creciendo Juntos"),
         QStringLiteral("Reelvane es un proyecto hecho con corazón. Cada vez que usas la app o nos apoyas, nos ayudas "
                        "a mantener este sueño vivo para todos."),
         QColor(0xFF, 0xAB, 0x40)},
    };
    return list;
}

TutorialDialog::TutorialDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TutorialDialog"));
    setAccessibleName(QStringLiteral("Guía de Bienvenida"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedHeight(kHeight);

    _pager = new QWidget(this);
    // The pager lets mouse events through, so presses reach the dialog's own drag handling.
    _pager->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const Page& page : pages()) {
        auto* w = new QWidget(_pager);
        w->setAccessibleName(page.title);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(32, 32, 32, 32);
        v->setSpacing(0);
        v->addStretch();
        v->addWidget(ui::iconLabel(page.icon, 80, page.color, w), 0, Qt::AlignHCenter);
        v->addSpacing(24);
        auto* title = ui::label(page.title, w, 22, QFont::Bold, Qt::white);
        title->setObjectName(QStringLiteral("pageTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        v->addWidget(title);
        v->addSpacing(16);
        auto* text = ui::label(page.description, w, 16, QFont::Normal, QColor(0xBD, 0xBD, 0xBD));
        text->setObjectName(QStringLiteral("pageText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setLineHeight(1.5);
        v->addWidget(text);
        v->addStretch();
        // Pages are placed by layoutPages, not by a layout, so the pager can slide them
        // horizontally.
        _pageWidgets.append(w);
    }

    _dots = new PageDots(int(pages().size()), this);
    _button = ui::makeButton(QStringLiteral("SIGUIENTE"), ui::ButtonStyle::Text, this);
    _button->setObjectName(QStringLiteral("nextButton"));
    _button->setFont(ui::textFont(15, QFont::Bold));
    connect(_button, &QPushButton::clicked, this, &TutorialDialog::next);
    // This sets page 0's label and dots. The pages get their geometry later, in resizeEvent or
    // showEvent.
    onPageChanged(0);
}

ui::Dialog* TutorialDialog::show(QWidget* context) {
    ui::DialogOptions options;
    options.box = new TutorialDialog;
    options.insets = QMargins(20, 40, 20, 40);
    options.maxWidth = 0;
    options.dismissable = true;
    ui::Dialog* dialog = ui::showDialog(context, options);
    dialog->setScrimColor(black(0x8A));
    // The box takes the focus so arrow keys reach keyPressEvent straight away.
    options.box->setFocus();
    return dialog;
}

// As wide as the dialog's insets allow.
QSize TutorialDialog::sizeHint() const { return QSize(QWIDGETSIZE_MAX / 2, kHeight); }

QString TutorialDialog::buttonText() const { return _button->text(); }

QRect TutorialDialog::pagerRect() const {
    // The bottom row: 24 from the box's edges, the button's height.
    const int rowHeight = qMax(_button->sizeHint().height(), 8);
    // The pager fills the box above the bottom row, losing the button's height (at least 8) and a
    // 24 px gap. With a 36 px button, a 400 px box gives a 340 px pager.
    return QRect(0, 0, width(), height() - 24 - rowHeight);
}

void TutorialDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect pager = pagerRect();
    _pager->setGeometry(pager);
    const QSize b = _button->sizeHint();
    // The button sits 24 px in from the right and bottom edges, and the dots are centred
    // vertically on it.
    _button->setGeometry(width() - 24 - b.width(), height() - 24 - b.height(), b.width(), b.height());
    _dots->move(24, _button->geometry().center().y() - _dots->height() / 2);
    // Page geometry depends on the pager's new size, so the pages are laid out after it is set.
    layoutPages();
}

void TutorialDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutPages();
}

void TutorialDialog::layoutPages() {
    const QSize size = _pager->size();
    // Page i sits (i - _position) pager widths from the left. At _position 0.5 on a 300 px pager,
    // page 0 is at -150 and page 1 at 150.
    for (int i = 0; i < _pageWidgets.size(); ++i)
        _pageWidgets[i]->setGeometry(int(std::lround((i - _position) * size.width())), 0, size.width(), size.height());
}

void TutorialDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px border inside the rect, so it is not clipped at the
    // edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    p.fillPath(path, QColor(0x1A, 0x1A, 0x1A));
    p.setPen(QPen(white(kWhite10), 1));
    p.drawPath(path);
}

void TutorialDialog::setPosition(double position) {
    const double last = double(pages().size() - 1);
    // The position is clamped to the first and last page, so dragging past either end stops there.
    _position = qBound(0.0, position, last);
    layoutPages();
    const int page = int(std::lround(_position));
    // The page changes once the position passes halfway, so the label and dots update mid-swipe.
    if (page != _currentPage) onPageChanged(page);
}

void TutorialDialog::onPageChanged(int page) {
    _currentPage = page;
    _dots->setCurrent(page);
    const bool last = page == pages().size() - 1;
    // On the last page the button reads ENTENDIDO and next() closes the guide. On every other page
    // it reads SIGUIENTE.
    _button->setText(last ? QStringLiteral("ENTENDIDO") : QStringLiteral("SIGUIENTE"));
    _button->setAccessibleName(_button->text());
    const QSize b = _button->sizeHint();
    // The label's width can change, so the button is resized and kept right-aligned.
    _button->setGeometry(width() - 24 - b.width(), height() - 24 - b.height(), b.width(), b.height());
}

void TutorialDialog::animateTo(int page, int durationMs) {
    // A new target stops any running slide. The new slide starts from the current fractional
    // position, so an interrupted slide carries on smoothly.
    if (_pageAnimation) _pageAnimation->stop();
    const int ms = ui::timing::scaled(durationMs);
    // With no scaled duration, the dialog jumps straight to the page.
    if (ms <= 0) {
        setPosition(page);
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setEasingCurve(ui::curves::easeInOut());
    anim->setStartValue(_position);
    anim->setEndValue(double(page));
    // Each frame goes through setPosition, so page changes are handled during the slide too.
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
    _pageAnimation = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TutorialDialog::next() {
    if (_currentPage >= pages().size() - 1) {
        // Inside a modal layer the layer is closed; otherwise the widget closes itself.
        if (auto* layer = qobject_cast<ui::ModalLayer*>(parentWidget())) {
            layer->close();
        } else {
            close();
        }
        return;
    }
    // Pressing the button on any page but the last slides forward one page over kPageMs.
    animateTo(_currentPage + 1, kPageMs);
}

// Targets are clamped, so an arrow key or fling at either end animates back to the current page
// rather than past it.
void TutorialDialog::swipeTo(int page) { animateTo(qBound(0, page, int(pages().size() - 1)), 300); }

void TutorialDialog::mousePressEvent(QMouseEvent* event) {
    // Presses outside the pager, such as on the dots and button row, go to the default handling,
    // so only the pager area starts a drag.
    if (event->button() != Qt::LeftButton || !pagerRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Grabbing stops any slide in progress, so the pages follow the pointer from where they are.
    if (_pageAnimation) _pageAnimation->stop();
    _dragging = true;
    _pressX = event->position().x();
    _pressPosition = _position;
    event->accept();
}

void TutorialDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging || width() <= 0) return;
    // Dragging one full box width moves one page, in the opposite direction to the pointer. Moving
    // left 150 px on a 300 px box adds 0.5.
    setPosition(_pressPosition - (event->position().x() - _pressX) / width());
}

void TutorialDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging) return;
    _dragging = false;
    const double moved = _position - _pressPosition;
    // Rounding alone needs half a page of movement. A move over 0.15 that still rounds to the
    // starting page turns one page that way. From 0 dragged to 0.2, the target starts at 0, moved
    // is 0.2, so the target becomes 1.
    int target = int(std::lround(_position));
    // A short fling is enough to turn the page.
    if (std::abs(moved) > 0.15 && target == int(std::lround(_pressPosition)))
        target += moved > 0 ? 1 : -1;
    swipeTo(target);
    event->accept();
}

void TutorialDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right) {
        // Arrow keys step from the current page, and any other key goes to the default handling.
        swipeTo(_currentPage + 1);
    } else if (event->key() == Qt::Key_Left) {
        swipeTo(_currentPage - 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}
