#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "ui/image_loader.h"

// An image from an http(s) address or a bundled "assets/…" path, decoded at
// the size it is shown, with a loading view and an error view.
//
//   auto* poster = new ui::NetworkImage(card);
//   poster->setFixedSize(110, 180);
//   poster->setRadius(8);
//   poster->setLoadingView(ui::LoadingView::Spinner);
//   poster->setErrorView(ui::ErrorView::GreyWithIcon, "error_outline");
//   poster->setUrl(movie.imagenUrl);    // loads when first painted
//
// Any other address (empty, file:, data:, qrc:) shows the error view and
// sends no request. Painting never decodes: a memory-cache hit shows at once,
// anything else is decoded on a worker thread.
namespace ui {

enum class LoadingView { Shimmer, Grey, Spinner, Color };
enum class ErrorView { Grey, GreyWithIcon };

class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle, Loading, Loaded, Failed };

    explicit NetworkImage(QWidget* parent = nullptr);
    ~NetworkImage() override;

    void setUrl(const QString& url);
    QString url() const { return m_url; }
    void setFit(ImageFit fit);
    // Which part stays in view when the image is cut to cover (default centre).
    void setAlignment(Qt::Alignment alignment);
    void setRadius(qreal radius) { setRadii(radius, radius, radius, radius); }
    void setRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
    void setCircle(bool circle);

    // Shimmer and Spinner move; Grey and Color are still boxes of `color`.
    void setLoadingView(LoadingView view, const QColor& color = QColor(0x21, 0x21, 0x21),
                        const QColor& spinnerColor = QColor(0xF4, 0x43, 0x36));
    void setErrorView(ErrorView view, const QString& iconName = QStringLiteral("broken_image"),
                      const QColor& iconColor = QColor(255, 255, 255, 0x3D),
                      const QColor& background = QColor(0x21, 0x21, 0x21));
    void setLoader(ImageLoader* loader);

    State state() const { return m_state; }
    QImage image() const { return m_image; }

signals:
    void loaded();
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();
    void setState(State state);
    void updateClock();
    QSize deviceSize() const;
    QPainterPath clipPath() const;
    void compose();
    ImageLoader* loader() const;

    QString m_url;
    ImageFit m_fit = ImageFit::Cover;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    qreal m_radii[4] = {0, 0, 0, 0};
    bool m_circle = false;
    LoadingView m_loadingView = LoadingView::Shimmer;
    QColor m_loadingColor{0x21, 0x21, 0x21};
    QColor m_spinnerColor{0xF4, 0x43, 0x36};
    ErrorView m_errorView = ErrorView::Grey;
    QString m_errorIcon = QStringLiteral("broken_image");
    QColor m_errorIconColor{255, 255, 255, 0x3D};
    QColor m_errorBackground{0x21, 0x21, 0x21};
    QPointer<ImageLoader> m_loader;

    State m_state = State::Idle;
    QImage m_image;
    QSize m_requested;       // device size asked for last
    QPixmap m_composed;      // m_image cut and clipped at the current size
    quint64 m_generation = 0;
    bool m_subscribed = false;
};

}  // namespace ui
