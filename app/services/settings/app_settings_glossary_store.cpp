/*
 * Presents the glossaries of the settings object as flat keyed texts and JSON records, and applies
 * such texts and records back to it. Reading joins a kind and an id into one key; `write` splits
 * the key again and picks the setter by its kind. Meta records travel both ways too, and
 * `writeDomainMeta` first creates a glossary that is missing. The glossary data itself stays in
 * the settings object.
 */
#include "services/settings/app_settings_glossary_store.h"

#include "services/settings/app_settings.h"
#include "services/settings/app_settings_internal.h"

namespace zelvora {

using namespace settings_detail;

namespace {

// This order is also the order of a record's "features" list, so changing it changes the JSON text
// that the sync compares. A feature not named here is neither reported nor changed.
const QStringList& syncedFeatures() {
    static const QStringList features = {QStringLiteral("translate"), QStringLiteral("refine"),
                                         QStringLiteral("chat")};
    return features;
}

QString textField(const AppSettingsGlossaryStore::MetaRecord& meta, const char* field,
                  const QString& fallback) {
    const auto it = meta.find(field);
    return it == meta.end() ? fallback : textForm(*it);
}

// Only JSON true counts; a missing field, 1 or "true" reads as false.
bool trueField(const AppSettingsGlossaryStore::MetaRecord& meta, const char* field) {
    const auto it = meta.find(field);
    return it != meta.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// Keeps a reference, so `settings` has to outlive the store.
AppSettingsGlossaryStore::AppSettingsGlossaryStore(AppSettings& settings) : _settings(settings) {}

AppSettingsGlossaryStore::AppSettingsGlossaryStore() : _settings(appSettings()) {}

QList<QPair<QString, QString>> AppSettingsGlossaryStore::readAll() const {
    QList<QPair<QString, QString>> out;
    // Domain glossaries are listed even with an empty text, unlike the two per-language kinds
    // below.
    for (const QString& name : _settings.domainGlossaryNames())
        out.append({QStringLiteral("domain:") + name, _settings.domainGlossaryContent(name)});
    for (const QString& lang : GlossarySettings::glossaryLanguages()) {
        const QString tavir = _settings.tavirGlossaryFor(lang);
        if (!isBlank(tavir)) out.append({QStringLiteral("tavir:") + lang, tavir});
        const QString refine = _settings.refineGlossaryFor(lang);
        if (!isBlank(refine)) out.append({QStringLiteral("refine:") + lang, refine});
    }
    return out;
}

AppSettingsGlossaryStore::MetaRecord AppSettingsGlossaryStore::domainMetaFor(const QString& name) const {
    MetaRecord features = MetaRecord::array();
    for (const QString& f : syncedFeatures()) {
        if (_settings.domainGlossaryHasFeature(name, f)) features.push_back(toJson(f));
    }
    MetaRecord record = MetaRecord::object();
    record["src"] = toJson(_settings.domainGlossarySrc(name));
    record["tgt"] = toJson(_settings.domainGlossaryTgt(name));
    record["hasLangs"] = _settings.domainGlossaryHasLangs(name);
    record["features"] = features;
    record["active"] = _settings.isDomainActive(name);
    return record;
}

QList<QPair<QString, AppSettingsGlossaryStore::MetaRecord>> AppSettingsGlossaryStore::domainMeta() const {
    QList<QPair<QString, MetaRecord>> out;
    for (const QString& name : _settings.domainGlossaryNames())
        out.append({name, domainMetaFor(name)});
    return out;
}

void AppSettingsGlossaryStore::write(const QString& key, const QString& text) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Rejects both a missing colon (-1) and an empty kind (0). The first colon splits, so
    // "domain:a:b" gives the id "a:b".
    if (colon <= 0) return;
    const QString kind = key.left(colon);
    const QString id = key.mid(colon + 1);
    if (kind == QLatin1String("domain"))
        _settings.setDomainGlossary(id, text);
    else if (kind == QLatin1String("tavir"))
        _settings.setTavirGlossaryFor(id, text);
    else if (kind == QLatin1String("refine"))
        _settings.setRefineGlossaryFor(id, text);
}

void AppSettingsGlossaryStore::writeDomainMeta(const QString& name, const MetaRecord& meta) {
    if (!meta.is_object()) return;
    // The glossary is created under its trimmed name; the later steps must address that one.
    const QString n = jsTrim(name);
    if (n.isEmpty()) return;
    if (!_settings.hasDomainGlossary(n)) _settings.setDomainGlossary(n, QString());
    // Without a true "hasLangs" no languages are set here.
    if (trueField(meta, "hasLangs"))
        _settings.setDomainGlossaryLangs(n, textField(meta, "src", QStringLiteral("en")),
                                         textField(meta, "tgt", QStringLiteral("ko")));
    // Stays empty when the record has no "features" array, and the loop below then turns the
    // synced features off.
    QStringList wanted;
    if (const auto it = meta.find("features"); it != meta.end() && it->is_array()) {
        for (const auto& f : *it)
            wanted.append(textForm(f));
    }
    for (const QString& f : syncedFeatures()) {
        const bool want = wanted.contains(f);
        if (_settings.domainGlossaryHasFeature(n, f) != want) _settings.setDomainGlossaryFeature(n, f, want);
    }
    // A record without "active" switches the glossary off. As with the features, the setter runs
    // only when the state differs.
    const bool active = trueField(meta, "active");
    if (_settings.isDomainActive(n) != active) _settings.setDomainActive(n, active);
}

} // namespace zelvora
