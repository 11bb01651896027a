#pragma once

#include <QString>

// The page that plays one live HLS stream in the web view: a full-window
// video, the hls.js player loaded from `scriptUrl` with `scriptIntegrity`,
// the sound kept on, no window opened by the page.
//
// The page's script world holds `hls` (the player, absent when hls.js could
// not run), `forceAudioOn()`, `setMuteState(isMuted)` and, once the first
// video frame has been shown, `firstFrameAt` (milliseconds since the epoch).
QString buildHlsPlayerHtml(const QString& streamAddress, const QString& scriptUrl, const QString& scriptIntegrity);

// `text` as a double-quoted JavaScript string literal that is safe inside an
// inline script element: JSON escapes (quotation mark, backslash, control
// characters) and "<", U+2028 and U+2029 as \u escapes.
QString scriptStringLiteral(const QString& text);
