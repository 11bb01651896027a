// The toolkit's labels: line height (sizes and where the lines are painted),
// plain text with it, and texts cut with "…" on one line or several.

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/label.h"
#include "tests/support/test_main.h"

namespace {

// The rows of `image` that hold ink (any pixel brighter than the black
// background), as runs [first, last].
QList<QPair<int, int>> inkRuns(const QImage& image) {
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < image.height() && x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) > 96;
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            runs.append({start, y - 1});
            start = -1;
        }
    }
    return runs;
}

QImage render(QWidget* w) {
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

class TestLabel : public QObject {
    Q_OBJECT
private slots:
    // Each line is the factor × the pixel size high, whatever the font's own
    // spacing: one line and three.
    void lineHeights_data() {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("height");
        QTest::newRow("1.0 × 1") << 1.0 << 20 << 1 << 20;
        QTest::newRow("1.0 × 3") << 1.0 << 20 << 3 << 60;
        QTest::newRow("1.4 × 1") << 1.4 << 20 << 1 << 28;
        QTest::newRow("1.4 × 3") << 1.4 << 20 << 3 << 84;
        QTest::newRow("1.5 × 1") << 1.5 << 20 << 1 << 30;
        QTest::newRow("1.5 × 3") << 1.5 << 20 << 3 << 90;
        QTest::newRow("1.55 × 1") << 1.55 << 20 << 1 << 31;
        QTest::newRow("1.55 × 3") << 1.55 << 20 << 3 << 93;
        QTest::newRow("1.4 × 3 at 13 px") << 1.4 << 13 << 3 << 55;      // 54.6, rounded up
        QTest::newRow("1.55 × 3 at 13 px") << 1.55 << 13 << 3 << 61;    // 60.45
        QTest::newRow("1.1 × 1 at 36 px") << 1.1 << 36 << 1 << 40;      // 39.6
    }
    void lineHeights() {
        QFETCH(qreal, factor);
        QFETCH(int, pixelSize);
        QFETCH(int, lines);
        QFETCH(int, height);
        QStringList words;
        for (int i = 0; i < lines; ++i) words << QStringLiteral("Línea H");
        // Broken by the text, and wrapped by the label's width.
        std::unique_ptr<ui::Label> broken(ui::label(words.join(QLatin1Char('\n')), nullptr, pixelSize));
        broken->setLineHeight(factor);
        QCOMPARE(broken->sizeHint().height(), height);
        QCOMPARE(broken->heightForWidth(1000), height);
        std::unique_ptr<ui::Label> wrapped(ui::label(words.join(QLatin1Char(' ')), nullptr, pixelSize));
        wrapped->setLineHeight(factor);
        wrapped->setWordWrap(true);
        const int oneWord = wrapped->fontMetrics().horizontalAdvance(QStringLiteral("Línea H")) + 2;
        QCOMPARE(wrapped->heightForWidth(oneWord), height);
        // The same in a layout that gives the label its width.
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSizeConstraint(QLayout::SetFixedSize);
        wrapped->setFixedWidth(oneWord);
        column->addWidget(wrapped.release());
        page.adjustSize();
        QCOMPARE(page.height(), height);
    }

    // The lines are painted where their boxes are: one line box apart, each
    // inside its own box, the block of lines where the alignment puts it.
    void linesArePaintedInTheirBoxes_data() {
        QTest::addColumn<qreal>("factor");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("1.55") << 1.55;
    }
    void linesArePaintedInTheirBoxes() {
        QFETCH(qreal, factor);
        const int px = 20;
        std::unique_ptr<ui::Label> l(ui::label(QStringLiteral("HHH\nHHH\nHHH"), nullptr, px, QFont::Bold, Qt::white));
        l->setLineHeight(factor);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->resize(200, 200);
        const QList<QPair<int, int>> runs = inkRuns(render(l.get()));
        QCOMPARE(runs.size(), 3);
        const qreal box = factor * px;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(runs[i].first >= std::floor(i * box) - 1 && runs[i].second <= std::ceil((i + 1) * box),
                     qPrintable(QStringLiteral("line %1 at %2..%3").arg(i).arg(runs[i].first).arg(runs[i].second)));
        }
        QVERIFY(std::abs((runs[2].first - runs[0].first) - 2 * box) <= 1.0);
        // Centred vertically, the block sits in the middle.
        l->setAlignment(Qt::AlignCenter);
        const QList<QPair<int, int>> centred = inkRuns(render(l.get()));
        QCOMPARE(centred.size(), 3);
        const qreal shift = (200 - 3 * box) / 2;
        QVERIFY(std::abs(centred[0].first - (runs[0].first + shift)) <= 1.0);
    }

    // With a line height the text is still plain text, and a one-line label
    // still ends in "…" where it has no room.
    void plainTextAndElidingKeepTheLineHeight() {
        std::unique_ptr<ui::Label> l(ui::label(QStringLiteral("<b>negrita</b>"), nullptr, 16));
        l->setLineHeight(1.4);
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(l->sizeHint().width() >= l->fontMetrics().horizontalAdvance(QStringLiteral("<b>negrita</b>")));
        QCOMPARE(QAccessible::queryAccessibleInterface(l.get())->text(QAccessible::Name), QStringLiteral("<b>negrita</b>"));

        const QString longText = QStringLiteral("Un título muy largo que no cabe en la etiqueta");
        std::unique_ptr<ui::ElidedLabel> e(ui::elidedLabel(longText, nullptr, 16, QFont::Normal, Qt::white));
        e->setLineHeight(1.5);
        QCOMPARE(e->sizeHint().height(), 24);
        e->resize(120, e->sizeHint().height());
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        QVERIFY(e->isElided());
        QVERIFY(e->text().endsWith(QStringLiteral("…")));
        QVERIFY(e->fontMetrics().horizontalAdvance(e->text()) <= 120);
        QCOMPARE(e->fullText(), longText);
        QCOMPARE(inkRuns(render(e.get())).size(), 1);
    }

    // At most n lines, broken at words, the last one cut with "…" when the
    // text goes on; the height follows the lines shown.
    void elidedOnSeveralLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Coco") << 100 << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("El señor de los anillos") << 100 << 2 << false;
        QTest::newRow("longer") << QStringLiteral("El señor de los anillos: la comunidad del anillo") << 100 << 2 << true;
        QTest::newRow("one long word") << QString(60, QLatin1Char('m')) << 100 << 2 << true;
        QTest::newRow("line breaks") << QStringLiteral("uno\ndos\ntres\ncuatro cinco seis siete") << 100 << 2 << true;
    }
    void elidedOnSeveralLines() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        // A card as wide as the text may be, the title under a poster.
        QWidget card;
        card.setFixedSize(width, 200);
        auto* column = new QVBoxLayout(&card);
        column->setContentsMargins(0, 0, 0, 0);
        auto* poster = new QWidget(&card);
        poster->setFixedSize(width, 130);
        column->addWidget(poster);
        auto* title = ui::elidedLabel(text, &card, 12, QFont::Medium, Qt::white);
        title->setMaximumLines(2);
        column->addWidget(title);
        column->addStretch();
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QStringList shown = title->text().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines);
        QCOMPARE(title->isElided(), cut);
        QCOMPARE(shown.last().endsWith(QStringLiteral("…")), cut);
        for (const QString& line : shown) QVERIFY2(title->fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
        if (!cut) QCOMPARE(shown.join(QLatin1Char(' ')), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        // Cut at a word where the words allow it: no line but the last ends inside a word.
        if (lines == 2 && text.contains(QLatin1Char(' '))) {
            const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
            QVERIFY(flat.startsWith(shown.first() + QLatin1Char(' ')));
        }
        QCOMPARE(title->height(), title->fontMetrics().height() + (lines - 1) * title->fontMetrics().lineSpacing());
        QCOMPARE(title->accessibleName(), text);
    }
};

REELVANE_TEST_MAIN(tst_ui_label, TestLabel)
#include "tst_label.moc"
