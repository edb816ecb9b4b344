#include "ui/reader/revision/rev_talk_markdown.h"

#include "services/library/bilingual_text.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/pdf/external_link_opener.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>

namespace zelvora {

namespace {
// Each quote level moves the text right by this much; its bar sits at the start of that room.
constexpr int kQuoteIndent = 12;
constexpr int kQuoteBar = 3;
} // namespace

RevTalkMarkdown::RevTalkMarkdown(const QString& markdown, double fontSize, QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("revTalkMarkdown"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    // A palette, not a style sheet: a transcript holds many of these.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    QFont base = font();
    // Sizes are logical pixels; the document measures in points.
    base.setPointSizeF(fontSize * 0.75);
    document()->setDefaultFont(base);
    document()->setDocumentMargin(0);
    // Raw HTML in an answer stays text: it could otherwise pull in images or forms.
    document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                       QTextDocument::MarkdownNoHTML));
    _style(fontSize);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { _forgetSizes(); });
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { ExternalLinkOpener::instance().open(this, url); });
}

QVariant RevTalkMarkdown::loadResource(int, const QUrl& name) {
    _refused << name;
    return {};
}

void RevTalkMarkdown::_style(double fs) {
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        const int level = format.headingLevel();
        const bool code = block.charFormat().fontFixedPitch() || format.nonBreakableLines();
        if ((level >= 1 && level <= 3) || code) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            QTextCharFormat chars;
            if (code) {
                chars.setFontPointSize((fs - 1) * 0.75);
            } else {
                chars.setFontPointSize((fs + 4 - level) * 0.75);
                chars.setFontWeight(QFont::Bold);
            }
            cursor.mergeCharFormat(chars);
        }
        if (format.hasProperty(QTextFormat::BlockQuoteLevel) && format.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
            QTextBlockFormat quote = block.blockFormat();
            quote.setLeftMargin(kQuoteIndent * format.intProperty(QTextFormat::BlockQuoteLevel));
            quote.setProperty(QTextFormat::BlockQuoteLevel, format.intProperty(QTextFormat::BlockQuoteLevel));
            cursor.setPosition(block.position());
            cursor.setBlockFormat(quote);
            cursor.mergeBlockCharFormat([] {
                QTextCharFormat grey;
                grey.setForeground(QColor(0x61, 0x61, 0x61));
                return grey;
            }());
        }
    }
    for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0xBD, 0xBD, 0xBD));
            format.setCellSpacing(0);
            format.setCellPadding(4);
            format.setBorderCollapse(true);
            table->setFormat(format);
        }
    }
}

QList<QRect> RevTalkMarkdown::quoteBars() const {
    // The document draws no border for a quote; one bar per level, spanning the quote's lines.
    QList<QRect> bars;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QPoint offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        if (level <= 0) continue;
        const QRectF box = layout->blockBoundingRect(block);
        for (int l = 0; l < level; ++l)
            bars << QRect(int(box.left()) + l * kQuoteIndent + 2, int(box.top()), kQuoteBar, int(std::ceil(box.height())))
                        .translated(offset);
    }
    return bars;
}

void RevTalkMarkdown::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    const QList<QRect> bars = quoteBars();
    if (bars.isEmpty()) return;
    QPainter painter(viewport());
    for (const QRect& bar : bars) painter.fillRect(bar, QColor(0xBD, 0xBD, 0xBD));
}

int RevTalkMarkdown::heightForWidth(int width) const {
    if (const auto it = _heights.constFind(width); it != _heights.constEnd()) return *it;
    const qreal old = document()->textWidth();
    const int h = _layoutAt(width);
    _keepHeight(width, h);
    _restoreWidth(old);
    return h;
}

int RevTalkMarkdown::_layoutAt(int width) const {
    // The view hears of the document's first layout and lays it out again at its own width, which
    // before its first size is a window's default: measured so, a bubble would keep that height.
    const QSignalBlocker quiet(document()->documentLayout());
    document()->setTextWidth(width);
    return int(std::ceil(document()->size().height())) + 2;
}

void RevTalkMarkdown::_keepHeight(int width, int height) const {
    if (_heights.size() >= 8) _heights.clear();
    _heights.insert(width, height);
}

void RevTalkMarkdown::_restoreWidth(qreal old) const {
    // Until the view has its first size the document's width is nobody's: the layout that sizes
    // it next asks for the width just measured, and each restore would lay it out once more.
    if (testAttribute(Qt::WA_Resized)) document()->setTextWidth(old);
}

void RevTalkMarkdown::_forgetSizes() {
    _heights.clear();
    _idealWidth = -1;
}

void RevTalkMarkdown::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _forgetSizes();
    QTextBrowser::changeEvent(event);
}

QSize RevTalkMarkdown::sizeHint() const {
    // As wide as the text wants within a bubble's 400.
    if (_idealWidth < 0) {
        QTextDocument* doc = document();
        const qreal old = doc->textWidth();
        const int h = _layoutAt(400);
        _idealWidth = std::min(400, int(std::ceil(doc->idealWidth())) + 2);
        if (!_heights.contains(400)) _keepHeight(400, h);
        _restoreWidth(old);
    }
    return {_idealWidth, heightForWidth(_idealWidth)};
}

QSize RevTalkMarkdown::minimumSizeHint() const {
    // Until its first size the width is a window's default, which no layout gives it: the height
    // at the width it asks for is measured already, another width would lay the text out once more.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : sizeHint().width();
    return {60, heightForWidth(std::max(60, width))};
}

void RevTalkMarkdown::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int h = heightForWidth(viewport()->width());
    if (h != height()) setFixedHeight(h);
}

RevTalkMarkdown* revTalkMarkdown(const QString& text, double fontSize) {
    return new RevTalkMarkdown(text, fontSize);
}

QToolButton* revCopyButton(QWidget* context, const QString& text) {
    auto* copy = new QToolButton(context);
    copy->setObjectName(QStringLiteral("talkCopy"));
    copy->setText(QStringLiteral("\u29C9"));
    copy->setAutoRaise(true);
    copy->setToolTip(koOrE("답 복사", "Copy answer"));
    const QPointer<QWidget> from(context);
    QObject::connect(copy, &QToolButton::clicked, copy, [from, text] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
        if (from && from->isVisible()) SnackBarHost::showMessage(from, koOrE("답을 복사했습니다", "Answer copied"));
    });
    return copy;
}

} // namespace zelvora
