#include "ui/agenda/diff_line.h"

#include "util/js_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextFrame>
#include <QtMath>

namespace zelvora {

QString DiffLine::html(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize) {
    QString out;
    out.reserve(tokens.size() * 48 + 256);
    out += QStringLiteral("<div style=\"font-size:%1pt; line-height:140%; white-space:pre-wrap;\">").arg(fontSize);
    out += QStringLiteral("<span style=\"font-weight:bold; color:#444444;\">") + label.toHtmlEscaped() +
           QStringLiteral("&nbsp;&nbsp;</span>");
    const QString changedStyle = beforeSide ? QStringLiteral("color:#C62828; text-decoration:line-through;")
                                            : QStringLiteral("color:#1565C0; font-weight:bold;");
    // A run of unchanged words is one span: the same grey as a span each, but each span is a
    // style to read and a piece of text to shape again at every layout of a long diff.
    for (qsizetype i = 0; i < tokens.size();) {
        const DiffToken& t = tokens[i];
        const bool marked = t.changed && !isJsBlank(t.text);
        out += QStringLiteral("<span style=\"") + (marked ? changedStyle : QStringLiteral("color:#666666;")) +
               QStringLiteral("\">") + t.text.toHtmlEscaped();
        ++i;
        if (!t.changed)
            for (; i < tokens.size() && !tokens[i].changed; ++i) out += tokens[i].text.toHtmlEscaped();
        out += QStringLiteral("</span>");
    }
    out += QStringLiteral("</div>");
    return out;
}

DiffLine::DiffLine(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("diffLine"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setContentsMargins(6, 4, 6, 4);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString text = html(label, tokens, beforeSide, fontSize);
    setText(text);
    // The text holds no links, so a hover has nothing to show; tracking it would only make the
    // label lay out its own document at the first mouse move after each resize.
    setMouseTracking(false);

    // Set up as the label sets up its own document, so both break lines at the same words and a
    // selection made in the label's document falls on the same characters in this one.
    _doc.setUndoRedoEnabled(false);
    _doc.setDefaultFont(font());
    QTextOption option = _doc.defaultTextOption();
    option.setAlignment(QFlag(int(alignment()) | Qt::TextWordWrap));
    option.setWrapMode(QTextOption::WordWrap);
    _doc.setDefaultTextOption(option);
    _doc.setHtml(text);
    QTextFrameFormat frame = _doc.rootFrame()->frameFormat();
    frame.setMargin(0);
    _doc.rootFrame()->setFrameFormat(frame);
}

QSizeF DiffLine::_layoutAt(qreal textWidth) const {
    if (_doc.textWidth() != textWidth) _doc.setTextWidth(textWidth);
    return _doc.size();
}

// The label's own measure: the document at the width less the margins, rounded up, plus them.
QSize DiffLine::_sizeForWidth(int width) const {
    if (minimumWidth() > 0) width = qMax(width, minimumWidth());
    const QMargins m = contentsMargins();
    QSizeF text;
    if (width >= 0) {
        text = _layoutAt(qMax(width - m.left() - m.right(), 0));
    } else {
        _doc.adjustSize();
        text = _doc.size();
    }
    const QSize contents(qCeil(text.width()) + m.left() + m.right(), qCeil(text.height()) + m.top() + m.bottom());
    return contents.expandedTo(minimumSize());
}

int DiffLine::heightForWidth(int width) const {
    return _sizeForWidth(width).height();
}

QSize DiffLine::sizeHint() const {
    if (!_hintsValid) (void)minimumSizeHint();
    return _sizeHint;
}

QSize DiffLine::minimumSizeHint() const {
    if (_hintsValid) return _minimumSizeHint;
    _hintsValid = true;
    _sizeHint = _sizeForWidth(-1);
    // One line at the widest, and the longest word at the narrowest.
    QSize least(_sizeForWidth(0).width(), _sizeForWidth(QWIDGETSIZE_MAX).height());
    if (_sizeHint.height() < least.height()) least.setHeight(_sizeHint.height());
    _minimumSizeHint = least;
    return least;
}

void DiffLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _doc.setDefaultFont(font());
        _doc.setTextWidth(-1);
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange ||
        event->type() == QEvent::StyleChange)
        _hintsValid = false;
    QLabel::changeEvent(event);
}

void DiffLine::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    const QSizeF text = _layoutAt(area.width());
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    drawFrame(&painter);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    if (hasSelectedText()) {
        // The label's selection, in its document's positions, which are this document's too.
        QTextCursor cursor(&_doc);
        cursor.setPosition(selectionStart());
        cursor.setPosition(selectionStart() + int(selectedText().size()), QTextCursor::KeepAnchor);
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selection);
    }
    const qreal top = (alignment() & Qt::AlignVCenter) ? qMax((area.height() - text.height()) / 2, qreal(0)) : 0;
    const QRect laid = QRectF(area.x(), area.y() + top, area.width(), area.height()).toAlignedRect();
    painter.translate(laid.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), laid.size()));
    _doc.documentLayout()->draw(&painter, context);
}

} // namespace zelvora
