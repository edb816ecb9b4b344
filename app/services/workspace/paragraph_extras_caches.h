#pragma once

#include "services/workspace/extras_cache.h"

#include <QString>
#include <QStringList>
#include <array>

namespace zelvora {

// The in-memory form of the para_extras rows of the known kinds: one cache per kind.
class ParagraphExtrasCaches {
  public:
    // The text kinds, in the order their caches are kept.
    enum TextKind {
        Finer,
        AiRefine,
        TermMap,
        TermMapPrev,
        UserNote,
        Note2,
        Multilingual,
        HumanEdit,
        Bookmark,
        Highlight,
        BookCode,
        MarkSource,
        Custom,
        TextKindCount
    };

    static QString kindName(TextKind kind);
    // -1 for a kind this store does not keep.
    static int textKindOf(QStringView kind);
    static bool isCellsKind(QStringView kind) { return kind == QLatin1StringView("cells"); }

    // Loads one stored row: the key is split at its first colon; other kinds and keys without
    // a kind are ignored, and a "cells" value that is not a JSON array is skipped.
    void loadRow(const QString& key, const QString& value);
    void clear();

    ExtrasCache<QString>& text(TextKind kind) { return _text[size_t(kind)]; }
    const ExtrasCache<QString>& text(TextKind kind) const { return _text[size_t(kind)]; }
    ExtrasCache<QStringList>& cells() { return _cells; }
    const ExtrasCache<QStringList>& cells() const { return _cells; }

    static std::optional<QStringList> decodeCells(const QString& value);

  private:
    std::array<ExtrasCache<QString>, TextKindCount> _text;
    ExtrasCache<QStringList> _cells;
};

} // namespace zelvora
