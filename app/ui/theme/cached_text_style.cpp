#include "ui/theme/cached_text_style.h"

#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyleFactory>
#include <QTextLayout>
#include <array>
#include <cmath>
#include <memory>

namespace zelvora {

namespace {

struct KeptLine {
    QStaticText text;
    qreal width = 0;  // what QPainter::drawText aligns by
    qreal height = 0;
    qreal lift = 0;   // QStaticText sets its baseline below the line's leading; drawText does not
};

// A line of a few words is cheap to keep; a screen shows a few hundred of them at most.
constexpr int kKeptLinesCap = 4096;

QHash<QString, KeptLine>& keptLines() {
    // Painting into an image may happen on a worker: each thread keeps its own lines.
    thread_local QHash<QString, KeptLine> lines;
    return lines;
}

bool drawnAsOneLine(const QString& text, int flags, const QFont& font) {
    // Labels expand tabs and buttons show mnemonics by default: those flags only matter for the
    // characters checked below.
    if (flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextJustificationForced | Qt::AlignJustify)) return false;
    if (font.underline() || font.overline() || font.strikeOut()) return false;
    if (text.front().isSpace() || text.back().isSpace()) return false;
    for (const QChar c : text) {
        // Line breaks, tabs, mnemonic markers and the separator of a string's length variants
        // all change what drawText formats.
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == u'&' || u == 0x9c || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}

// Lays the line out once as drawText does, and keeps it ready to draw.
KeptLine layOut(const QString& text, const QFont& font) {
    KeptLine kept;
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    kept.width = line.horizontalAdvance();
    // Unrounded, as drawText centres by: QTextLine::height() is rounded up.
    kept.height = line.ascent() + line.descent();
    kept.lift = std::max<qreal>(0, line.leading());
    kept.text.setText(text);
    kept.text.setTextFormat(Qt::PlainText);
    kept.text.setTextOption(option);
    kept.text.prepare(QTransform(), font);
    return kept;
}

// A wrapped text laid out once as drawText lays it out in its rectangle's width.
struct KeptLayout {
    std::shared_ptr<QTextLayout> layout;
    qreal width = 0;  // the widest line, what drawText aligns the block by
    qreal height = 0;
};

// Wrapped labels are longer and fewer than lines.
constexpr int kKeptLayoutsCap = 512;

QHash<QString, KeptLayout>& keptLayouts() {
    thread_local QHash<QString, KeptLayout> layouts;
    return layouts;
}

// Word-wrapped text that drawText formats only by breaking it into lines.
bool drawnAsWrappedLines(const QString& text, int flags, const QFont& font) {
    if (!(flags & Qt::TextWordWrap)) return false;
    if (flags & (Qt::TextWrapAnywhere | Qt::TextJustificationForced | Qt::AlignJustify | Qt::TextSingleLine)) return false;
    if (font.underline() || font.overline() || font.strikeOut()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\t' || u == u'&' || u == 0x9c) return false;
    }
    return true;
}

// The lines as drawText makes them for `width`: each on a whole pixel, a leading apart.
KeptLayout layOutWrapped(QString text, const QFont& font, int width) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    KeptLayout kept;
    kept.layout = std::make_shared<QTextLayout>(text, font);
    QTextLayout& layout = *kept.layout;
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(0, width));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        kept.width = std::max(kept.width, line.naturalTextWidth());
    }
    layout.endLayout();
    kept.height = height;
    return kept;
}

// The font's key, which costs thousands of instructions, kept for the last few fonts.
const QString& fontKey(const QFont& font) {
    struct Entry {
        QFont font;
        QString key;
    };
    constexpr size_t kFonts = 8;
    thread_local std::array<Entry, kFonts> entries;
    thread_local size_t used = 0;
    thread_local size_t next = 0;
    for (size_t i = 0; i < used; ++i)
        if (entries[i].font == font && entries[i].font.resolveMask() == font.resolveMask()) return entries[i].key;
    Entry& e = entries[next];
    e.font = font;
    e.key = font.key();
    next = (next + 1) % kFonts;
    used = std::min(used + 1, kFonts);
    return e.key;
}

} // namespace

CachedTextStyle::CachedTextStyle(QStyle* base) : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CachedTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                                   const QString& text, QPalette::ColorRole textRole) const {
    if (text.isEmpty()) return;
    const QFont& font = painter->font();
    const bool plainDisabled =
        enabled || (!proxy()->styleHint(SH_DitherDisabledText) && !proxy()->styleHint(SH_EtchDisabledText));
    // A painter on an image lays text out in the direction of its content: left to right unless the
    // text itself runs right to left.
    const Qt::LayoutDirection direction = painter->layoutDirection();
    const bool leftToRight =
        direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !text.isRightToLeft());
    if (!plainDisabled || !leftToRight || painter->transform().type() > QTransform::TxTranslate) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    if (drawnAsWrappedLines(text, flags, font)) {
        _drawWrapped(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    if (!drawnAsOneLine(text, flags, font)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    QHash<QString, KeptLine>& lines = keptLines();
    const QString key = fontKey(font) + QChar(0) + text;
    auto it = lines.find(key);
    if (it == lines.end()) {
        if (lines.size() >= kKeptLinesCap) lines.clear();
        it = lines.insert(key, layOut(text, font));
    }
    const KeptLine& line = *it;
    // Text that does not fit is clipped by drawText; that case keeps its formatting.
    if (!(flags & Qt::TextDontClip) && (line.width > rect.width() || line.height > rect.height())) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    const int align = QStyle::visualAlignment(Qt::LeftToRight, Qt::Alignment(flags));
    qreal x = rect.x();
    qreal y = rect.y();
    if (align & Qt::AlignRight) x += rect.width() - line.width;
    else if (align & Qt::AlignHCenter) x += (rect.width() - line.width) / 2;
    if (align & Qt::AlignBottom) y += rect.height() - line.height;
    else if (align & Qt::AlignVCenter) y += (rect.height() - line.height) / 2;

    QPen savedPen;
    if (textRole != QPalette::NoRole) {
        savedPen = painter->pen();
        painter->setPen(QPen(palette.brush(textRole), savedPen.widthF()));
    }
    painter->drawStaticText(QPointF(x, y - line.lift), line.text);
    if (textRole != QPalette::NoRole) painter->setPen(savedPen);
}

void CachedTextStyle::_drawWrapped(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                   bool enabled, const QString& text, QPalette::ColorRole textRole) const {
    const QFont& font = painter->font();
    QHash<QString, KeptLayout>& layouts = keptLayouts();
    const QString key = fontKey(font) + QChar(0) + QString::number(rect.width()) + QChar(0) + text;
    auto it = layouts.find(key);
    if (it == layouts.end()) {
        if (layouts.size() >= kKeptLayoutsCap) layouts.clear();
        it = layouts.insert(key, layOutWrapped(text, font, rect.width()));
    }
    const KeptLayout kept = *it;
    // Text that does not fit is cut short and clipped by drawText; that case keeps its formatting.
    if (!(flags & Qt::TextDontClip) && (kept.width > rect.width() || kept.height > rect.height())) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    const int align = QStyle::visualAlignment(Qt::LeftToRight, Qt::Alignment(flags));
    qreal y = rect.y();
    if (align & Qt::AlignBottom) y += rect.height() - kept.height;
    else if (align & Qt::AlignVCenter) y += (rect.height() - kept.height) / 2;

    QPen savedPen;
    if (textRole != QPalette::NoRole) {
        savedPen = painter->pen();
        painter->setPen(QPen(palette.brush(textRole), savedPen.widthF()));
    }
    for (int i = 0; i < kept.layout->lineCount(); ++i) {
        const QTextLine line = kept.layout->lineAt(i);
        qreal x = rect.x();
        if (align & Qt::AlignRight) x += rect.width() - line.horizontalAdvance();
        else if (align & Qt::AlignHCenter) x += (rect.width() - line.horizontalAdvance()) / 2;
        line.draw(painter, QPointF(x, y));
    }
    if (textRole != QPalette::NoRole) painter->setPen(savedPen);
}

int CachedTextStyle::keptLayoutsForTests() { return int(keptLayouts().size()); }

int CachedTextStyle::keptLinesForTests() { return int(keptLines().size()); }

} // namespace zelvora
