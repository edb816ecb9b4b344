#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

namespace zelvora {

// One valid revision rules pack with typed access to its members.
class RevRules {
  public:
    using Json = nlohmann::ordered_json;

    RevRules(Json data, QString source, QString path)
        : _data(std::make_shared<const Json>(std::move(data))), source(std::move(source)), path(std::move(path)) {}

    // Shared by every copy: packs are large and handed around by value.
    const Json& data() const { return *_data; }

  private:
    std::shared_ptr<const Json> _data;

  public:
    // "bundled" for the asset, "external" for a file.
    QString source;
    // The asset key or the file path.
    QString path;

    QString version() const;
    // Lower-cased; "any" when absent.
    QString engine() const;
    Json call() const;
    QList<Json> requestRules() const;
    bool retryOnParamError() const;
    QList<Json> types() const;
    std::optional<Json> typeOf(const QString& id) const;
    QString typeName(const QString& id, const QString& lang) const;
    // Opaque; the purple 6A1B9A for a colour text that is not six hexadecimal digits.
    QColor typeColor(const QString& id) const;
    Json glossaryMatch() const;
    QString outputJson() const;
    Json langs() const;
    bool hasLang(const QString& code) const;
    QString packKey(const QString& code) const;
    // The language entry for the code, else "_default"; an empty object when neither exists.
    Json pack(const QString& code) const;
    // The same entry in place, none when it is missing or no object.
    const Json* packEntry(const QString& code) const;
    static QString sub(const QString& text, const QString& code);
    // The pack's "user_options" (an empty object when absent).
    Json userOptions() const;
    QList<Json> engineProfiles() const;
    QString engineProfileDefault() const;
};

// Why `doc` is not a valid pack (the Korean message the rules panel shows), none when it is one.
std::optional<QString> revRulesProblem(const nlohmann::ordered_json& doc);
// Versions padded on the right with "0" to 14 characters and compared as texts.
int revCmpVer(const QString& a, const QString& b);

} // namespace zelvora
