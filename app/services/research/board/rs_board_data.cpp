#include "services/research/board/rs_board_data.h"

#include "services/research/board/research_cards.h"
#include "services/research/board/research_columns.h"
#include "services/settings/l10n_service.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zelvora {
namespace {

// Years no card holds, kept inside a range where year × 10000 cannot overflow.
constexpr qint64 kBdYearBound = qint64(100000000000000);

struct BdBook {
    const char* code;
    const char16_t* ko;
    const char16_t* en;
};

const BdBook kBdBooks[] = {
    {"rvs", u"솔바르의 계시", kRsBookRvsEn},
    {"kog", u"솔바르, 영광의 왕", kRsBookKogEn},
    {"gpb", kRsBookGpbEn, kRsBookGpbEn},
};

bool bdKorean() {
    return l10n().uiLanguage() == u"ko";
}

qint64 bdKeyOf(const RsYmd& d) {
    if (d.y == kRsNoYear) return kRsNoYear;
    const qint64 y = std::clamp(d.y, -kBdYearBound, kBdYearBound);
    return y * 10000 + std::clamp<qint64>(d.m, 0, 99) * 100 + std::clamp<qint64>(d.d, 0, 99);
}

// No year sorts after every year; a missing month or day (-1) before 1.
bool bdBefore(const RsYmd& a, const RsYmd& b) {
    const bool na = a.y == kRsNoYear;
    const bool nb = b.y == kRsNoYear;
    if (na != nb) return nb;
    if (a.y != b.y) return a.y < b.y;
    if (a.m != b.m) return a.m < b.m;
    return a.d < b.d;
}

template <typename List>
List bdSorted(const List& cards, QList<qint64>* keys) {
    QList<std::pair<RsYmd, qsizetype>> order;
    order.reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i)
        order.push_back({rsYmd(cards[i]->year, cards[i]->mon, cards[i]->day), i});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return bdBefore(a.first, b.first); });
    List out;
    out.reserve(cards.size());
    if (keys) {
        keys->clear();
        keys->reserve(cards.size());
    }
    for (const auto& [ymd, i] : order) {
        out.push_back(cards[i]);
        if (keys) keys->push_back(bdKeyOf(ymd));
    }
    return out;
}

} // namespace

qint64 rsYearKey(const QString& year, const QString& mon, const QString& day) {
    return bdKeyOf(rsYmd(year, mon, day));
}

qint64 rsYearKey(const ResearchEvent& event) {
    return rsYearKey(event.year, event.mon, event.day);
}

qint64 rsYearKey(const ResearchStory& story) {
    return rsYearKey(story.year, story.mon, story.day);
}

qint64 _yOfLabel(const QString& label) {
    static const QRegularExpression re(QStringLiteral("^(-?\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(label);
    if (!m.hasMatch()) return kRsNoYear;
    bool ok = false;
    const qint64 y = m.captured(1).toLongLong(&ok);
    if (!ok) return kRsNoYear;
    const qint64 mon = m.captured(2).isEmpty() ? 0 : std::min<qint64>(m.captured(2).toLongLong(), 99);
    const qint64 day = m.captured(3).isEmpty() ? 0 : std::min<qint64>(m.captured(3).toLongLong(), 99);
    return std::clamp(y, -kBdYearBound, kBdYearBound) * 10000 + mon * 100 + day;
}

RsEventList _byYearE(const RsEventList& events) {
    return bdSorted(events, nullptr);
}

RsStoryList _byYearS(const RsStoryList& stories) {
    return bdSorted(stories, nullptr);
}

RsEventList _byYearE(const RsEventList& events, QList<qint64>& keys) {
    return bdSorted(events, &keys);
}

RsStoryList _byYearS(const RsStoryList& stories, QList<qint64>& keys) {
    return bdSorted(stories, &keys);
}

double rsBoardGap(qint64 previousYear, qint64 year) {
    if (previousYear == kRsNoYear || year == kRsNoYear || previousYear >= year) return 0;
    const double years = double(year) - double(previousYear);
    return std::clamp(12.0 * std::log2(years + 1), 0.0, 140.0);
}

QString rsBoardGapText(qint64 previousYear, qint64 year) {
    if (rsBoardGap(previousYear, year) < 30) return {};
    const qint64 n = year - previousYear;
    if (bdKorean()) return QStringLiteral("… ") + QString::number(n) + QStringLiteral("년");
    return l10n().tF(QStringLiteral("… {0} yrs"), {QString::number(n)});
}

QString rsVidKey(const QString& base, const QString& videoId) {
    return base + QStringLiteral("#vid:") + videoId;
}

QString rsVidBase(const QString& key) {
    const qsizetype at = key.indexOf(QStringLiteral("#vid:"));
    return at < 0 ? key : key.left(at);
}

std::optional<QString> rsVidOf(const QString& key) {
    const qsizetype at = key.indexOf(QStringLiteral("#vid:"));
    if (at < 0) return std::nullopt;
    return key.mid(at + 5);
}

QSet<QString> rsBooksOf(const ResearchEvent& event) {
    QSet<QString> out;
    if (event.track == u"솔바르의 계시") out.insert(QStringLiteral("rvs"));
    if (event.track == QString::fromUtf16(kRsBookGpbEn)) out.insert(QStringLiteral("gpb"));
    if (event.id.startsWith(QStringLiteral("cfl_kog"))) out.insert(QStringLiteral("kog"));
    const QString src = event.sources.join(u' ').toLower();
    if (src.contains(QStringLiteral("king of glory")) || src.contains(QStringLiteral("영광의 왕")))
        out.insert(QStringLiteral("kog"));
    if (src.contains(QString::fromUtf16(kRsBookGpbEn).toLower()) || src.contains(QStringLiteral("타비르 세기")))
        out.insert(QStringLiteral("gpb"));
    if (src.contains(QString::fromUtf16(kRsBookRvsOpening)) || src.contains(QStringLiteral("솔바르의 계시")))
        out.insert(QStringLiteral("rvs"));
    return out;
}

QStringList rsBookCodesOf(const QString& column) {
    if (column != QString::fromUtf16(kRsBookCol)) return {};
    QStringList out;
    for (const BdBook& b : kBdBooks) out << QString::fromLatin1(b.code);
    return out;
}

QString rsBookName(const QString& column, const QString& code) {
    const bool ko = bdKorean();
    const QStringList offered = rsBookCodesOf(column);
    for (const BdBook& b : kBdBooks) {
        if (code != QLatin1String(b.code)) continue;
        if (!ko) return QString::fromUtf16(b.en);
        return offered.contains(code) ? QString::fromUtf16(b.ko) : code;
    }
    return code;
}

QHash<QString, QString>& rsColBook() {
    static QHash<QString, QString> books;
    return books;
}

namespace {

// Keeps the events of `key` among `candidates` (in list order) by its video and book.
RsEventList bdKeep(const QString& key, const RsEventList& events, const QList<qsizetype>& candidates) {
    const QString base = rsVidBase(key);
    const std::optional<QString> vid = rsVidOf(key);
    const auto book = rsColBook().constFind(base);
    const bool byBook = book != rsColBook().constEnd();
    RsEventList out;
    out.reserve(candidates.size());
    for (const qsizetype i : candidates) {
        const auto& e = events[i];
        if (vid && rsExtraText(e->extra, "videoId") != *vid) continue;
        if (byBook && !rsBooksOf(*e).contains(*book)) continue;
        out.push_back(e);
    }
    return out;
}

} // namespace

RsEventList rsBdEvsOf(const QString& key, const RsEventList& events) {
    const QStringList members = rsMembers(rsVidBase(key));
    const QSet<QString> tracks(members.begin(), members.end());
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < events.size(); ++i)
        if (tracks.contains(events[i]->track)) candidates << i;
    return bdKeep(key, events, candidates);
}

RsTrackIndex rsTrackIndex(const RsEventList& events) {
    RsTrackIndex index;
    // Cards of one track mostly come together: a run goes to its list without a look-up.
    const QString* runTrack = nullptr;
    QList<qsizetype>* run = nullptr;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString& track = events[i]->track;
        if (!run || track != *runTrack) {
            run = &index[track];
            runTrack = &track;
        }
        run->push_back(i);
    }
    return index;
}

RsEventList rsBdEvsOf(const QString& key, const RsEventList& events, const RsTrackIndex& index) {
    QList<qsizetype> candidates;
    QSet<QString> seen;
    for (const QString& t : rsMembers(rsVidBase(key)))
        if (!seen.contains(t)) {
            seen.insert(t);
            candidates << index.value(t);
        }
    std::sort(candidates.begin(), candidates.end());
    return bdKeep(key, events, candidates);
}

RsEventList rsTrackEvents(const QString& track, const RsEventList& events, const RsTrackIndex& index) {
    RsEventList out;
    for (const qsizetype i : index.value(track)) out << events[i];
    return out;
}

namespace {

// Read for every card of every column at a board's build: compared in place, no text made.
bool bdIsVideo(const nlohmann::ordered_json& extra) {
    if (!extra.is_object()) return false;
    const auto it = extra.find("cardKind");
    return it != extra.end() && it->is_string() && it->get_ref<const std::string&>() == "video";
}

template <class Each> QList<RsBdVideo> bdVideos(const QString& base, Each&& each) {
    QList<RsBdVideo> out;
    QHash<QString, qsizetype> at;
    each([&](const ResearchEvent& e) {
        if (e.track != base || !bdIsVideo(e.extra)) return;
        const QString id = rsExtraText(e.extra, "videoId");
        const auto found = at.constFind(id);
        if (found != at.constEnd()) {
            out[*found].title = e.titleShown();
            return;
        }
        at.insert(id, out.size());
        out.push_back({id, e.titleShown()});
    });
    std::stable_sort(out.begin(), out.end(),
                     [](const RsBdVideo& a, const RsBdVideo& b) { return rsNum(a.id, 0) < rsNum(b.id, 0); });
    return out;
}

} // namespace

QList<RsBdVideo> rsBdVideosOf(const QString& base, const RsEventList& events) {
    return bdVideos(base, [&](const auto& visit) {
        for (const auto& e : events) visit(*e);
    });
}

QList<RsBdVideo> rsBdVideosOf(const QString& base, const RsEventList& events, const RsTrackIndex& index) {
    return bdVideos(base, [&](const auto& visit) {
        const auto it = index.constFind(base);
        if (it == index.constEnd()) return;
        for (const qsizetype i : *it) visit(*events[i]);
    });
}

QString _vidTitle(const RsEventList& events, const QString& videoId) {
    for (const auto& e : events)
        if (rsExtraText(e->extra, "cardKind") == u"video" && rsExtraText(e->extra, "videoId") == videoId)
            return e->titleShown();
    return {};
}

QList<int> rsBdYearsOf(const RsEventList& events) {
    static const QRegularExpression re(QStringLiteral("-?\\d+"));
    QList<int> out;
    for (const auto& e : events) {
        const QRegularExpressionMatch m = re.match(e->year);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const int y = m.captured(0).toInt(&ok);
        if (ok) out << y;
    }
    return out;
}

QStringList rsBoardColumns(const QStringList& visible, const QHash<QString, QStringList>& vids,
                           const QSet<QString>& offG, bool fromDb, bool allOffDone) {
    if (fromDb && !allOffDone) return {};
    QStringList out;
    for (const QString& key : visible) {
        const QStringList members = rsMembers(key);
        if (!members.isEmpty() && offG.contains(members.first())) continue;
        const QStringList picked = vids.value(key);
        if (picked.isEmpty()) {
            out << key;
            continue;
        }
        for (const QString& id : picked) out << rsVidKey(key, id);
    }
    return out;
}

} // namespace zelvora
