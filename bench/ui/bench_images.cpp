// Scrolling a row of 200 posters with a warm image cache, against a row of
// the same size whose cells paint nothing. Each iteration moves the row by a
// few pixels and paints a frame.
//
//   build/bench/ui/bench_ui_images            (runs on the offscreen platform)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "ui/horizontal_strip.h"
#include "ui/image_loader.h"
#include "ui/network_image.h"

namespace {

constexpr int kPosters = 200;
constexpr QSize kPoster(110, 160);
constexpr int kStep = 37;  // pixels per frame, so frames do not line up with cells

struct Row {
    std::unique_ptr<ui::HorizontalStrip> strip;
    std::vector<ui::NetworkImage*> images;
};

QTemporaryDir& assetDir() {
    static QTemporaryDir dir;
    return dir;
}

QByteArray posterBytes(int i) {
    QImage img(300, 450, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 180, 200));
    QPainter p(&img);
    p.fillRect(20, 300, 260, 120, Qt::black);
    p.setPen(Qt::white);
    p.drawText(QRect(20, 300, 260, 120), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return out;
}

void writeAssets() {
    QDir root(assetDir().path());
    root.mkpath("assets/posters");
    for (int i = 0; i < kPosters; ++i) {
        QFile f(root.filePath(QStringLiteral("assets/posters/%1.jpg").arg(i)));
        f.open(QIODevice::WriteOnly);
        f.write(posterBytes(i));
    }
}

Row makeRow(bool withImages, ui::ImageLoader* loader) {
    Row row;
    row.strip = std::make_unique<ui::HorizontalStrip>();
    row.strip->resize(1280, kPoster.height());
    row.strip->setSpacing(12);
    for (int i = 0; i < kPosters; ++i) {
        if (withImages) {
            auto* img = new ui::NetworkImage;
            img->setLoader(loader);
            img->setFixedSize(kPoster);
            img->setRadius(8);
            img->setUrl(QStringLiteral("assets/posters/%1.jpg").arg(i));
            row.strip->addWidget(img);
            row.images.push_back(img);
        } else {
            auto* cell = new QWidget;
            cell->setFixedSize(kPoster);
            row.strip->addWidget(cell);
        }
    }
    row.strip->show();
    QCoreApplication::processEvents();
    return row;
}

// Scrolls through once so every poster is painted, loaded and decoded.
void warm(Row& row) {
    QScrollBar* bar = row.strip->horizontalScrollBar();
    for (int v = 0; v <= bar->maximum() + 1280; v += 640) {
        bar->setValue(v);
        row.strip->viewport()->repaint();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20) QCoreApplication::processEvents();
    }
    QElapsedTimer t;
    t.start();
    auto allLoaded = [&] {
        for (auto* img : row.images)
            if (img->state() != ui::NetworkImage::State::Loaded) return false;
        return true;
    };
    while (!allLoaded() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    bar->setValue(0);
    row.strip->viewport()->repaint();
}

// Counts the paint events the cells get, to show that frames paint them.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void scrollFrames(benchmark::State& state, Row& row) {
    QScrollBar* bar = row.strip->horizontalScrollBar();
    PaintCounter counter;
    for (QWidget* cell : row.strip->content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        cell->installEventFilter(&counter);
    // Argument 0: a scroll frame as Qt paints it (the row is moved by a blit
    // and only the uncovered strip is painted). Argument 1: the whole visible
    // row painted into a frame buffer, every visible cell drawn.
    const bool full = state.range(0) == 1;
    QImage frame(row.strip->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value += kStep;
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        if (full) {
            frame.fill(Qt::black);
            row.strip->viewport()->render(&frame);
        } else {
            row.strip->viewport()->repaint();
        }
    }
    state.counters["cells_painted_per_frame"] =
        benchmark::Counter(double(counter.paints) / double(std::max<int64_t>(1, state.iterations())));
}

// The rows and their loader live until main() releases them, while the
// application object still exists: widgets destroyed after it crash.
std::unique_ptr<ui::ImageLoader> g_loader;
std::unique_ptr<Row> g_warmRow;
std::unique_ptr<Row> g_emptyRow;

void BM_ScrollPosterRowWarmCache(benchmark::State& state) {
    if (!g_warmRow) {
        g_loader = std::make_unique<ui::ImageLoader>();
        g_loader->setAssetRoot(assetDir().path());
        g_warmRow = std::make_unique<Row>(makeRow(true, g_loader.get()));
        warm(*g_warmRow);
    }
    Row& row = *g_warmRow;
    int loaded = 0;
    for (auto* img : row.images) loaded += img->state() == ui::NetworkImage::State::Loaded;
    if (loaded != kPosters) {
        state.SkipWithError("posters did not load");
        return;
    }
    scrollFrames(state, row);
}

void BM_ScrollEmptyRow(benchmark::State& state) {
    if (!g_emptyRow) g_emptyRow = std::make_unique<Row>(makeRow(false, nullptr));
    scrollFrames(state, *g_emptyRow);
}

// What a cache hit saves: decoding one poster at its shown size.
void BM_DecodeOnePoster(benchmark::State& state) {
    const QByteArray bytes = posterBytes(7);
    for (auto _ : state) {
        QImage img = ui::ImageLoader::decode(bytes, kPoster, ui::ImageFit::Cover);
        benchmark::DoNotOptimize(img);
    }
}

}  // namespace

BENCHMARK(BM_ScrollPosterRowWarmCache)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollEmptyRow)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeOnePoster)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    writeAssets();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_warmRow.reset();
    g_emptyRow.reset();
    g_loader.reset();
    return 0;
}
