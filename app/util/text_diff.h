#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <utility>
#include <optional>

namespace zelvora {

enum class DiffOp { same, del, ins };

// One segment of a comparison: text present in both texts, only in the old one, or only in the new.
struct DiffSeg {
    DiffOp op = DiffOp::same;
    QString text;
    bool operator==(const DiffSeg&) const = default;
};

// Word comparison of two texts over runs of white space and runs of everything else. No empty
// segment and no two neighbours with the same operation; same+del give the old text back,
// same+ins the new one. Middles whose table would exceed four million entries are reported as one
// deletion and one insertion.
QList<DiffSeg> wordDiff(const QString& oldText, const QString& newText);

// Neighbouring changes separated only by unchanged white space become one deletion and one
// insertion.
QList<DiffSeg> groupDiff(const QList<DiffSeg>& segments);

// The changed phrases of two texts in order, as (old, new) pairs trimmed: grouped changes, with
// unchanged white space between changes kept inside the phrase. Never both sides empty.
QList<std::pair<QString, QString>> changedPhrases(const QString& oldText, const QString& newText);

// The text without the inline formatting marks, non-breaking hyphens as "-".
QString stripStyleTags(const QString& text);

// The runs of white space and of other characters, in order; joined they give the text.
QStringList diffTokens(const QString& text);

// One segment ready to draw; unset members inherit the surrounding style.
struct DiffSpan {
    DiffOp op = DiffOp::same;
    QString text;
    std::optional<QColor> color;
    std::optional<QColor> background;
    bool lineThrough = false;
    double lineThickness = 0;
    int weight = 0; // 0: the surrounding weight
    bool operator==(const DiffSpan&) const = default;
};

struct DiffSpanOptions {
    bool dark = false;
    bool grouped = false;
};

// The changes from the old to the new text (style tags removed first), one span per segment:
// deletions struck through in red, insertions semi-bold green on pale green.
QList<DiffSpan> diffSpans(const QString& oldText, const QString& newText, const DiffSpanOptions& options = {});

} // namespace zelvora
