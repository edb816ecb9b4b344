/*
 * Shows styled runs in a text browser whose own navigation is switched off. Markup is parsed into
 * runs, or finished runs are taken as given, and both paths end in the step that rewrites the
 * document and asks for a new layout. Each link is written with the index of its run as its
 * address, so a click leads back to the action stored in that run. Heights are measured on a copy
 * of the document, and the last one is cached.
 */
#include "ui/reader/formatted_text_view.h"

#include "ui/selection/global_selection_menu.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace zelvora {

namespace {

// Sizes are logical pixels; the document measures fonts in points.
double pointsOf(double pixels, const QWidget* widget) {
    // At 96 dpi, 14 pixels are 10.5 points. The fallback keeps a widget that reports no resolution
    // from causing a division by zero.
    const int dpi = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96;
    return pixels * 72.0 / dpi;
}

// A colour, size or background the style leaves out is not set at all, so the document's default
// shows through.
QTextCharFormat formatOf(const FormattedSpan& span, const QWidget* widget) {
    const FormattedTextStyle& s = span.style;
    QTextCharFormat f;
    if (s.color) f.setForeground(*s.color);
    if (s.fontSize) f.setFontPointSize(pointsOf(*s.fontSize, widget));
    f.setFontWeight(s.weight);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.decoration == TextDecoration::underline);
    f.setFontStrikeOut(s.decoration == TextDecoration::lineThrough);
    if (s.decorationColor) f.setUnderlineColor(*s.decorationColor);
    if (s.background) f.setBackground(*s.background);
    return f;
}

} // namespace

FormattedTextView::FormattedTextView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("formattedText"));
    // With this on, the browser would try to load "span-3" as a document and replace the text.
    // Clicks still arrive through anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // A text on the page, not a field: no box of its own. Said here by the palette and the frame,
    // and under the theme by its style sheet: a sheet of its own per text cost more to polish than
    // the rest of making a scrolled-in row.
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &FormattedTextView::_tap);
    // Any change of the text voids the cached height. The connection belongs to the present
    // document, so replacing that object would leave the cache without this signal.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { _hfwWidth = -1; });
    useGlobalSelectionMenu(this);
}

void FormattedTextView::setMarkup(const QString& text, const FormattedTextStyle& base) {
    _markup = text;
    _base = base;
    _rebuild();
}

// A centre marker inside the runs is not looked for; the argument alone decides the alignment.
void FormattedTextView::setSpans(const QList<FormattedSpan>& spans, bool centered) {
    _markup.clear();
    _spans = spans;
    _centered = centered;
    _fill();
}

void FormattedTextView::_rebuild() {
    _centered = FormattedText::isCentered(_markup);
    _spans = FormattedText::parse(_markup, _base);
    _fill();
}

void FormattedTextView::_fill() {
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    // Groups the inserts and the alignment into one edit, so the document is not laid out again
    // for every run.
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < _spans.size(); ++i) {
        const FormattedSpan& span = _spans.at(i);
        QTextCharFormat f = formatOf(span, this);
        if (span.isLink()) {
            // The anchor names the run, so a tap finds its action whatever the target says.
            f.setAnchor(true);
            f.setAnchorHref(QStringLiteral("span-%1").arg(i));
        }
        cursor.insertText(span.text, f);
    }
    QTextBlockFormat block;
    block.setAlignment(_centered ? Qt::AlignHCenter : Qt::AlignLeading);
    // Line breaks in the runs create further blocks, so the alignment is merged into the whole
    // document and not just the block at the cursor.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    cursor.endEditBlock();
    updateGeometry();
}

void FormattedTextView::_tap(const QUrl& anchor) {
    const QString name = anchor.toString();
    if (!name.startsWith(QLatin1String("span-"))) return;
    bool ok = false;
    const qsizetype index = name.mid(5).toLongLong(&ok);
    // The index is only good for the runs now held, so it is checked before use.
    if (!ok || index < 0 || index >= _spans.size()) return;
    // A copy, because the action may set new text on this view, which would destroy the run while
    // its function is still executing.
    const FormattedSpan span = _spans.at(index);
    if (span.onTap) span.onTap(this);
}

int FormattedTextView::heightForWidth(int width) const {
    const int frame = frameWidth();
    if (width == _hfwWidth && frame == _hfwFrame && document()->defaultFont() == _hfwFont) return _hfwHeight;
    // Setting the width on the live document would lay out the text on screen again, so a copy is
    // measured.
    QTextDocument* doc = document()->clone();
    // The frame takes room on both sides. The lower bound of 1 matters because a negative text
    // width means no wrapping to QTextDocument.
    doc->setTextWidth(std::max(1, width - 2 * frame));
    // Rounded up so that a fraction of a pixel does not cut the last line: 41.2 becomes 42.
    const int h = int(std::ceil(doc->size().height())) + 2 * frame;
    delete doc;
    _hfwWidth = width;
    _hfwFrame = frame;
    _hfwFont = document()->defaultFont();
    _hfwHeight = h;
    return h;
}

QSize FormattedTextView::sizeHint() const {
    // The floor of 200 keeps a view that is still very narrow from asking for an extremely tall
    // column.
    const int w = std::max(200, width());
    return {w, heightForWidth(w)};
}

void FormattedTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // The size hint depends on the current width, so the layout has to ask for it again.
    updateGeometry();
}

} // namespace zelvora
