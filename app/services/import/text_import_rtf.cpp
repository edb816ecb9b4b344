#include "services/import/text_import_service.h"

#include "services/import/document_signature.h"
#include "util/cp949.h"

#include <QHash>
#include <QList>
#include <array>
#include <optional>

namespace zelvora {

namespace {

constexpr int kRtfHangulCharset = 129;
// Numbers past this saturate: no font, charset or fallback length is that large, and a run of
// digits in a hostile file must not overflow.
constexpr qint64 kRtfNumberCeiling = 1'000'000'000'000LL;

bool isRtfAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isRtfAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isRtfWordChar(QChar c) {
    return isRtfAsciiLetter(c) || isRtfAsciiDigit(c) || c == QLatin1Char('_');
}

int rtfHexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The digits from `i` on as a number (saturated); `i` moves past them.
qint64 readRtfNumber(const QString& text, qsizetype& i) {
    qint64 v = 0;
    while (i < text.size() && isRtfAsciiDigit(text.at(i))) {
        if (v < kRtfNumberCeiling) v = v * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    return v;
}

// Font number to charset from every "\f<n>" that is followed, before the next brace or semicolon,
// by "\fcharset<m>"; a later font entry wins. Matches do not overlap: a font whose charset was
// taken by the font before it is passed over, as a left-to-right pattern search would. Linear:
// the places asked about only move forward, so the next delimiter and the next charset word are
// each searched for once per stretch of text.
QHash<qint64, qint64> rtfFontCharsets(const QString& text) {
    static const QString kCharset = QStringLiteral("\\fcharset");
    const qsizetype n = text.size();
    qsizetype delimiterAt = -1;
    auto nextDelimiter = [&](qsizetype from) {
        if (delimiterAt < from) {
            delimiterAt = from;
            while (delimiterAt < n) {
                const QChar c = text.at(delimiterAt);
                if (c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(';')) break;
                ++delimiterAt;
            }
        }
        return delimiterAt;
    };
    qsizetype charsetAt = -1;
    auto nextCharset = [&](qsizetype from) {
        if (charsetAt < from) {
            qsizetype k = from;
            for (;;) {
                k = text.indexOf(kCharset, k);
                if (k < 0) {
                    k = n;
                    break;
                }
                if (k + kCharset.size() < n && isRtfAsciiDigit(text.at(k + kCharset.size()))) break;
                ++k;
            }
            charsetAt = k;
        }
        return charsetAt;
    };
    QHash<qint64, qint64> table;
    qsizetype i = 0;
    while (i + 2 < n) {
        if (text.at(i) != QLatin1Char('\\') || text.at(i + 1) != QLatin1Char('f') || !isRtfAsciiDigit(text.at(i + 2))) {
            ++i;
            continue;
        }
        qsizetype j = i + 2;
        const qint64 font = readRtfNumber(text, j);
        if (j < n && isRtfWordChar(text.at(j))) {
            ++i;
            continue;
        }
        const qsizetype at = nextCharset(j);
        if (at >= nextDelimiter(j)) {
            ++i;
            continue;
        }
        qsizetype k = at + kCharset.size();
        table.insert(font, readRtfNumber(text, k));
        i = k;
    }
    return table;
}

struct RtfGroupState {
    qint64 charset = 0;
    qint64 fallbackLength = 1;
    bool skip = false;
    bool operator==(const RtfGroupState&) const = default;
};

// Destinations whose text is not part of the document.
bool isRtfSkippedDestination(QStringView word) {
    // Running heads and feet (also those of LibreOffice's page styles) stand on every page: a page
    // number there is no text of the document.
    static const std::array<QLatin1String, 26> kWords = {
        QLatin1String("header"),         QLatin1String("headerl"),           QLatin1String("headerr"),
        QLatin1String("headerf"),        QLatin1String("footer"),            QLatin1String("footerl"),
        QLatin1String("footerr"),        QLatin1String("footerf"),           QLatin1String("pgdsctbl"),
        QLatin1String("fonttbl"),        QLatin1String("colortbl"),          QLatin1String("stylesheet"),
        QLatin1String("info"),           QLatin1String("pict"),              QLatin1String("object"),
        QLatin1String("fldinst"),        QLatin1String("themedata"),         QLatin1String("colorschememapping"),
        QLatin1String("latentstyles"),   QLatin1String("rsidtbl"),           QLatin1String("generator"),
        QLatin1String("expandedcolortbl"), QLatin1String("listtable"),       QLatin1String("listoverridetable"),
        QLatin1String("filetbl"),        QLatin1String("revtbl")};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// A surrogate without its partner is no character (SQLite would fuse it with a neighbour).
QString rtfWithoutLoneSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) text[i] = QChar(char16_t(0xFFFD));
    }
    return text;
}

} // namespace

QString TextImportService::_rtfToText(const QString& text) {
    const QHash<qint64, qint64> charsets = rtfFontCharsets(text);
    QString out;
    QByteArray pending;
    RtfGroupState state;
    qint64 toDrop = 0;
    // Saved states, run-length coded: a deep stack of equal states ("{{{{...") costs one entry.
    QList<std::pair<RtfGroupState, qint64>> stack;

    auto flush = [&] {
        if (pending.isEmpty()) return;
        if (!state.skip) out += state.charset == kRtfHangulCharset ? decodeCp949(pending) : QString::fromLatin1(pending);
        pending.clear();
    };
    auto put = [&](QStringView s) {
        if (!state.skip) out += s;
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++i;
        } else if (c == QLatin1Char('{')) {
            flush();
            if (!stack.isEmpty() && stack.back().first == state)
                ++stack.back().second;
            else
                stack.append({state, 1});
            ++i;
        } else if (c == QLatin1Char('}')) {
            flush();
            if (!stack.isEmpty()) {
                state = stack.back().first;
                if (--stack.back().second == 0) stack.removeLast();
            }
            ++i;
        } else if (c != QLatin1Char('\\')) {
            if (toDrop > 0) {
                --toDrop;
            } else {
                flush();
                put(QStringView(&c, 1));
            }
            ++i;
        } else if (i + 1 >= n) {
            ++i; // a backslash at the very end
        } else {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('\n') || next == QLatin1Char('\r')) {
                flush();
                put(u"\n");
                i += 2;
            } else if (next == QLatin1Char('\'')) {
                if (i + 3 >= n) {
                    i += 2; // too short to hold a byte: only the escape itself goes
                    continue;
                }
                const int hi = rtfHexValue(text.at(i + 2));
                const int lo = rtfHexValue(text.at(i + 3));
                if (hi >= 0 && lo >= 0) {
                    if (toDrop > 0)
                        --toDrop;
                    else
                        pending.append(char(hi * 16 + lo));
                }
                i += 4;
            } else if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
                if (toDrop > 0) {
                    --toDrop;
                } else {
                    flush();
                    put(QStringView(&next, 1));
                }
                i += 2;
            } else if (isRtfAsciiLetter(next)) {
                qsizetype j = i + 1;
                while (j < n && isRtfAsciiLetter(text.at(j))) ++j;
                const QStringView word = QStringView(text).mid(i + 1, j - i - 1);
                std::optional<qint64> param;
                if (j < n && text.at(j) == QLatin1Char('-')) {
                    ++j;
                    if (j < n && isRtfAsciiDigit(text.at(j))) param = -readRtfNumber(text, j);
                } else if (j < n && isRtfAsciiDigit(text.at(j))) {
                    param = readRtfNumber(text, j);
                }
                if (j < n && text.at(j) == QLatin1Char(' ')) ++j;
                i = j;
                flush();
                if (word == QLatin1String("u")) {
                    if (param) {
                        if (toDrop == 0 && !state.skip) {
                            // Codes are signed 16-bit in RTF; a code beyond Unicode is no character.
                            const qint64 code = *param < 0 ? *param + 65536 : *param;
                            const char32_t point = code >= 0 && code <= 0x10FFFF ? char32_t(code) : char32_t(0xFFFD);
                            if (point <= 0xFFFF)
                                out += QChar(char16_t(point)); // a surrogate half waits for its partner
                            else
                                out += QString::fromUcs4(&point, 1);
                        }
                        toDrop = state.fallbackLength;
                    }
                } else if (word == QLatin1String("uc")) {
                    if (param) state.fallbackLength = std::max<qint64>(0, *param);
                } else if (word == QLatin1String("par") || word == QLatin1String("line") || word == QLatin1String("sect")) {
                    put(u"\n");
                } else if (word == QLatin1String("tab")) {
                    put(u"\t");
                } else if (word == QLatin1String("f")) {
                    if (param) state.charset = charsets.value(*param, 0);
                } else if (isRtfSkippedDestination(word)) {
                    state.skip = true;
                }
            } else {
                if (next == QLatin1Char('*')) state.skip = true;
                i += 2;
            }
        }
    }
    flush();
    return rtfWithoutLoneSurrogates(std::move(out));
}

QString TextImportService::extractRtfText(const QString& path) const {
    requireDocumentSignature(path, DocumentSignature::rtf);
    return _normalizeExtractedText(_rtfToText(QString::fromLatin1(_readDocumentBytes(path))));
}

} // namespace zelvora
