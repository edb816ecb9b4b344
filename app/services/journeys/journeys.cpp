/*
 * Reads the bundled journey files on a pool thread, keeps the list for the run and resolves
 * references from other screens to a journey and stop index. openJourneyRef runs the whole path:
 * cached list, then item id, then label, then desk tab or page. The cached list and the page
 * opener are plain statics without a lock, so they rely on being used from one thread; the worker
 * touches neither.
 */
#include "services/journeys/journeys.h"

#include "platform/asset_bundle.h"
#include "services/journeys/journey_source.h"
#include "services/shell/desk_tab_opener.h"
#include "util/js_text.h"
#include "util/json_text.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Journey assets are a few hundred kilobytes; anything far larger is not one.
constexpr qint64 kMaxJourneyAsset = 16 * 1024 * 1024;

// The text form the journey screen reads ids and titles in; a missing value reads as "null".
QString journeyText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return QStringLiteral("null");
    return JsonText::of(*it);
}

// Unlike journeyText, a missing title stays empty, so the word "null" never stands in for a title
// that is not there.
QString storedTitle(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? QString() : JsonText::of(*it);
}

QList<Journey> loadAllNow() {
    QList<Journey> out;
    for (const QString& id : journeyIds()) {
        const QString path = QStringLiteral("assets/data/journeys/") + id + QStringLiteral(".json");
        QFile file(QDir(AssetBundle::rootFolder()).filePath(path));
        // A file that is absent or too large is skipped, and the other journeys still load.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJourneyAsset) continue;
        // The read has its own bound, so a file that grows after the size check still cannot fill
        // memory.
        if (std::optional<Journey> j = journeyFromAsset(file.read(kMaxJourneyAsset + 1))) out << std::move(*j);
    }
    return out;
}

QFuture<QList<Journey>> startLoadAll() { return QtConcurrent::run(loadAllNow); }

// A null pointer means nothing is loaded yet. An empty list is a non-null pointer and therefore
// counts as loaded.
JourneyList& cached() {
    static JourneyList list;
    return list;
}

// Titles that older source labels carry.
const QHash<QString, QString>& olderTitles() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("메로넬의 서방 여행"), QStringLiteral("meronel_west")},
        {QStringLiteral("메로넬의 미국 여행"), QStringLiteral("meronel_west")},
        {QStringLiteral("메로넬의 유럽·이집트 여행"), QStringLiteral("meronel_europe")},
        {QStringLiteral("솔바르의 저작 — 계시된 곳과 때"), QStringLiteral("solvard_writings")},
        {QStringLiteral("수호자 단노르의 일대기"), QStringLiteral("dannor")},
        {QStringLiteral("10년 세계 성전 목표 (1953–1963)"), QStringLiteral("ten_year_crusade")},
    };
    return table;
}

// Like JavaScript's /^…(.+)$/ without flags: "." stops at line terminators, "$" is the end.
QRegularExpression wholeWithTail(const QString& head) {
    return QRegularExpression(QStringLiteral("\\A") + head + QStringLiteral("(") + jsAnyButLineTerminator() +
                              QStringLiteral("+)\\z"));
}

// With stops "a" and "b" in journey "dannor", "jrn_dannor_b" leaves "dannor_b"; the prefix
// "dannor_" comes off and "b" gives index 1.
std::optional<JourneyTarget> byItemId(const QList<Journey>& journeys, const QString& refId) {
    static const QRegularExpression itemRe = wholeWithTail(QStringLiteral("(?:jrn|jc)_"));
    const QRegularExpressionMatch m = itemRe.match(refId);
    if (!m.hasMatch()) return std::nullopt;
    const QString rest = m.captured(1);
    std::optional<QString> tail;
    for (const Journey& j : journeys) {
        const QString prefix = j.id + u'_';
        if (!rest.startsWith(prefix)) continue;
        tail = rest.mid(prefix.size());
        if (const qsizetype at = j.stopIds.indexOf(*tail); at >= 0) return JourneyTarget{j, int(at)};
    }
    // A tail left over here had a known journey id in front but no such stop in that journey. It
    // is then sought in all journeys, so a stop listed under another one still resolves.
    std::optional<QString> seek = tail;
    if (!seek) {
        // Reached only when no loaded journey's id fits, for instance when the file of
        // "meronel_west" did not load; its stops may still be found in another journey.
        static const QRegularExpression westRe = wholeWithTail(QStringLiteral("meronel_west_"));
        if (const QRegularExpressionMatch w = westRe.match(rest); w.hasMatch()) seek = w.captured(1);
    }
    if (!seek) return std::nullopt;
    // If several journeys share a stop id, the first in load order wins.
    for (const Journey& j : journeys)
        if (const qsizetype at = j.stopIds.indexOf(*seek); at >= 0) return JourneyTarget{j, int(at)};
    return std::nullopt;
}

std::optional<JourneyTarget> byLabel(const QList<Journey>& journeys, const QString& text) {
    const QRegularExpressionMatch m = kJourneySrcRe().match(jsTrimmed(text));
    if (!m.hasMatch()) return std::nullopt;
    const QString title = jsTrimmed(m.captured(1));
    const QString number = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    bool ok = false;
    qint64 n = number.toLongLong(&ok);
    // Digits too long for 64 bits fail to convert and point at the first stop.
    if (!ok) n = 1;
    // A title that is not in the table maps to itself, so a label that carries a journey id as its
    // title matches as well.
    const QString mapped = olderTitles().value(title, title);
    for (const Journey& j : journeys) {
        if (j.id != mapped && j.titleKo != title && j.titleEn != title) continue;
        // Label numbers start at 1 and are clamped: with five stops "#2" gives 1, "#0" gives 0 and
        // "#99" gives 4. The qMax keeps the upper bound from being -1 for a journey without stops,
        // which yields index 0.
        const qint64 last = qMax<qint64>(0, j.stopIds.size() - 1);
        return JourneyTarget{j, int(qBound<qint64>(0, n - 1, last))};
    }
    return std::nullopt;
}

} // namespace

const QStringList& journeyIds() {
    static const QStringList ids = {
        QStringLiteral("okeb_life"),       QStringLiteral("solvard_exile"),  QStringLiteral("solvard_writings"),
        QStringLiteral("meronel_west"),    QStringLiteral("meronel_london"), QStringLiteral("meronel_paris"),
        QStringLiteral("meronel_europe"),  QStringLiteral("dannor"),         QStringLiteral("ten_year_crusade"),
    };
    return ids;
}

std::optional<Journey> journeyFromAsset(const QByteArray& text) {
    const Json doc = JsonText::parse(QString::fromUtf8(text));
    if (!doc.is_object()) return std::nullopt;
    Journey j;
    j.id = journeyText(doc, "id");
    j.titleKo = storedTitle(doc, "title_ko");
    j.titleEn = storedTitle(doc, "title_en");
    // A missing or null "stops" is accepted and gives a journey without stops.
    if (const auto stops = doc.find("stops"); stops != doc.end() && !stops->is_null()) {
        if (!stops->is_array()) return std::nullopt;
        for (const Json& stop : *stops) {
            if (!stop.is_object()) return std::nullopt;
            // A stop without an id is kept as "null" rather than dropped, since dropping it would
            // shift the index of every later stop.
            j.stopIds << journeyText(stop, "id");
        }
    }
    return j;
}

QCoro::Task<JourneyList> journeyLoadAll() {
    QFuture<QList<Journey>> work = startLoadAll();
    // Awaiting the future suspends this coroutine instead of blocking the calling thread while the
    // files are read.
    QList<Journey> list = co_await work;
    co_return std::make_shared<const QList<Journey>>(std::move(list));
}

QCoro::Task<JourneyList> journeysCached() {
    if (JourneyList have = cached()) co_return have;
    JourneyList loaded = co_await journeyLoadAll();
    // Stored only once the load is done, so calls that overlap the first load each run their own.
    cached() = loaded;
    co_return loaded;
}

// Lists already handed out stay alive through their shared pointers; only the next journeysCached
// call loads again.
void _forgetJourneysCache() { cached().reset(); }

std::optional<JourneyTarget> journeyRefTarget(const QList<Journey>& journeys, const QString& refId,
                                              const QString& text) {
    // The item id is the more exact reference, so the label counts only when the id finds nothing.
    if (std::optional<JourneyTarget> hit = byItemId(journeys, refId)) return hit;
    return byLabel(journeys, text);
}

namespace {
// Empty until the journey screen installs one, hence the check before the call.
JourneyPageOpener& journeyPageOpener() {
    static JourneyPageOpener opener;
    return opener;
}
} // namespace

void setJourneyPageOpener(JourneyPageOpener opener) { journeyPageOpener() = std::move(opener); }

// The strings are taken by value because they are used after the co_await, when the caller's own
// may be gone.
QCoro::Task<bool> openJourneyRef(QWidget* context, QString refId, QString text) {
    // The caller may close while the journeys load: a closed caller gets no page pushed over it.
    QPointer<QWidget> caller(context);
    const JourneyList journeys = co_await journeysCached();
    const std::optional<JourneyTarget> target = journeyRefTarget(*journeys, refId, text);
    if (!target) co_return false;
    // A desk tab does not need the caller and opens even if it has closed; only the page does.
    if (DeskTabOpener::offers(DeskReach::journeyTab))
        DeskTabOpener::openJourneyTab(DeskJourney{target->journey.id, target->journey.titleKo, target->journey.titleEn},
                                      target->stopIndex);
    else if (caller && journeyPageOpener())
        journeyPageOpener()(caller.data(), target->journey.id, target->stopIndex);
    co_return true;
}

} // namespace zelvora
