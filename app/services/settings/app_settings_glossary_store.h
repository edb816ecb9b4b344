#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

class AppSettings;

// The settings store's glossaries as the glossary line sync sees them: one flat list of
// "<kind>:<id>" keys with their texts, and one meta record per domain glossary. Holds no state.
class AppSettingsGlossaryStore {
  public:
    // Fields "src", "tgt", "hasLangs", "features", "active" in this order: the sync compares
    // records by their JSON text.
    using MetaRecord = nlohmann::ordered_json;

    explicit AppSettingsGlossaryStore(AppSettings& settings);
    AppSettingsGlossaryStore();

    // Domain glossaries by ascending name, then "tavir:" and "refine:" of each of the ten fixed
    // languages whose text is not blank.
    QList<QPair<QString, QString>> readAll() const;
    QList<QPair<QString, MetaRecord>> domainMeta() const;
    MetaRecord domainMetaFor(const QString& name) const;

    // A key without a kind, or of an unknown kind, changes nothing.
    void write(const QString& key, const QString& text);
    void writeDomainMeta(const QString& name, const MetaRecord& meta);

  private:
    AppSettings& _settings;
};

} // namespace zelvora
