#pragma once

// Toolkit durations, in one place so tests can shorten them.
//
//   ui::timing::setScale(0.0);           // tests: every animation ends at once
//   int ms = ui::timing::scaled(250);    // what a component actually waits
//
// Every duration the toolkit uses (page transitions, sheet slides, snack bar
// display times, font fetch time-out) goes through scaled(); the shimmer sweep
// keeps its real period so screenshots look the same under any scale.
namespace ui::timing {

inline constexpr int kPageTransitionMs = 250;   // fade / slide between pages
inline constexpr int kSheetSlideMs = 250;       // bottom sheet in and out
inline constexpr int kDialogFadeMs = 150;       // dialog and scrim fade
inline constexpr int kSnackShortMs = 1000;
inline constexpr int kSnackMediumMs = 2000;
inline constexpr int kSnackLongMs = 4000;
inline constexpr int kSnackFadeMs = 200;
inline constexpr int kThemeChangeMs = 200;
inline constexpr int kShimmerPeriodMs = 1500;    // one highlight sweep
inline constexpr int kFontFetchTimeoutMs = 10000;

// Multiplies every toolkit duration; 1.0 by default, 0.0 makes them instant.
void setScale(double scale);
double scale();
int scaled(int nominalMs);

}  // namespace ui::timing
