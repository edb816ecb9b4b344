/*
 * Finds links in a plain text and shows them as tappable anchors in a word-wrapped label. The
 * matcher walks the text once, trying the scheme links and then the bare domains at each position,
 * and the spans built from its matches alternate between plain runs and links. LinkText registers
 * one tap handler per link span and writes the same running number into the anchor, so a click
 * travels from the label through that number to the handler. Spans, handlers and rich text
 * therefore have to be rebuilt together, in that order. Book links can also be built, parsed and
 * opened without the widget.
 */
#include "ui/browser/link_text.h"

#include "services/browser/book_code_lookup.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"
#include "util/js_text.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <exception>

namespace zelvora {

namespace {

// The same prefix is added when a link is built, compared when a span is classified and cut off by
// its length when a link is parsed. schemeLinkEnd and _linkRe spell it out themselves and must
// change with it.
const QString kBookScheme = QStringLiteral("qrvbook://");

// ASCII only, so a Hangul syllable written directly against a domain ends or precedes the label
// instead of joining it.
bool linkLabelChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
}

// [^\s<>()\[\]]: what follows a scheme and a domain's "/".
bool linkTailChar(QChar c) {
    switch (c.unicode()) {
    case '<': case '>': case '(': case ')': case '[': case ']': return false;
    default: return !isJsSpace(c);
    }
}

// The length of the top-level name starting at `at`, tried in the pattern's order; 0 for none.
qsizetype topLevelNameAt(const QString& text, qsizetype at) {
    // These names must stay the same as those in _linkRe. No boundary is asked for after the name,
    // as in the pattern: "a.community" matches as "a.com".
    static const char* const names[] = {"org", "com", "net", "kr", "info", "edu", "gov", "io", "uk", "il"};
    for (const char* name : names) {
        const QLatin1StringView view(name);
        if (QStringView(text).sliced(at).startsWith(view)) return view.size();
    }
    return 0;
}

qsizetype tailEnd(const QString& text, qsizetype from) {
    while (from < text.size() && linkTailChar(text[from])) ++from;
    return from;
}

// Where the bare-domain alternative ends when tried at each position, or -1. From any position
// inside a label the pattern takes that label's rest and every label joined to it by single dots,
// then gives labels back until a dot and a top-level name follow: the match ends after the name
// at the start of the last label of the run that begins with one, when that label comes later.
// One pass per run of labels keeps this linear where the pattern's backtracking is quadratic.
std::vector<qsizetype> bareDomainEnds(const QString& text) {
    const qsizetype n = text.size();
    std::vector<qsizetype> ends(size_t(n), -1);
    std::vector<std::pair<qsizetype, qsizetype>> labels;
    qsizetype k = 0;
    while (k < n) {
        if (!linkLabelChar(text[k])) {
            ++k;
            continue;
        }
        labels.clear();
        qsizetype a = k;
        for (;;) {
            qsizetype b = a;
            while (b < n && linkLabelChar(text[b])) ++b;
            labels.emplace_back(a, b);
            // A dot joins two labels only when a label character follows it at once. In "a.com."
            // the last dot stays outside the run, and "a..com" falls into two runs.
            if (b + 1 < n && text[b] == QLatin1Char('.') && linkLabelChar(text[b + 1])) {
                a = b + 1;
                continue;
            }
            k = b;
            break;
        }
        qsizetype last = -1, end = -1;
        for (qsizetype j = qsizetype(labels.size()) - 1; j >= 1; --j) {
            if (const qsizetype len = topLevelNameAt(text, labels[size_t(j)].first)) {
                last = j;
                end = labels[size_t(j)].first + len;
                break;
            }
        }
        // Positions in the found label and in those after it keep -1, since no later dot and name
        // remain for them to match.
        for (qsizetype i = 0; i < last; ++i)
            for (qsizetype p = labels[size_t(i)].first; p < labels[size_t(i)].second; ++p) ends[size_t(p)] = end;
    }
    return ends;
}

// The scheme alternatives at `at`: the match's end, or -1.
qsizetype schemeLinkEnd(const QString& text, qsizetype at) {
    const QStringView rest = QStringView(text).sliced(at);
    for (const QLatin1StringView scheme : {QLatin1StringView("qrvbook://"), QLatin1StringView("https://"),
                                           QLatin1StringView("http://")}) {
        if (rest.startsWith(scheme) && rest.size() > scheme.size() && linkTailChar(rest[scheme.size()]))
            return tailEnd(text, at + scheme.size());
    }
    return -1;
}

const QString kLinkTrailing = QStringLiteral(".,;:!?");

// The language is read on each call, so a rebuild after a language change gives the new label.
QString bookLinkLabel() {
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return QStringLiteral("📖 책에서 열기");
    return l10n.tE(QStringLiteral("📖 Open in book"));
}

// decodeURIComponent: every "%" starts two hexadecimal digits, and the bytes they give are UTF-8.
std::optional<QString> uriComponentDecoded(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') continue;
        // The escapes are checked first because fromPercentEncoding does not report a malformed
        // one. In "a%4" the percent is at 1 and 1 + 2 reaches the size 3, so the result is none;
        // "%41" passes and gives "A".
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        i += 2;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(utf8);
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a further
    // call, so "%ED%95" without its third byte gives none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

// Escaping has to come before the line breaks are put in, or the br tags would themselves be
// escaped and shown as text.
QString plainHtml(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

// Lays the HTML out in a separate document, without a margin so that the whole width goes to the
// text. Asking for the document size makes the layout finish, so the line counts read afterwards
// are complete.
int laidOutLines(const QString& html, const QFont& font, int width) {
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    doc.setTextWidth(width);
    (void)doc.documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.layout()) lines += block.layout()->lineCount();
    return lines;
}

} // namespace

const QRegularExpression& _linkRe() {
    // Built once, on the first call, and then shared.
    static const QRegularExpression re = [] {
        const QString tail = QStringLiteral("[^") + jsSpaceClassMembers() + QStringLiteral("<>()\\[\\]]");
        return QRegularExpression(QStringLiteral("(qrvbook://") + tail + QStringLiteral("+|https?://") + tail +
                                  QStringLiteral("+|(?:www\\.)?[a-zA-Z0-9-]+(?:\\.[a-zA-Z0-9-]+)*\\.(?:org|com|net|kr|"
                                                 "info|edu|gov|io|uk|il)(?:/") +
                                  tail + QStringLiteral("*)?)"));
    }();
    return re;
}

QList<LinkMatch> _linkMatches(const QString& text) {
    QList<LinkMatch> matches;
    if (text.isEmpty()) return matches;
    const std::vector<qsizetype> domainEnds = bareDomainEnds(text);
    const qsizetype n = text.size();
    for (qsizetype p = 0; p < n; ++p) {
        qsizetype end = schemeLinkEnd(text, p);
        if (end < 0) {
            // The domain end was worked out for the whole text beforehand. A slash right after it
            // adds the tail: in "site.com/a b" the end moves from 8 to 10, while "site.com:80"
            // stops at 8.
            end = domainEnds[size_t(p)];
            if (end < 0) continue;
            // "www." in front changes neither the start nor the end: the labels are the same.
            if (end < n && text[end] == QLatin1Char('/')) end = tailEnd(text, end + 1);
        }
        matches.append({p, end - p});
        // The loop's own increment then resumes at the end of the match, so matches never overlap.
        p = end - 1;
    }
    return matches;
}

QList<LinkSpan> linkTextSpans(const QString& text) {
    QList<LinkSpan> spans;
    qsizetype plainFrom = 0;
    for (const LinkMatch& m : _linkMatches(text)) {
        // Closing punctuation goes back to the plain text. In "See a.com/x, ok" the match starts
        // at 4 with length 8; dropping the comma leaves 7, so plainFrom becomes 11 and the next
        // plain run is ", ok".
        QString link = text.mid(m.start, m.length);
        while (!link.isEmpty() && kLinkTrailing.contains(link.back())) link.chop(1);
        if (link.isEmpty()) continue;
        if (m.start > plainFrom) spans.append({LinkSpan::Kind::plain, text.mid(plainFrom, m.start - plainFrom), {}});
        if (link.startsWith(kBookScheme))
            spans.append({LinkSpan::Kind::book, bookLinkLabel(), link});
        else
            spans.append({LinkSpan::Kind::web, link, link});
        plainFrom = m.start + link.size();
    }
    if (plainFrom < text.size()) spans.append({LinkSpan::Kind::plain, text.mid(plainFrom), {}});
    return spans;
}

QString qrvBookLink(const QString& code, const std::optional<QString>& number) {
    // parseQrvBookLink takes everything up to the first slash as the code, so a slash inside the
    // code has to be encoded here.
    QString link = kBookScheme + uriComponentEncode(code);
    if (number && !number->trimmed().isEmpty()) link += QLatin1Char('/') + uriComponentEncode(number->trimmed());
    return link;
}

std::optional<QrvBookTarget> parseQrvBookLink(const QString& link) {
    // The link must begin with the book scheme, which is cut off by length without a check. split
    // gives at least one piece, so first() exists even for an empty rest.
    const QStringList pieces = link.mid(kBookScheme.size()).split(QLatin1Char('/'));
    const std::optional<QString> code = uriComponentDecoded(pieces.first());
    if (!code) return std::nullopt;
    QrvBookTarget target{*code, {}};
    if (pieces.size() > 1) {
        const std::optional<QString> number = uriComponentDecoded(pieces.mid(1).join(QLatin1Char('/')));
        if (!number) return std::nullopt;
        target.number = *number;
    }
    return target;
}

// The arguments are taken by value so that they live in the coroutine's frame across the awaits.
// Exceptions end in the log here, because LinkText drops the task and could not see them.
QCoro::Task<> openQrvBookLink(QString link, std::optional<QString> returnPlaceId) {
    try {
        const std::optional<QrvBookTarget> target = parseQrvBookLink(link);
        if (!target) co_return;
        const std::optional<qint64> bookId = bookIdForLinkCode(target->code);
        if (!bookId) co_return;
        // Set before either opening call and also when it is none, which clears a place set for an
        // earlier link.
        ShellOpener::pendingReturnPlaceId() = returnPlaceId;
        if (ShellOpener::offers(ShellReach::bookPara))
            co_await ShellOpener::openBookPara(*bookId, target->number);
        else if (ShellOpener::offers(ShellReach::book))
            co_await ShellOpener::openBook(*bookId);
    } catch (const std::exception& e) {
        debugLog("LNK", QStringLiteral("book link failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

int LinkTextState::add(Handler handler) {
    _handlers.push_back(std::move(handler));
    return int(_handlers.size()) - 1;
}

void LinkTextState::tap(int index) const {
    // The index comes from an anchor's text, so it may name no handler.
    if (index < 0 || index >= int(_handlers.size())) return;
    // A handler may rebuild the text and so release itself: call a copy.
    const Handler handler = _handlers[size_t(index)];
    if (handler) handler();
}

LinkText::LinkText(QString text, LinkTextStyle style, bool selectable, std::optional<int> maximumLines,
                   std::function<void(const QString&)> bookLinkHandler, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)), _selectable(selectable),
      _maximumLines(maximumLines), _bookLinkHandler(std::move(bookLinkHandler)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("linkTextLabel"));
    _label->setTextFormat(Qt::RichText);
    _label->setWordWrap(true);
    _label->setFont(_style.font);
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, _style.color);
    palette.setColor(QPalette::Text, _style.color);
    _label->setPalette(palette);
    // With external opening off, a click arrives as linkActivated and goes through tapAnchor to
    // the handlers.
    _label->setOpenExternalLinks(false);
    _label->setTextInteractionFlags(_selectable ? Qt::TextBrowserInteraction : Qt::LinksAccessibleByMouse);
    if (_selectable) _label->setContextMenuPolicy(Qt::DefaultContextMenu);
    layout->addWidget(_label);
    connect(_label, &QLabel::linkActivated, this, &LinkText::tapAnchor);
    // The label of a book span depends on the language, so spans, handlers and the fitted cut are
    // all made again.
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _build(); });
    _build();
}

LinkText::~LinkText() { _state.release(); }

void LinkText::_build() {
    // Starting from an empty list makes the indexes run from 0 over the link spans, which is how
    // _html numbers the anchors.
    _state.release();
    _spans = linkTextSpans(_text);
    // The handlers hold a guarded pointer, because tap runs a copy that can still exist after the
    // widget is gone.
    QPointer<LinkText> self(this);
    for (const LinkSpan& span : std::as_const(_spans)) {
        if (span.kind == LinkSpan::Kind::plain) continue;
        const QString link = span.link;
        if (span.kind == LinkSpan::Kind::book) {
            _state.add([self, link] {
                if (!self) return;
                if (self->_bookLinkHandler)
                    self->_bookLinkHandler(link);
                else
                    (void)openQrvBookLink(link, std::nullopt);
            });
        } else {
            _state.add([self, link] {
                if (self) openInAppBrowser(self, link, std::nullopt);
            });
        }
    }
    _fit();
}

// A negative count shows everything; zero or more cuts the shown characters, not the markup, and
// adds an ellipsis. With "See " and "a.com" a count of 6 gives "See ", an anchor around "a." and
// "…".
QString LinkText::_html(qsizetype visibleChars) const {
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    const QString linkStyle = QStringLiteral("color:%1; font-weight:600; text-decoration:underline;").arg(palette::kBrand.name());
    int handler = 0;
    qsizetype left = visibleChars < 0 ? std::numeric_limits<qsizetype>::max() : visibleChars;
    for (const LinkSpan& span : _spans) {
        if (left <= 0) break;
        const QString shown = span.text.left(left);
        left -= shown.size();
        if (span.kind == LinkSpan::Kind::plain) {
            html += plainHtml(shown);
            continue;
        }
        // The style and the text go in with one arg call, so a percent sign and digit inside an
        // address are not taken for a placeholder.
        html += QStringLiteral("<a href=\"#%1\" style=\"%2\">%3</a>").arg(handler++).arg(linkStyle, plainHtml(shown));
    }
    if (visibleChars >= 0) html += QStringLiteral("…");
    return html + QStringLiteral("</span>");
}

QString LinkText::shownHtml() const { return _label->text(); }

// Accepts "#" and a number, the form _html writes; anything else is ignored.
void LinkText::tapAnchor(const QString& href) {
    if (!href.startsWith(QLatin1Char('#'))) return;
    bool ok = false;
    const int index = href.mid(1).toInt(&ok);
    if (ok) _state.tap(index);
}

void LinkText::_fit() {
    if (_spans.isEmpty()) {
        _label->clear();
        return;
    }
    const QString full = _html(-1);
    if (!_maximumLines || *_maximumLines <= 0) {
        _label->setText(full);
        return;
    }
    const int maxLines = *_maximumLines;
    // Selectable text keeps its full content and is limited by height instead: 3 lines at a
    // spacing of 18 give at most 54 pixels.
    if (_selectable) {
        _label->setText(full);
        _label->setMaximumHeight(maxLines * QFontMetrics(_style.font).lineSpacing());
        return;
    }
    // At least 1, because a negative text width would mean no wrapping at all.
    const int width = std::max(1, _label->width());
    if (laidOutLines(full, _style.font, width) <= maxLines) {
        _label->setText(full);
        return;
    }
    qsizetype total = 0;
    for (const LinkSpan& span : std::as_const(_spans)) total += span.text.size();
    qsizetype low = 0, high = total;
    // Finds the largest count that fits: low fits or is 0, and counts above high were found too
    // long. Rounding the middle up is needed to finish: with low 4 and high 5 it tries 5, where
    // rounding down would try 4 forever. If nothing fits, the ellipsis alone remains.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (laidOutLines(_html(mid), _style.font, width) <= maxLines)
            low = mid;
        else
            high = mid - 1;
    }
    _label->setText(_html(low));
}

void LinkText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the cut text depends on the width; the selectable form is limited by height, which a
    // resize does not alter.
    if (_maximumLines && !_selectable) _fit();
}

} // namespace zelvora
