/*
 * Sorts stored rows into one in-memory cache per kind: loadRow cuts a key such as "userNote:12" at
 * its colon, finds the kind's slot by name and files the value under the rest of the key. Cells
 * rows are decoded from JSON on the way in, text rows are kept as they are.
 */
#include "services/workspace/paragraph_extras_caches.h"

#include "util/json_text.h"

namespace zelvora {

namespace {
// The position of a name is its TextKind value, so a kind added to the enum needs its name at the
// same place here, or rows land in another kind's cache.
constexpr std::array<QLatin1StringView, ParagraphExtrasCaches::TextKindCount> kKindNames{
    QLatin1StringView("finer"),        QLatin1StringView("aiRefine"),  QLatin1StringView("termMap"),
    QLatin1StringView("termMapPrev"),  QLatin1StringView("userNote"),  QLatin1StringView("note2"),
    QLatin1StringView("multilingual"), QLatin1StringView("humanEdit"), QLatin1StringView("bookmark"),
    QLatin1StringView("highlight"),    QLatin1StringView("bookcode"),  QLatin1StringView("marksrc"),
    QLatin1StringView("custom")};
} // namespace

QString ParagraphExtrasCaches::kindName(TextKind kind) {
    return QString(kKindNames[size_t(kind)]);
}

int ParagraphExtrasCaches::textKindOf(QStringView kind) {
    for (size_t i = 0; i < kKindNames.size(); ++i)
        if (kind.size() == kKindNames[i].size() && kind == kKindNames[i]) return int(i);
    return -1;
}

std::optional<QStringList> ParagraphExtrasCaches::decodeCells(const QString& value) {
    const auto j = JsonText::parse(value);
    if (!j.is_array()) return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(j.size()));
    for (const auto& e : j)
        list << JsonText::of(e);
    return list;
}

void ParagraphExtrasCaches::loadRow(const QString& key, const QString& value) {
    // The rest of the key may hold colons itself: "custom:12::x" gives the kind "custom" and the
    // cache key "12::x".
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0) return;
    const QStringView kind = QStringView(key).left(colon);
    const int k = textKindOf(kind);
    if (k >= 0) {
        _text[size_t(k)].set(key.mid(colon + 1), value);
        return;
    }
    if (isCellsKind(kind)) {
        if (auto list = decodeCells(value)) _cells.set(key.mid(colon + 1), std::move(*list));
    }
}

void ParagraphExtrasCaches::clear() {
    for (auto& c : _text)
        c.clear();
    _cells.clear();
}

} // namespace zelvora
