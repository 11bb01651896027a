#include "app/utils/hls_player_html.h"

QString scriptStringLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F || c == u'<' || c == u'>' || c == u'&' || c == 0x2028 || c == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString buildHlsPlayerHtml(const QString& streamAddress, const QString& scriptUrl, const QString& scriptIntegrity) {
    static const QString head = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no\">\n"
        "<style>\n"
        "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
        "html, body { width: 100%; height: 100%; background: #000; overflow: hidden; }\n"
        "video { width: 100%; height: 100%; object-fit: contain; background: #000; }\n"
        "video::-webkit-media-controls { display: none !important; }\n"
        "video::-webkit-media-controls-enclosure { display: none !important; }\n"
        "video::-webkit-media-controls-panel { display: none !important; }\n"
        "</style></head>\n"
        "<body>\n"
        "<video id=\"v\" autoplay playsinline></video>\n");
    static const QString script = QStringLiteral(
        "var video = document.getElementById('v');\n"
        "var source = %1;\n"
        "var hls = null;\n"
        "function forceAudioOn() {\n"
        "  try {\n"
        "    video.muted = false; video.defaultMuted = false; video.volume = 1.0;\n"
        "    var p = video.play();\n"
        "    if (p && typeof p.then === 'function') {\n"
        "      p.then(function () { video.muted = false; video.volume = 1.0; })\n"
        "       .catch(function (e) {\n"
        "         console.log('Play unmuted retry', e);\n"
        "         video.play();\n"
        "         setTimeout(function () { video.muted = false; video.volume = 1.0; }, 100);\n"
        "       });\n"
        "    }\n"
        "  } catch (e) {}\n"
        "}\n"
        "if (typeof video.requestVideoFrameCallback === 'function') {\n"
        "  video.requestVideoFrameCallback(function () { window.firstFrameAt = Date.now(); });\n"
        "}\n"
        "if (window.Hls && Hls.isSupported()) {\n"
        "  hls = new Hls({ enableWorker: false, lowLatencyMode: true });\n"
        "  hls.loadSource(source);\n"
        "  hls.attachMedia(video);\n"
        "  hls.on(Hls.Events.MANIFEST_PARSED, forceAudioOn);\n"
        "  hls.on(Hls.Events.FRAG_CHANGED, forceAudioOn);\n"
        "  hls.on(Hls.Events.AUDIO_TRACKS_UPDATED, function (event, data) {\n"
        "    if (data && data.audioTracks && data.audioTracks.length > 0) hls.audioTrack = 0;\n"
        "  });\n"
        "} else if (video.canPlayType('application/vnd.apple.mpegurl')) {\n"
        "  video.src = source;\n"
        "  forceAudioOn();\n"
        "}\n"
        "['click', 'touchstart', 'touchend', 'mousemove', 'keydown'].forEach(function (name) {\n"
        "  window.addEventListener(name, forceAudioOn);\n"
        "  document.addEventListener(name, forceAudioOn);\n"
        "});\n"
        "window.setMuteState = function (isMuted) {\n"
        "  video.muted = isMuted;\n"
        "  video.volume = isMuted ? 0.0 : 1.0;\n"
        "  if (!isMuted && video.paused) video.play();\n"
        "};\n"
        "window.open = function () { return null; };\n"
        "setTimeout(forceAudioOn, 100);\n"
        "setTimeout(forceAudioOn, 500);\n");
    QString html = head;
    html += QStringLiteral("<script src=\"%1\" integrity=\"%2\" crossorigin=\"anonymous\"></script>\n")
                .arg(scriptUrl.toHtmlEscaped(), scriptIntegrity.toHtmlEscaped());
    html += QLatin1String("<script>\n");
    html += script.arg(scriptStringLiteral(streamAddress));
    html += QLatin1String("</script>\n</body></html>\n");
    return html;
}
