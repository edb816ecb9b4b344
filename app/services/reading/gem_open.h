#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Opening saved gems ("gem:" + id) and bookmarks ("bm:" + id) of the gem and bookmark libraries
// at their paragraph: the book is found here, the passage to mark goes into the pending source
// focus, and the home page's open-at-paragraph hook does the rest.

struct GemSource {
    QString bookName;
    QString number;
};

// The text form of a record member: a string as it is, a number or flag as JSON writes it,
// empty when absent or null.
QString gemField(const nlohmann::ordered_json& record, const char* name);

// "fullSource" when not blank, else "source", split at its first " §".
GemSource gemSourceSplit(const nlohmann::ordered_json& gem);
// The first book whose Korean, then English, title equals the name with "_" read as a space,
// case folded; none for an empty name.
std::optional<Book> gemFindBook(const QList<Book>& books, const QString& name);

void setGemSrcFocus(const nlohmann::ordered_json& gem, const QString& number);
void setBookmarkSrcFocus(const nlohmann::ordered_json& bookmark);

// True when the paragraph went to the hook; false without a hook or without a matching book, in
// which case no focus is set.
QCoro::Task<bool> openGemInBook(nlohmann::ordered_json gem);
QCoro::Task<bool> openBookmarkInBook(nlohmann::ordered_json bookmark);

// A gem or bookmark as an item that reflection topics link. The record is a copy taken when the
// item was listed.
struct LinkedItem {
    QString key;  // "gem:…" or "bm:…"
    QString kind; // "gem" or "bm"
    nlohmann::ordered_json record;

    QString text(bool ko) const;
    // At most 22 characters and "…".
    QString shortText(bool ko) const;
    QString full(bool ko) const;
    QCoro::Task<bool> open() const;
};

// Every gem, then every bookmark, in stored order, as the libraries hold them in memory.
QList<LinkedItem> allLinkable();
// The items other than `key` that carry at least one of `key`'s topics; `tagsOf` gives the
// topic ids linked to an item key.
QList<LinkedItem> linkedItemsOf(const QString& key, const std::function<QStringList(const QString&)>& tagsOf);

} // namespace zelvora
