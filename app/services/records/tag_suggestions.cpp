/*
 * Gathers suggested topic names from four sources into one grouped list without repeats.
 * tagSuggestions feeds a single builder from the topic map, the search history, the bundled term
 * file and the user's term file, in that order, and take() hands over the result. The order
 * matters: a group stands where its first source put it, and later sources only append terms it
 * lacks.
 */
#include "services/records/tag_suggestions.h"

#include "platform/asset_bundle.h"
#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/research/study/topic_map_service.h"
#include "services/shell/shell_opener.h"
#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/json_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

namespace zelvora {

namespace {

using Json = JsonReader::Json;

// Nulls count as missing; other values give their JSON text.
QString suggestionText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

QString memberText(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? QString() : suggestionText(*it);
}

} // namespace

void TagSuggestionsBuilder::put(const QString& group, const QString& term) {
    const QString t = term.trimmed();
    if (t.isEmpty()) return;
    QString g = group.trimmed();
    if (g.isEmpty()) g = koOrE("기타", "Other");
    // The index holds positions, not pointers, because the vector may move its groups when it
    // grows.
    auto at = _index.constFind(g);
    if (at == _index.constEnd()) {
        at = _index.insert(g, qsizetype(_groups.size()));
        _groups.push_back(Group{SuggestionGroup{g, {}}, {}});
    }
    Group& into = _groups[size_t(*at)];
    // Compared after trimming but with case, so " Focus" repeats "Focus" while "focus" is a term
    // of its own.
    if (into.seen.contains(t)) return;
    into.seen.insert(t);
    into.out.terms << t;
}

void TagSuggestionsBuilder::addExtra(const QByteArray& text) {
    // Bounds the nesting the reader accepts, since the text may come from a file the user edits.
    JsonReader::Limits limits;
    limits.maxDepth = 64;
    const JsonReader::Result read = JsonReader::read(text, limits);
    if (!read.ok() || !read.value.is_array()) return;
    for (const Json& element : read.value) {
        if (!element.is_object()) return;
        const QString group = memberText(element, "group");
        const auto terms = element.find("terms");
        // An object without terms is merely skipped, whereas an element or a "terms" of the wrong
        // type ends the reading.
        if (terms == element.end() || terms->is_null()) continue;
        if (!terms->is_array()) return;
        // With the terms " a ", null and 5, put receives " a ", an empty text and "5"; it stores
        // "a" and "5" and ignores the empty one.
        for (const Json& term : *terms) put(group, suggestionText(term));
    }
}

std::optional<QByteArray> TagSuggestionsBuilder::readTermFile(const QString& path) {
    const QFileInfo info(path);
    // A FIFO or a device would block or never end; a file over the cap is not read at all.
    if (!info.isFile() || info.size() > kMaxTermFileBytes) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = readCapped(f, kMaxTermFileBytes);
    // The file may grow between the size check above and the read, so the length is checked again
    // on the bytes themselves.
    if (bytes.size() > kMaxTermFileBytes) return std::nullopt;
    return bytes;
}

QList<SuggestionGroup> TagSuggestionsBuilder::take() {
    QList<SuggestionGroup> out;
    out.reserve(qsizetype(_groups.size()));
    // Moves the lists out instead of copying them. Both containers are then cleared together, as
    // an index left behind would point at groups that are gone; the builder can be filled anew.
    for (Group& g : _groups) out << std::move(g.out);
    _groups.clear();
    _index.clear();
    return out;
}

QList<SuggestionGroup> tagSuggestions() {
    TagSuggestionsBuilder b;
    // Each source has its own try block, so an exception in one neither stops the later ones nor
    // discards the terms already put.
    try {
        for (const TopicEntry& e : topicMapService().load()) b.put(e.group, e.name);
    } catch (const std::exception& e) {
        debugLog("TAGS", QStringLiteral("topic map failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        const QString plain = koOrE("검색어", "Search terms");
        for (const Json& entry : searchHistory().items()) {
            if (!entry.is_object()) continue;
            // Queries with a category form a group for each category, named by the heading plus
            // the category; those without one share the plain heading.
            const QString cat = memberText(entry, "cat").trimmed();
            const QString group = cat.isEmpty() ? plain
                                  : koreanUi()  ? QStringLiteral("검색어 · ") + cat
                                                : l10n().tF(QStringLiteral("Search terms · {0}"), {cat});
            b.put(group, memberText(entry, "q"));
        }
    } catch (const std::exception& e) {
        debugLog("TAGS", QStringLiteral("history failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        const QString asset = QDir(AssetBundle::rootFolder()).filePath(QStringLiteral("assets/tags/extra_terms.json"));
        if (const std::optional<QByteArray> text = TagSuggestionsBuilder::readTermFile(asset)) b.addExtra(*text);
    } catch (const std::exception& e) {
        debugLog("TAGS", QStringLiteral("asset failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    try {
        const QString user = QDir(ShellOpener::documentsFolderOrPlatform())
                                 .filePath(QStringLiteral("tag_terms/extra_terms.json"));
        if (const std::optional<QByteArray> text = TagSuggestionsBuilder::readTermFile(user)) b.addExtra(*text);
    } catch (const std::exception& e) {
        debugLog("TAGS", QStringLiteral("user terms failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    return b.take();
}

} // namespace zelvora
