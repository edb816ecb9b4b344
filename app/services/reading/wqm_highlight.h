#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One highlight of a paragraph: the quoted passage, its colour ("y", "g", "b", "p") and the
// language of the text it was taken from ("ko" or "en").
struct WqmHighlight {
    QString q;
    QString c = QStringLiteral("y");
    QString l = QStringLiteral("ko");

    static WqmHighlight make(const QString& quote, const QString& colour,
                             const QString& lang = QStringLiteral("ko")) {
        return {quote, colour, lang};
    }

    // Members "q", "c", "l" in that order.
    nlohmann::ordered_json toJson() const;
    // Nothing unless an object whose "q" is not blank.
    static std::optional<WqmHighlight> fromJson(const nlohmann::ordered_json& element);

    // The stored form: compact JSON array, non-ASCII as it is.
    static QString encodeList(const QList<WqmHighlight>& list);
    // Empty for an empty or undecodable value; invalid elements are dropped.
    static QList<WqmHighlight> decodeList(const QString& value);
    // The colour of each highlight decodeList gives, in its order, for readers that only count
    // them: the quotes and languages are not made.
    static QList<QString> coloursOf(const QString& value);

    bool operator==(const WqmHighlight&) const = default;
};

} // namespace zelvora
