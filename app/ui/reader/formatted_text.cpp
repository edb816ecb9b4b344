/*
 * Turns a marked-up string into a flat list of styled runs, using one expression whose named
 * groups tell which form matched. The parser walks the matches from left to right, hands the plain
 * text between them to a name styler shared by the whole process, and styles the inner text of the
 * other forms itself. Colour markers are the one form with state: they push and pop a stack that
 * later runs read. Link runs carry an action that logs a bookmark target or passes a valid address
 * to the external link opener.
 */
#include "ui/reader/formatted_text.h"

#include "ui/pdf/external_link_opener.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace zelvora {

namespace {

// Alternatives in the order they are tried at one position. The expressions follow JavaScript's
// reading: "." stops at the four line terminators and "\s" is Unicode white space, so both are
// spelled out rather than left to PCRE's defaults.
QString patternSource() {
    // Forms built on %1 must close on the line they open on, while footnotes, headings and name
    // marks take %2 and may span lines. Bold has to stand before italic: with italic first,
    // "**a**" would match as an italic "*a". The final arg() binds only to the last literal, so
    // the white-space members joined in before it are never scanned for place markers.
    const QString line = jsAnyButLineTerminator();
    const QString any = QStringLiteral("[\\s\\S]");
    return QStringLiteral("\\{color:(?<colorHex>#[0-9A-Fa-f]{3,8})\\}"
                          "|(?<colorEnd>\\{/color\\})"
                          "|\\[(?<label>[^\\[\\]]+?)\\]\\((?<target>[^()") +
           jsSpaceClassMembers() + QStringLiteral("]+?)\\)") +
           QStringLiteral("|\\*\\*(?<bold>%1+?)\\*\\*"
                          "|__(?<under>%1+?)__"
                          "|\\*(?<italic>%1+?)\\*"
                          "|\\{(?<cname>red|blue|green|orange|purple):(?<ctext>%1+?)\\}"
                          "|\\{hi:(?<hi>%1+?)\\}"
                          "|~~(?<strike>%1+?)~~"
                          "|\\{size:(?<size>[0-9]{1,3})\\|(?<stext>%1+?)\\}"
                          "|\\{fn:(?<fn>%2+?)\\}"
                          "|\\{h(?<hlevel>[12]):(?<htext>%2+?)\\}"
                          "|\\{nm:(?<nm>%2+?)\\}")
               .arg(line, any);
}

// Holds the one styler that all parsing shares. It is built on first use and stays an empty
// function, which tests as false, until one is installed.
FormattedText::NameStyler& installedStyler() {
    static FormattedText::NameStyler styler;
    return styler;
}

// A group that took no part in the match reports the start -1. Testing the position tells which
// alternative matched without copying its text.
bool has(const QRegularExpressionMatch& m, QStringView group) {
    return m.capturedStart(group) >= 0;
}

// Relative sizes need a number to start from, so a style without a size counts as 14 here.
double sizeOr14(const FormattedTextStyle& style) {
    return style.fontSize.value_or(FormattedText::kDefaultFontSize);
}

} // namespace

// Compiled once, on the first call, and reused by every later parse.
const QRegularExpression& FormattedText::_pattern() {
    static const QRegularExpression pattern(patternSource());
    return pattern;
}

// The comparison is exact and case-sensitive: "red" gives a colour, "Red" gives none.
std::optional<QColor> FormattedText::namedColor(const QString& name) {
    if (name == u"red") return kRed;
    if (name == u"blue") return kBlue;
    if (name == u"green") return kGreen;
    if (name == u"orange") return kOrange;
    if (name == u"purple") return kPurple;
    return std::nullopt;
}

// Affects later parse calls only, since runs already made keep their styles. An empty function
// turns name styling off again.
void FormattedText::setNameStyler(NameStyler styler) {
    installedStyler() = std::move(styler);
}

// The marker counts only as the very first characters; with a space before it, it is ordinary
// text.
bool FormattedText::isCentered(const QString& text) {
    return text.startsWith(kCenterMarker);
}

// Removes one marker at most, so a second one directly behind it stays in the text.
QString FormattedText::stripCenter(const QString& text) {
    return isCentered(text) ? text.mid(kCenterMarker.size()) : text;
}

// Accepts 3, 6 or 8 hex digits, with or without "#", and gives no colour for other lengths. Three
// digits are doubled and a missing alpha becomes FF: "#F00" turns into "FF0000", then "FFFF0000",
// an opaque red. With eight digits the alpha comes first, not last.
std::optional<QColor> FormattedText::_parseHex(const QString& hashAndDigits) {
    QString digits = hashAndDigits;
    if (digits.startsWith(u'#')) digits.remove(0, 1);
    if (digits.size() == 3) {
        QString doubled;
        for (const QChar c : digits)
            doubled.append(c).append(c);
        digits = doubled;
    }
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8) return std::nullopt;
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(argb);
}

// Runs from a tap inside Qt's event handling, through which exceptions must not travel, so every
// failure ends here as a log line.
void FormattedText::_openUrl(QWidget* context, const QString& target) {
    try {
        if (target.startsWith(QLatin1String("bm:"))) {
            bool ok = false;
            // The id follows the three characters of "bm:". One that is not a number is logged as
            // -1.
            const qint64 paragraphId = target.mid(3).toLongLong(&ok);
            debugLog("WQM-LINK", QStringLiteral("bookmark link: para=%1").arg(ok ? paragraphId : -1));
            return;
        }
        if (!QUrl(target, QUrl::StrictMode).isValid()) return;
        // Only web and mail links open; anything else is asked about and never run.
        ExternalLinkOpener::instance().open(context, target);
    } catch (const std::exception& e) {
        debugLog("WQM-LINK", QStringLiteral("open failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog("WQM-LINK", QStringLiteral("open failed"));
    }
}

// Without a styler the whole stretch comes back as a single run with no link and no action.
QList<FormattedSpan> FormattedText::_styleNames(const QString& text, const FormattedTextStyle& style) {
    if (const NameStyler& styler = installedStyler()) return styler(text, style);
    return {FormattedSpan{text, style, std::nullopt, {}}};
}

QList<FormattedSpan> FormattedText::parse(const QString& input, const FormattedTextStyle& base) {
    QList<FormattedSpan> spans;
    const QString text = stripCenter(input);
    if (text.isEmpty()) return spans;

    // Opening and closing markers are separate matches, so other forms may stand between them. A
    // colour left open lasts to the end of the text, and the innermost open one wins.
    QList<QColor> colorStack;
    const auto current = [&]() {
        FormattedTextStyle s = base;
        if (!colorStack.isEmpty()) s.color = colorStack.last();
        return s;
    };
    // Skips empty stretches, so two adjacent forms do not leave an empty run between them.
    const auto plain = [&](qsizetype from, qsizetype to) {
        if (to > from) spans.append(_styleNames(text.mid(from, to - from), current()));
    };
    const auto styled = [&](const QString& part, const FormattedTextStyle& style) {
        spans.append(FormattedSpan{part, style, std::nullopt, {}});
    };

    // pos is the end of the last match. For "a **b** c" the runs are "a " from 0 to 2, then a bold
    // "b", then " c" from 7 to 9.
    qsizetype pos = 0;
    auto it = _pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(pos, m.capturedStart());
        pos = m.capturedEnd();

        if (has(m, u"colorHex")) {
            // A marker whose digits give no colour is still taken out of the text, but nothing is
            // pushed.
            if (const auto colour = _parseHex(m.captured(u"colorHex"))) colorStack.append(*colour);
        } else if (has(m, u"colorEnd")) {
            // A closing marker with no open colour vanishes without effect.
            if (!colorStack.isEmpty()) colorStack.removeLast();
        } else if (has(m, u"label")) {
            // A link takes the innermost open colour, else the link colour, even when the base
            // style has a colour of its own. The action holds its own copy of the target because
            // it runs long after this loop has ended.
            FormattedTextStyle s = base;
            const QColor colour = colorStack.isEmpty() ? kLinkColor : colorStack.last();
            s.color = colour;
            s.decoration = TextDecoration::underline;
            s.decorationColor = colour;
            const QString target = m.captured(u"target");
            spans.append(FormattedSpan{m.captured(u"label"), s, target,
                                       [target](QWidget* context) { _openUrl(context, target); }});
        } else if (has(m, u"bold")) {
            FormattedTextStyle s = current();
            s.weight = 700;
            styled(m.captured(u"bold"), s);
        } else if (has(m, u"under")) {
            FormattedTextStyle s = current();
            s.decoration = TextDecoration::underline;
            styled(m.captured(u"under"), s);
        } else if (has(m, u"italic")) {
            FormattedTextStyle s = current();
            s.italic = true;
            styled(m.captured(u"italic"), s);
        } else if (has(m, u"cname")) {
            // Starts from the base style because the named colour replaces any open one. The
            // expression admits only the five known names, so the lookup finds a colour.
            FormattedTextStyle s = base;
            s.color = namedColor(m.captured(u"cname"));
            s.weight = 500;
            styled(m.captured(u"ctext"), s);
        } else if (has(m, u"hi")) {
            FormattedTextStyle s = current();
            s.background = kHighlightBackground;
            styled(m.captured(u"hi"), s);
        } else if (has(m, u"strike")) {
            FormattedTextStyle s = current();
            s.decoration = TextDecoration::lineThrough;
            styled(m.captured(u"strike"), s);
        } else if (has(m, u"size")) {
            FormattedTextStyle s = current();
            // The expression allows one to three digits, so the conversion cannot overflow. A size
            // of 200 becomes 96 and a size of 0 becomes 6.
            s.fontSize = std::clamp(m.captured(u"size").toInt(), kMinSize, kMaxSize);
            styled(m.captured(u"stext"), s);
        } else if (has(m, u"fn")) {
            // Footnotes leave no trace in the display.
        } else if (has(m, u"hlevel")) {
            // Headings ignore an open colour. From a base size of 14, level 1 gives 20.3 and level
            // 2 gives 16.8.
            FormattedTextStyle s = base;
            const bool first = m.captured(u"hlevel") == u"1";
            s.fontSize = sizeOr14(base) * (first ? kHeading1Factor : kHeading2Factor);
            s.weight = first ? 800 : 700;
            styled(m.captured(u"htext"), s);
        } else if (has(m, u"nm")) {
            FormattedTextStyle s = current();
            s.italic = true;
            // A size of 14 becomes 12.5.
            s.fontSize = sizeOr14(s) - kNameMarkShrink;
            styled(m.captured(u"nm"), s);
        }
    }
    // The text behind the last match, or the whole text when nothing matched.
    plain(pos, text.size());
    return spans;
}

// Whole colour markers go first because the named form accepts no braces inside:
// "{red:a{/color}b}" must become "{red:ab}" before it can match and leave "ab".
QString stripColorMarkers(const QString& text) {
    static const QRegularExpression open(QStringLiteral("\\{color:#[0-9A-Fa-f]{3,8}\\}"));
    static const QRegularExpression close(QStringLiteral("\\{/color\\}"));
    static const QRegularExpression named(QStringLiteral("\\{(?:red|blue|green|orange|purple):([^{}]*)\\}"));
    QString out = text;
    out.remove(open);
    out.remove(close);
    out.replace(named, QStringLiteral("\\1"));
    return out;
}

} // namespace zelvora
