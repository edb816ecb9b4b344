#include "ui/theme/cached_text_style.h"

#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyleFactory>
#include <QTextLayout>
#include <cmath>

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
    if (!plainDisabled || !leftToRight || painter->transform().type() > QTransform::TxTranslate ||
        !drawnAsOneLine(text, flags, font)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    QHash<QString, KeptLine>& lines = keptLines();
    const QString key = font.key() + QChar(0) + text;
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

int CachedTextStyle::keptLinesForTests() { return int(keptLines().size()); }

} // namespace zelvora
