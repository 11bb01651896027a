#pragma once

#include <QColor>
#include <QRgb>

// The colours the screens use, in one place. Use these instead of literals:
//
//   painter.fillRect(r, ui::palette::grey900());
//   label->setStyleSheet(ui::palette::css(ui::palette::kRedAccent));
//   QColor faint = ui::palette::white(ui::palette::kWhite24);
namespace ui::palette {

// Theme colours.
inline constexpr QRgb kPrimary = 0xFFF44336;      // red
inline constexpr QRgb kOnPrimary = 0xFF000000;
inline constexpr QRgb kSecondary = 0xFFFF5252;    // red accent
inline constexpr QRgb kOnSecondary = 0xFF000000;
inline constexpr QRgb kError = 0xFFCF6679;
inline constexpr QRgb kOnError = 0xFF000000;
inline constexpr QRgb kBackground = 0xFF000000;   // every page
inline constexpr QRgb kSurface = 0xFF000000;
inline constexpr QRgb kOnSurface = 0xFFFFFFFF;

// Named colours of the screens.
inline constexpr QRgb kRed = 0xFFF44336;
inline constexpr QRgb kRedAccent = 0xFFFF5252;
inline constexpr QRgb kBlueAccent = 0xFF448AFF;
inline constexpr QRgb kGreenAccent = 0xFF69F0AE;
inline constexpr QRgb kPurpleAccent = 0xFFE040FB;
inline constexpr QRgb kAmber = 0xFFFFC107;
inline constexpr QRgb kGreen = 0xFF4CAF50;        // success snack bar
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kGrey900 = 0xFF212121;
inline constexpr QRgb kGrey800 = 0xFF424242;
inline constexpr QRgb kSheet = 0xFF121212;
inline constexpr QRgb kDialogSurface = 0xFF1E1E1E;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// Alphas of the white opacities the screens name.
inline constexpr int kWhite10 = 0x1A;
inline constexpr int kWhite12 = 0x1F;
inline constexpr int kWhite24 = 0x3D;
inline constexpr int kWhite38 = 0x61;
inline constexpr int kWhite54 = 0x8A;
inline constexpr int kWhite60 = 0x99;
inline constexpr int kWhite70 = 0xB3;

// Placeholder shimmer.
inline constexpr QRgb kShimmerBase = kGrey900;
inline constexpr QRgb kShimmerHighlight = kGrey800;

inline QColor color(QRgb rgb) { return QColor::fromRgba(rgb); }
inline QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
inline QColor black(int alpha) { return QColor(0, 0, 0, alpha); }
// `rgb` at `opacity` (0..1), for "the colour at 20 %" styles.
inline QColor withOpacity(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}
inline QColor grey900() { return color(kGrey900); }
inline QColor grey800() { return color(kGrey800); }
inline QColor primary() { return color(kPrimary); }

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
inline QString css(QRgb rgb) { return css(QColor::fromRgba(rgb)); }

}  // namespace ui::palette
