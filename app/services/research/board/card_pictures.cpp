/*
 * Finds the file behind a card's picture reference, lists and captions the board's pictures, and
 * makes quarter turns of them. rsRotateImage uses rsResolveImagePath to find its source, leaves
 * the image work to a worker thread, and gives back the reference to show next. Found paths are
 * remembered in a map without a lock, so resolving and forgetting belong in one thread; the worker
 * does neither. When a database picture is replaced, its remembered path is dropped before
 * RsPictureCache announces the change.
 */
#include "services/research/board/card_pictures.h"

#include "services/library/media_file_kinds.h"
#include "services/research/board/research_store.h"
#include "services/research/board/source_links.h"
#include "services/research/board/translit_names.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "util/js_text.h"
#include "util/kill_point.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

constexpr int kStoryBodyMax = 160;

// Keyed by the trimmed reference and filled with found files only, so a picture that arrives later
// is still found. A kept path is not checked on disk again, so it must be forgotten when the file
// behind it changes.
QHash<QString, QString>& resolvedMemo() {
    static QHash<QString, QString> memo;
    return memo;
}

bool isRegularFile(const QString& path) {
    // isFile() follows links; a FIFO, socket or device is not a file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool isAbsoluteRef(const QString& ref) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return ref.startsWith(QLatin1Char('/')) || drive.match(ref).hasMatch();
}

// Without a separator both searches give -1, so the cut starts at 0 and the whole text is kept. A
// text that ends in a separator gives an empty part.
QString lastPart(const QString& ref) {
    const qsizetype cut = std::max(ref.lastIndexOf(QLatin1Char('/')), ref.lastIndexOf(QLatin1Char('\\')));
    return ref.mid(cut + 1);
}

QString joinNonBlank(const QStringList& parts, const QString& sep) {
    QStringList kept;
    for (const QString& p : parts)
        if (!isJsBlank(p)) kept.append(p);
    return kept.join(sep);
}

QStringList shownNames(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        if (!isJsBlank(n) && rsNameShowable(n)) out.append(rsName(n));
    return out;
}

// Up to four lines: title; date, track and names; note; photo credits. Blank parts are dropped
// before joining, so no empty line or stray dot is left.
QString eventCaption(const ResearchEvent& e) {
    const QString date = isJsBlank(e.year) ? QString() : rsLabel(e.year, e.mon, e.day);
    const QString names = joinNonBlank(shownNames(e.people) + shownNames(e.places), QStringLiteral(" · "));
    QStringList credits;
    for (const QString& s : e.sources)
        if (s.startsWith(QStringLiteral("사진:"))) credits.append(rsSourceShown(s));
    const QString second = joinNonBlank({date, tavirTrackLabel(e.track), names}, QStringLiteral(" · "));
    return joinNonBlank({e.titleShown(), second, e.noteShown(), joinNonBlank(credits, QStringLiteral(" · "))},
                        QStringLiteral("\n"));
}

// The period is shown in the Korean interface only. A body of more than 160 UTF-16 units is cut to
// 160 and then gets the ellipsis.
QString storyCaption(const ResearchStory& s) {
    QStringList second;
    if (L10nService::instance().uiLanguage() == QLatin1String("ko")) second.append(s.period);
    second += shownNames(s.people);
    QString body = s.bodyShown().trimmed();
    if (body.size() > kStoryBodyMax) body = body.left(kStoryBodyMax) + QStringLiteral("…");
    return joinNonBlank({s.titleShown(), joinNonBlank(second, QStringLiteral(" · ")), body}, QStringLiteral("\n"));
}

// What the worker hands back: the PNG, and whether it was written to `target`.
struct TurnResult {
    QByteArray png;
    bool ok = false;
};

// Works on arguments that QtConcurrent::run copied for it. The png may already be filled when a
// later step fails, so callers must go by ok.
TurnResult turnOnWorker(const QString& source, int turns, const QString& target) {
    TurnResult out;
    if (!isRegularFile(source)) return out;
    QImageReader reader(source);
    // Turned as it is shown: a camera's orientation mark applied first.
    reader.setAutoTransform(true);
    // Qt's allocation limit stays: a picture that claims gigapixels is refused, not decoded.
    const QImage image = reader.read();
    if (image.isNull()) return out;
    const QImage turned = rsTurned(image, turns);
    QBuffer buffer(&out.png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(turned)) return out;
    buffer.close();
    if (!target.isEmpty()) {
        // QSaveFile writes to a temporary file and gives it the target's name at commit(), so a
        // stop or a failed write before that leaves no half picture under that name.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(out.png) != out.png.size()) return out;
        killPoint("pictures.turn");
        if (!file.commit()) return out;
    }
    out.ok = true;
    return out;
}

QFuture<TurnResult> startTurn(const QString& source, int turns, const QString& target) {
    return QtConcurrent::run(turnOnWorker, source, turns, target);
}

} // namespace

QString rsResolveImagePath(const QString& reference) {
    const QString ref = jsTrimmed(reference);
    if (ref.isEmpty()) return {};
    auto& memo = resolvedMemo();
    if (const auto hit = memo.constFind(ref); hit != memo.constEnd()) return *hit;
    const auto keep = [&](const QString& path) {
        memo.insert(ref, path);
        return path;
    };
    // A database reference is answered by the hub alone, never by its last part. A miss is
    // returned without being kept, so the next call asks again.
    if (ref.startsWith(QLatin1String("rdb:"))) {
        const std::optional<QString> path = ResearchDbHub::instance().mediaPath(ref);
        return path && isRegularFile(*path) ? keep(*path) : ref;
    }
    if (isAbsoluteRef(ref) && isRegularFile(ref)) return keep(ref);
    // A path that does not exist here can still be found by its last part: /old/a.png is looked
    // for as media/research_journeys/a.png, then as research/a.png, under the workspace root.
    const QString part = lastPart(ref);
    const std::optional<DatabaseWorkspace> ws = DatabaseWorkspaceService::instance().activeWorkspace();
    if (!part.isEmpty() && ws && !ws->rootPath().isEmpty()) {
        for (const char* folder : {"/media/research_journeys/", "/research/"}) {
            const QString candidate = ws->rootPath() + QLatin1String(folder) + part;
            if (isRegularFile(candidate)) return keep(candidate);
        }
    }
    if (const std::optional<QString> received = MediaSync::rsReceived(ref); received && isRegularFile(*received))
        return keep(*received);
    return ref;
}

void _rsForgetResolved(const std::optional<QString>& reference) {
    if (reference)
        resolvedMemo().remove(jsTrimmed(*reference));
    else
        resolvedMemo().clear();
}

int rsCmp(const RsYmd& a, const RsYmd& b) {
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    if (a.m != b.m) return a.m < b.m ? -1 : 1;
    if (a.d != b.d) return a.d < b.d ? -1 : 1;
    return 0;
}

QStringList rsAllImages() {
    const ResearchStore& store = researchStore();
    // Sorting a copy leaves the store's order alone, and the stable sort keeps events of the same
    // date in that order.
    RsEventList events = *store.events;
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return rsCmp(rsYmd(a->year, a->mon, a->day), rsYmd(b->year, b->mon, b->day)) < 0;
    });
    QStringList out;
    QSet<QString> taken;
    const auto take = [&](const QStringList& images) {
        for (const QString& ref : images) {
            if (isJsBlank(ref) || taken.contains(ref)) continue;
            taken.insert(ref);
            out.append(ref);
        }
    };
    for (const auto& e : events) take(e->images);
    for (const auto& s : *store.stories) take(s->images);
    return out;
}

std::optional<QString> rsCaptionFor(const QString& reference) {
    const ResearchStore& store = researchStore();
    // Goes through the events in store order, not by date as rsAllImages does, and compares the
    // reference exactly as written.
    for (const auto& e : *store.events)
        if (e->images.contains(reference)) return eventCaption(*e);
    for (const auto& s : *store.stories)
        if (s->images.contains(reference)) return storyCaption(*s);
    return std::nullopt;
}

RsPictureCache& RsPictureCache::instance() {
    static RsPictureCache cache;
    return cache;
}

void RsPictureCache::bump(const QString& path) {
    // Raised before the signal, so a slot that reads generation() sees the new number.
    ++_generation;
    Q_EMIT changed(path);
}

QImage rsTurned(const QImage& image, int turns) {
    // The mask also handles negative turns: -1 becomes 3, a quarter turn to the left, and 5
    // becomes 1.
    const int t = turns & 3;
    if (t == 0) return image;
    return image.transformed(QTransform().rotate(90.0 * t));
}

QCoro::Task<std::optional<QString>> rsRotateImage(QString reference, int turns) {
    try {
        const int t = turns & 3;
        if (t == 0) co_return reference;
        const QString path = rsResolveImagePath(reference);
        if (!isRegularFile(path)) co_return std::nullopt;
        const bool rdb = jsTrimmed(reference).startsWith(QLatin1String("rdb:"));
        const QFileInfo info(path);
        // An empty target tells the worker to hand back the PNG without writing a file. Otherwise
        // a.jpg turned at clock value 1000 becomes rot_1000_a.jpg.png in the same folder.
        const QString target =
            rdb ? QString()
                : info.absolutePath() + QLatin1Char('/') + QStringLiteral("rot_") +
                      QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') + info.fileName() +
                      QStringLiteral(".png");
        QFuture<TurnResult> turning = startTurn(path, t, target);
        const TurnResult done = co_await turning;
        if (!done.ok) co_return std::nullopt;
        if (!rdb) co_return target;
        if (!co_await ResearchDbHub::instance().replaceMediaAfterMerges(jsTrimmed(reference), done.png)) co_return std::nullopt;
        // The kept path has to go first, or the lookup below would just return it. The new picture
        // may lie under the old path or another one, and views may hold either, so both are
        // announced when they differ.
        _rsForgetResolved(reference);
        const QString fresh = rsResolveImagePath(reference);
        RsPictureCache::instance().bump(path);
        if (fresh != path) RsPictureCache::instance().bump(fresh);
        co_return reference;
    } catch (const std::exception& e) {
        qWarning("[RSP] rotation failed: %s", e.what());
        co_return std::nullopt;
    }
}

} // namespace zelvora
