/*
 * Folds the board's tracks into display columns and describes the card kinds. One group table
 * drives the columns: the track-to-group map, the member lists and the labels are read from it, so
 * a group added there reaches those lookups together. The visible columns are rebuilt on each call
 * from the visible tracks and the saved order, while the tables behind them are function-local
 * statics, filled on first use and kept afterwards. Names, icons and colours of kinds come from a
 * second table through one row lookup.
 */
#include "services/research/board/research_columns.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_tracks.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"

#include <QList>
#include <QSet>
#include <algorithm>

namespace zelvora {
namespace {

// `name` serves both as the column's key and as its Korean label; `en` is the text handed to the
// translator for the other languages.
struct RsColGroup {
    QString name;
    QStringList members;
    QString en;
};

const QList<RsColGroup>& colGroups() {
    static const QList<RsColGroup> groups = {
        {QStringLiteral("오케브의 생애"), {QStringLiteral("오케브 생애"), QStringLiteral("오케브의 일대기")},
         QStringLiteral("Life of the Okeb")},
        {QStringLiteral("솔바르의 생애"),
         {QStringLiteral("솔바르 생애"), QStringLiteral("솔바르의 유배"), QStringLiteral("솔바르의 계시"),
          QString::fromUtf16(kRsGpbTrack)},
         QStringLiteral("Life of Solvard")},
        {QStringLiteral("메로넬의 생애"), {QStringLiteral("메로넬 생애")}, QStringLiteral("Life of Meronel")},
        {QString::fromUtf16(kRsWritCol), {QStringLiteral("솔바르의 저작"), QStringLiteral("솔바르의 저작 — 계시된 곳과 때")},
         QStringLiteral("Solvard's Revealed Writings")},
        {QStringLiteral("세계 타비르 역사"), {QStringLiteral("세계 타비르 역사"), QStringLiteral("The Tavir World")},
         QStringLiteral("World Tavir history")},
    };
    return groups;
}

// Null means the column is a plain track without a group. A found pointer stays valid, as it
// points into the static table.
const RsColGroup* groupNamed(const QString& column) {
    for (const RsColGroup& g : colGroups())
        if (g.name == column) return &g;
    return nullptr;
}

struct RsKindRow {
    const char* kind;
    const char16_t* ko;
    const char* en;
    const char* icon;
    QRgb color;
};

// The row order is the order of kRsKinds(), and the first row also lends its colour to unknown
// kinds.
constexpr RsKindRow kKindRows[] = {
    {"event", u"사건", "Events", "event_note", 0xFF5B6CC9},
    {"story", u"글", "Writings", "menu_book", 0xFF2E8B7A},
    {"insight", u"통찰", "Insights", "lightbulb_outline", 0xFFC98A12},
    {"person", u"인물", "People", "person", 0xFFC2547A},
    {"photo", u"사진", "Photos", "photo", 0xFF4E9A52},
};

const RsKindRow* kindRow(const QString& kind) {
    for (const RsKindRow& r : kKindRows)
        if (kind == QLatin1String(r.kind)) return &r;
    return nullptr;
}

bool colsKoreanUi() {
    return l10n().uiLanguage() == u"ko";
}

} // namespace

const QHash<QString, QString>& _rsTrackToGroup() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // The first group that lists a track keeps it: the contains check stops a later group from
        // replacing the entry, which QHash::insert alone would do.
        for (const RsColGroup& g : colGroups())
            for (const QString& t : g.members)
                if (!m.contains(t)) m.insert(t, g.name);
        return m;
    }();
    return map;
}

QString _rsColOf(const QString& track) {
    return _rsTrackToGroup().value(track, track);
}

// A group's own name is among the results only where the table lists it as a member, as "세계 타비르
// 역사" does.
QStringList rsMembers(const QString& column) {
    const RsColGroup* g = groupNamed(column);
    return g ? g->members : QStringList{column};
}

QString rsColLabel(const QString& column) {
    if (const RsColGroup* g = groupNamed(column)) return colsKoreanUi() ? g->name : l10n().tE(g->en);
    return tavirTrackLabel(column);
}

const QStringList& kRsVelmarCols() {
    static const QStringList cols = [] {
        QStringList out;
        for (const char16_t* media : {u"서구 파시즘", u"자유 파시즘", u"벨마르 라디오", u"벨마르 강의"})
            out.append(QString::fromUtf16(media));
        return out;
    }();
    return cols;
}

bool rsIsOther(const QString& column) {
    // Built once, on the first call. The range starts twelve entries before the end, so
    // kRsTracks() must hold at least twelve.
    static const QSet<QString> others = [] {
        const QStringList& builtin = kRsTracks();
        // The twelve general-history columns close the built-in list.
        QSet<QString> s(builtin.cend() - 12, builtin.cend());
        for (const QString& media : kRsVelmarCols()) s.insert(media);
        return s;
    }();
    return others.contains(column);
}

QStringList kRsVisibleCols() {
    QStringList cols;
    for (const QString& t : kRsVisibleTracks()) {
        const QString c = _rsColOf(t);
        if (!cols.contains(c)) cols.append(c);
    }
    const qsizetype writ = cols.indexOf(QString::fromUtf16(kRsWritCol));
    // indexOf gives -1 for an absent column and 0 for one already in front; neither needs a move.
    if (writ > 0) cols.move(writ, 0);
    const QStringList& order = rsColOrder();
    if (order.isEmpty()) return cols;
    // Columns the saved order names take their place in it; the others get 10000 plus their
    // present index and so follow in their present order. With columns W, A, B, C and the saved
    // order B, W the ranks are W 1, A 10001, B 0, C 10003, which gives B, W, A, C.
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!rank.contains(order[i])) rank.insert(order[i], i);
    QList<std::pair<qsizetype, QString>> keyed;
    keyed.reserve(cols.size());
    for (qsizetype i = 0; i < cols.size(); ++i) keyed.append({rank.value(cols[i], 10000 + i), cols[i]});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.append(k.second);
    return out;
}

const QStringList& kRsKinds() {
    static const QStringList kinds = [] {
        QStringList k;
        for (const RsKindRow& r : kKindRows) k.append(QString::fromLatin1(r.kind));
        return k;
    }();
    return kinds;
}

QString rsKindOf(const ResearchEvent& card) {
    const QString kind = rsExtraText(card.extra, "kind");
    return kind.isEmpty() ? QStringLiteral("event") : kind;
}

// A kind without a row is shown by its own text, so cards with unfamiliar kinds still get a label.
QString rsKindName(const QString& kind) {
    const RsKindRow* r = kindRow(kind);
    if (colsKoreanUi()) return r ? QString::fromUtf16(r->ko) : kind;
    return l10n().tE(r ? QString::fromLatin1(r->en) : kind);
}

QString rsKindIcon(const QString& kind) {
    const RsKindRow* r = kindRow(kind);
    return QString::fromLatin1(r ? r->icon : "circle");
}

QRgb rsKindColor(const QString& kind) {
    const RsKindRow* r = kindRow(kind);
    return r ? r->color : kKindRows[0].color;
}

} // namespace zelvora
