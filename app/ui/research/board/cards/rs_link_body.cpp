/*
 * Turns plain story text into rich text in a label whose web addresses can be pressed.
 * rsLinkPieces cuts the text, rebuild escapes the pieces into HTML and fills _links, and an anchor
 * carries its index into that list. A press comes back through linkActivated to _activate, which
 * looks the address up and hands it to the open action. The HTML and _links are made in the same
 * pass, so they must change together.
 */
#include "ui/research/board/cards/rs_link_body.h"

#include "services/research/board/source_links.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "ui/selection/global_selection_menu.h"
#include "util/js_text.h"

#include <QColor>

namespace zelvora {

namespace {

const QString kBodyDocSign = QStringLiteral("\U0001F4C4 ");

bool bodyTrailingPunct(QChar c) {
    return c == u'.' || c == u',' || c == u';' || c == u':';
}

RsLinkBody::Actions bodyPageActions() {
    return {[](QWidget* from, const QString& address) { rsOpenLink(from, address); },
            [](const QString& address) { return rsLocalDoc(address).has_value(); }};
}

QString bodyHtmlPiece(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

const QRegularExpression& _rsBodyUrl() {
    static const QRegularExpression url(QStringLiteral("https?://[^") + jsSpaceClassMembers() +
                                        QStringLiteral("<>\"\\x{FF09})\\]]+"));
    return url;
}

// Walks the matches from left to right, with pos at the first character not yet put in a piece.
// Joined again, the pieces give the whole text; empty text gives an empty list.
QList<RsLinkPiece> rsLinkPieces(const QString& text) {
    QList<RsLinkPiece> pieces;
    qsizetype pos = 0;
    QRegularExpressionMatchIterator it = _rsBodyUrl().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        QString address = m.captured();
        while (!address.isEmpty() && bodyTrailingPunct(address.back())) address.chop(1);
        if (pos < start) pieces.append({text.mid(pos, start - pos), false});
        pieces.append({address, true});
        // Counted from the shortened address, not from the end of the match: 13 characters kept
        // from a match at 4 that closed with a comma put pos at 17, so the comma opens the next
        // plain piece.
        pos = start + address.size();
    }
    if (pos < text.size()) pieces.append({text.mid(pos), false});
    return pieces;
}

RsLinkBody::RsLinkBody(const QString& text, QWidget* parent) : RsLinkBody(text, bodyPageActions(), parent) {}

RsLinkBody::RsLinkBody(const QString& text, Actions actions, QWidget* parent)
    : QLabel(parent), _text(text), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("rsLinkBody"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // If this were on, QLabel would open the href itself and linkActivated would not be emitted.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(this, &QLabel::linkActivated, this, &RsLinkBody::_activate);
    useGlobalSelectionMenu(this);
    rebuild();
}

void RsLinkBody::setBodyText(const QString& text) {
    _text = text;
    rebuild();
}

void RsLinkBody::rebuild() {
    _links.clear();
    // HTML would fold line breaks and runs of spaces; pre-wrap keeps those of the text.
    QString html = QStringLiteral("<div style=\"white-space:pre-wrap; color:%1; font-size:14px; line-height:175%;\">")
                       .arg(QColor::fromRgba(kText).name());
    for (const RsLinkPiece& piece : rsLinkPieces(_text)) {
        if (!piece.link) {
            html += bodyHtmlPiece(piece.text);
            continue;
        }
        const bool doc = _actions.isLocalDoc && _actions.isLocalDoc(piece.text);
        // The link carries its index: the address itself never passes through a URL parser.
        html += QStringLiteral("<a href=\"rs:%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                    .arg(_links.size())
                    .arg(QColor::fromRgba(doc ? kDocLink : kWebLink).name(), bodyHtmlPiece((doc ? kBodyDocSign : QString()) + piece.text));
        // Appended after the anchor took the list's size as its index: the first address is rs:0
        // and sits at 0.
        _links << piece.text;
    }
    html += QStringLiteral("</div>");
    setText(html);
}

void RsLinkBody::_activate(const QString& href) {
    if (!href.startsWith(QLatin1String("rs:"))) return;
    bool ok = false;
    const int index = href.mid(3).toInt(&ok);
    // An index outside the present list, or a missing open action, makes the press do nothing.
    if (!ok || index < 0 || index >= _links.size() || !_actions.open) return;
    _actions.open(this, _links.at(index));
}

} // namespace zelvora
