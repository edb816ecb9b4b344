#pragma once

#include "platform/preferences.h"
#include "services/research/tree/book_tree_store.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A preferences store that refuses every read and write.
class FailingPreferences : public Preferences {
  public:
    Type typeOf(const QString&) const override { throw std::runtime_error("preferences unreadable"); }
    std::optional<QVariant> raw(const QString&) const override { throw std::runtime_error("preferences unreadable"); }
    void setRaw(const QString&, const QVariant&, Type) override { throw std::runtime_error("preferences unwritable"); }
    void remove(const QString&) override { throw std::runtime_error("preferences unwritable"); }
    QStringList keys() const override { return {}; }
    void reload() override {}
};

inline SrBook book(const QString& uid, const QString& ko = {}, const QString& en = {}) {
    SrBook b;
    b.bookUid = uid;
    b.code = uid;
    b.titleKo = ko;
    b.titleEn = en.isEmpty() ? uid : en;
    return b;
}

inline QList<SrBook> books(const QStringList& uids) {
    QList<SrBook> out;
    for (const QString& u : uids)
        out.append(book(u));
    return out;
}

inline QStringList uidsOf(const QList<SrBook>& list) {
    QStringList out;
    for (const SrBook& b : list)
        out.append(b.bookUid);
    return out;
}

inline QStringList idsOf(const QList<BtFolder>& list) {
    QStringList out;
    for (const BtFolder& f : list)
        out.append(f.id);
    return out;
}

// The process's one store, starting from a document.
class BookTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store lives for the process: a test run alone starts it fresh, a run of many
        // starts it from nothing as well.
        (void)store().flush();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        store()._decode(std::nullopt);
    }
    BookTreeStore& store() { return BookTreeStore::instance(); }
    void decode(const char* json) { store()._decode(QString::fromUtf8(json)); }
    nlohmann::ordered_json written() { return JsonText::parse(store()._encode()); }
};

} // namespace zelvora::test
