/*
 * Checks and reads JSON text in place over a byte range, moving one cursor `_p` toward `_end`.
 * peek skips whitespace, while enter and next walk arrays and objects one item at a time. key
 * reads an object key as raw bytes, scalar reads a string, literal or number, and skip passes over
 * any value without building it. The caller drives the structure, calling next after each item and
 * finish at the end. Every method returns false at the first malformed byte.
 */
#include "app/models/json_scanner.h"

#include <charconv>
#include <cmath>

namespace json {

namespace {

// Nesting limit for skipValue, which recurses once per container; deeper input is refused instead
// of growing the stack.
constexpr int kMaxDepth = 64;

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 sequence at `p` (2 to 4 bytes), or 0 when it is not
// a valid one: overlong forms, encoded surrogates, code points past U+10FFFF
// and noncharacters are all refused.
int sequenceLength(const unsigned char* p, const unsigned char* end) {
    // Checks the bound before reading each byte, so a sequence cut short by `_end` is refused
    // rather than read past it.
    const auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    const unsigned char b = p[0];
    char32_t cp = 0;
    int length = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1)) return 0;
        return 2;  // U+0080..U+07FF holds no noncharacters
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
        // For example, E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        length = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             char32_t(p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0;
        length = 4;
    } else {
        return 0;
    }
    // The mask catches the last two code points of every plane, such as U+FFFE, U+FFFF, U+1FFFE
    // and U+10FFFF.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return 0;
    return length;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Gives '\0' at the end of input. A NUL byte inside the input also gives '\0', and finish tells
// the two apart by checking the position.
char Scanner::peek() {
    while (_p < _end && isBlank(*_p)) ++_p;
    return _p < _end ? *_p : '\0';
}

bool Scanner::enter(char open) {
    if (peek() != open) return false;
    ++_p;
    return true;
}

// For the first item, any character other than `close` counts as an item and the value reader
// judges it; later items need a comma. For "[1,2]": next(']', true) gives Item, after 1 the comma
// gives Item, then ']' gives End.
Scanner::Step Scanner::next(char close, bool first) {
    const char c = peek();
    if (c == close) {
        ++_p;
        return Step::End;
    }
    if (first) return c ? Step::Item : Step::NotTaken;
    if (c != ',') return Step::NotTaken;
    ++_p;
    return Step::Item;
}

// The key is returned undecoded. Escapes and control bytes are refused so that the raw bytes equal
// the key's text, and the colon after the key is consumed too.
bool Scanner::key(QByteArrayView* raw) {
    if (peek() != '"') return false;
    const char* start = ++_p;
    while (_p < _end) {
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            *raw = QByteArrayView(start, _p - start);
            ++_p;
            if (peek() != ':') return false;
            ++_p;
            return true;
        }
        if (c == '\\' || c < 0x20) return false;
        if (c < 0x80) {
            ++_p;
            continue;
        }
        const int n = sequenceLength(reinterpret_cast<const unsigned char*>(_p),
                                     reinterpret_cast<const unsigned char*>(_end));
        if (!n) return false;
        _p += n;
    }
    return false;
}

// At the opening quote. Plain runs are converted in one piece, escapes are
// decoded between them. Without `out` the string is only checked; surrogate
// escapes, which QJsonDocument keeps as they are, are fine then.
bool Scanner::string(QString* out) {
    // `run` marks where the undecoded stretch starts. `ascii` stays true while that stretch holds
    // only bytes below 0x80, which fromLatin1 converts the same way UTF-8 decoding would. For
    // "a\nb", "a" goes into built at the backslash, the newline follows it, run restarts at "b",
    // and the closing quote gives built + "b".
    const char* run = ++_p;
    bool ascii = true;
    QString built;  // the decoded text before `run`, once an escape came
    bool escaped = false;
    const auto runText = [&] {
        const qsizetype n = _p - run;
        return ascii ? QString::fromLatin1(run, n) : QString::fromUtf8(run, n);
    };
    while (_p < _end) {
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            if (out) *out = escaped ? built + runText() : runText();
            ++_p;
            return true;
        }
        // Raw control bytes must be escaped inside a JSON string.
        if (c < 0x20) return false;
        if (c >= 0x80) {
            const int n = sequenceLength(reinterpret_cast<const unsigned char*>(_p),
                                         reinterpret_cast<const unsigned char*>(_end));
            if (!n) return false;
            ascii = false;
            _p += n;
            continue;
        }
        if (c != '\\') {
            ++_p;
            continue;
        }
        if (out) built += runText();
        escaped = true;
        // A backslash needs at least one more byte after it.
        if (_end - _p < 2) return false;
        char16_t unit = 0;
        int length = 2;
        switch (_p[1]) {
        case '"': unit = u'"'; break;
        case '\\': unit = u'\\'; break;
        case '/': unit = u'/'; break;
        case 'b': unit = u'\b'; break;
        case 'f': unit = u'\f'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'u': {
            if (_end - _p < 6) return false;
            for (int i = 2; i < 6; ++i) {
                const int d = hexDigit(_p[i]);
                if (d < 0) return false;
                unit = char16_t(unit * 16 + d);
            }
            if (out && unit >= 0xD800 && unit <= 0xDFFF) return false;
            length = 6;
            break;
        }
        default: return false;
        }
        if (out) built += QChar(unit);
        _p += length;
        run = _p;
        ascii = true;
    }
    return false;
}

// Follows the JSON number grammar: no leading '+', and after a leading "0" no more digits are
// taken. So "01" stops before the "1" and leaves it to the caller.
bool Scanner::number(RowValue* out) {
    const char* start = _p;
    const char* p = _p;
    if (p < _end && *p == '-') ++p;
    if (p == _end) return false;
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (p < _end && isDigit(*p)) ++p;
    } else {
        return false;
    }
    bool integral = true;
    if (p < _end && *p == '.') {
        integral = false;
        ++p;
        // A decimal point must be followed by a digit, so "1." fails, and "1e" fails the same way
        // below.
        if (p == _end || !isDigit(*p)) return false;
        while (p < _end && isDigit(*p)) ++p;
    }
    if (p < _end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < _end && (*p == '+' || *p == '-')) ++p;
        if (p == _end || !isDigit(*p)) return false;
        while (p < _end && isDigit(*p)) ++p;
    }
    _p = p;
    // Integers that fit in 64 bits keep their exact value. 9223372036854775808 overflows
    // from_chars and falls through to the double path.
    if (integral) {
        qint64 whole = 0;
        const auto [end, ec] = std::from_chars(start, p, whole);
        if (ec == std::errc() && end == p) {
            *out = RowValue(QJsonValue(whole));
            return true;
        }
    }
    // Fractions, exponents and integers past 64 bits are read as a double,
    // correctly rounded; values beyond a double's range are not taken.
    double d = 0;
    const auto [end, ec] = std::from_chars(start, p, d);
    // "1e400", for example, is out of a double's range and is refused.
    if (ec != std::errc() || end != p || !std::isfinite(d)) return false;
    *out = RowValue(QJsonValue(d));
    return true;
}

bool Scanner::literal(const char* word, int length) {
    // Compares the exact bytes only; whatever follows, as the "ish" in "trueish", is left for the
    // caller.
    if (_end - _p < length || QByteArrayView(_p, length) != QByteArrayView(word, length)) return false;
    _p += length;
    return true;
}

bool Scanner::scalar(RowValue* out) {
    switch (peek()) {
    case '"': {
        QString text;
        if (!string(&text)) return false;
        *out = RowValue::fromText(std::move(text));
        return true;
    }
    case 't':
        if (!literal("true", 4)) return false;
        *out = RowValue(QJsonValue(true));
        return true;
    case 'f':
        if (!literal("false", 5)) return false;
        *out = RowValue(QJsonValue(false));
        return true;
    case 'n':
        if (!literal("null", 4)) return false;
        *out = RowValue(QJsonValue(QJsonValue::Null));
        return true;
    default: return number(out);
    }
}

bool Scanner::skipString() { return string(nullptr); }

// Strings are checked without being decoded, so surrogate escapes pass here even though scalar
// refuses them.
bool Scanner::skipValue(int depth) {
    const char c = peek();
    if (c == '"') return skipString();
    if (c == '[' || c == '{') {
        // An opening bracket at depth 64 fails, so at most 64 containers can nest.
        if (depth >= kMaxDepth) return false;
        const char close = c == '[' ? ']' : '}';
        ++_p;
        for (bool first = true;; first = false) {
            const Step step = next(close, first);
            if (step == Step::End) return true;
            if (step == Step::NotTaken) return false;
            if (close == '}') {
                // Each object member needs a string key and a colon before its value.
                if (peek() != '"' || !skipString() || peek() != ':') return false;
                ++_p;
            }
            if (!skipValue(depth + 1)) return false;
        }
    }
    RowValue unused;
    return scalar(&unused);
}

bool Scanner::skip() { return skipValue(0); }

// True only when nothing but whitespace is left after the value.
bool Scanner::finish() { return peek() == '\0' && _p == _end; }

}  // namespace json
