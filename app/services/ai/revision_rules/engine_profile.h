#pragma once

#include "services/ai/usage/ai_price.h"

#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One AI engine of the revision features, from the rules pack or the user's own list.
class EngineProfile {
  public:
    using Json = nlohmann::ordered_json;

    EngineProfile(Json data, bool user) : data(std::move(data)), user(user) {}

    Json data;
    bool user = false;

    QString id() const;
    // The "name" object's "ko" or "en" by the flag, the other one, else the id.
    QString name(bool korean) const;
    QString provider() const;
    QString url() const;
    QString model() const;
    QString format() const;
    // The Anthropic Messages format.
    bool direct() const { return format() == QLatin1String("anthropic"); }
    QString keyFrom() const;
    QString effort() const;
    std::optional<qint64> maxTokens() const;
    std::optional<qint64> cap() const;
    QString maxField() const;
    QSet<QString> omit() const;
    QString cache() const;
    qint64 timeoutSec() const;
    bool jsonMode() const;
    QString note() const;
    // The price at `utcNow`, with the peak-hour factor; none without "price" input and output.
    std::optional<AiPrice> priceNow(const QDateTime& utcNow) const;
    std::optional<AiPrice> priceNow() const { return priceNow(aiUtcNow()); }
};

} // namespace zelvora
