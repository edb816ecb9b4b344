#include "services/sync/dev_harness/dev_harness.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/packages/book_opkg_service.h"
#include "services/records/json_list_store.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QSet>

namespace zelvora {

namespace {

using Json = DevHarness::Json;

Json highlightTexts(qint64 paragraphId) {
    Json out = Json::array();
    for (const WqmHighlight& h : ParagraphExtrasService::instance().highlightsOf(paragraphId))
        out.push_back((h.c + QLatin1Char(':') + h.q).toStdString());
    return out;
}

// The user's translation, or the Korean body when that is blank.
QString previousText(qint64 paragraphId) {
    const QString note = ParagraphExtrasService::instance().userNoteOf(paragraphId);
    return note.trimmed().isEmpty() ? DevHarness::_bodyKo(paragraphId) : note;
}

qint64 needBook(const QString& title) {
    if (std::optional<qint64> id = DevHarness::_bookId(title)) return *id;
    throw StateError(QStringLiteral("no book ") + title);
}

} // namespace

std::optional<QString> DevHarness::_runParagraph(const QString& name, const Json& op, bool& handled) {
    handled = true;
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    AppDatabase& db = database();
    const QString book = argText(op, "book");
    const QString n = argText(op, "n");
    if (name == QLatin1String("mark")) {
        const qint64 pid = _paraId(book, n);
        if (!extras.isBookmarked(pid)) extras.toggleBookmark(pid, QStringLiteral("test"));
        const QString memo = argText(op, "memo");
        extras.setNote2(pid, memo.isEmpty() ? QStringLiteral("memo ") + n : memo);
        const QString quote = argText(op, "quote");
        if (!quote.isEmpty()) extras.addHighlight(pid, WqmHighlight::make(quote, QStringLiteral("g")));
        _x(QStringLiteral("INSERT INTO key_words (paragraph_id, word, meaning, order_index) VALUES (?, ?, '', 0)"), {pid, QStringLiteral("tag-") + n});
        JsonListStore& gems = gemLibrary();
        gems.load();
        Json gem{{"id", (QStringLiteral("gem-") + book + QLatin1Char('-') + n).toStdString()},
                 {"text", (QStringLiteral("gem ") + n).toStdString()},
                 {"source", (book + QLatin1Char(' ') + n).toStdString()},
                 {"at", isoLocalNow().toStdString()}};
        gems.upsert(gem);
        return std::nullopt;
    }
    if (name == QLatin1String("marksOf")) {
        const qint64 bookId = needBook(book);
        JsonListStore& gems = gemLibrary();
        gems.load();
        Json paras = Json::array();
        for (const Paragraph& p : db.getParagraphsByBook(bookId)) {
            Json tags = Json::array();
            for (const QVariantMap& row : _q(QStringLiteral("SELECT word FROM key_words WHERE paragraph_id = ? ORDER BY id"), {p.id}))
                tags.push_back(row.value(QStringLiteral("word")).toString().toStdString());
            paras.push_back(Json{{"pid", p.id},
                                 {"n", p.number.value_or(QString()).toStdString()},
                                 {"en", p.bodyEn.left(50).toStdString()},
                                 {"bm", extras.isBookmarked(p.id)},
                                 {"memo", extras.note2Of(p.id).toStdString()},
                                 {"hl", highlightTexts(p.id)},
                                 {"tags", std::move(tags)}});
        }
        Json sources = Json::array();
        const std::string prefix = ("gem-" + book).toStdString();
        for (const Json& gem : gems.items()) {
            const auto id = gem.find("id");
            const std::string idText = id == gem.end() ? "" : id->is_string() ? id->get<std::string>() : id->dump();
            if (idText.rfind(prefix, 0) == 0) sources.push_back(gem.value("source", Json(nullptr)));
        }
        _extra["marks"] = Json{{"paras", std::move(paras)}, {"gems", std::move(sources)}};
        return std::nullopt;
    }
    if (name == QLatin1String("edit")) {
        const qint64 pid = _paraId(book, n);
        const QString text = argText(op, "text");
        db.recordHistory(pid, QStringLiteral("userNote"), previousText(pid), text, QStringLiteral("human-edit"));
        extras.setUserNote(pid, text);
        extras.markHumanEdited(pid);
        return std::nullopt;
    }
    if (name == QLatin1String("decide")) {
        const qint64 pid = _paraId(book, n);
        const QString status = argText(op, "status");
        const QString from = argText(op, "from");
        int decided = 0;
        for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionsFor(db, pid)) {
            if (!from.isEmpty() && !(s.authorName + QLatin1Char(' ') + s.author).contains(from)) continue;
            const bool accept = status == QLatin1String("accepted");
            if (accept) {
                const QString before = previousText(pid);
                const QString text = s.textAfter.trimmed();
                extras.setUserNote(pid, text);
                db.recordHistory(pid, QStringLiteral("userNote"), before, text, QStringLiteral("TRK01 accept ← ") + s.authorName);
            }
            KqzBridge::decideSuggestion(db, s.id, status, QStringLiteral("DEVH"));
            ++decided;
            if (accept) break;
        }
        if (decided == 0) return QStringLiteral("no open suggestion");
        _extra["decided"] = decided;
        return std::nullopt;
    }
    if (name == QLatin1String("highlight")) {
        const qint64 pid = _paraId(book, n);
        const QString quote = argText(op, "quote");
        const auto remove = op.find("remove");
        if (remove != op.end() && remove->is_boolean() && remove->get<bool>()) {
            extras.removeHighlight(pid, quote);
        } else {
            const QString colour = argText(op, "color");
            extras.addHighlight(pid, WqmHighlight::make(quote, colour.isEmpty() ? QStringLiteral("y") : colour));
        }
        return std::nullopt;
    }
    if (name == QLatin1String("bookState")) {
        const qint64 bookId = needBook(book);
        QSet<QString> wanted;
        const auto ns = op.find("ns");
        if (ns != op.end() && ns->is_array())
            for (const Json& v : *ns) wanted.insert(v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()));
        Json paras = Json::array();
        int place = 0;
        for (const Paragraph& p : db.getParagraphsByBook(bookId)) {
            ++place;
            const QString number = p.number.value_or(QString());
            if (!wanted.isEmpty() && !wanted.contains(number) && !wanted.contains(QStringLiteral("#") + QString::number(place))) continue;
            Json sug = Json::array();
            for (const ParagraphSuggestion& s : ParagraphSuggestionStore::suggestionHistoryFor(db, p.id))
                sug.push_back(Json{{"by", s.authorName.toStdString()}, {"st", s.status.toStdString()}, {"text", s.textAfter.toStdString()},
                                   {"dec", s.decidedName.toStdString()}});
            const QString note = extras.userNoteOf(p.id);
            const qint64 hist =
                _q(QStringLiteral("SELECT COUNT(*) AS n FROM paragraph_histories WHERE paragraph_id = ?"), {p.id}).first().value(QStringLiteral("n")).toLongLong();
            paras.push_back(Json{{"n", number.toStdString()},
                                 {"text", (note.trimmed().isEmpty() ? p.bodyKo : note).toStdString()},
                                 {"hist", hist},
                                 {"hl", highlightTexts(p.id)},
                                 {"sug", std::move(sug)}});
        }
        KqzBridge::install(db);
        const std::optional<QString> uid = KqzBridge::uidOf(db, QStringLiteral("book"), bookId);
        _extra["book"] = Json{{"id", bookId},
                              {"uid", uid ? Json(uid->toStdString()) : Json(nullptr)},
                              {"paras", std::move(paras)},
                              {"me", BookOpkgService::instance().identity(db).second.toStdString()}};
        return std::nullopt;
    }
    handled = false;
    return std::nullopt;
}

} // namespace zelvora
