#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zelvora {

// What a list-store key holds when it should hold a JSON array.
enum class RsStoredList {
    absent,   // no row
    array,    // a JSON array, in `out`
    notArray, // JSON, but no array
    notJson,  // text that does not parse (or nests too deep)
    failed,   // the store is not ready or could not be read
};
RsStoredList rsReadStoredList(const QString& key, nlohmann::ordered_json& out);
// The same for text from elsewhere (a research database's entry): array, notArray or notJson.
RsStoredList rsDecodeList(const QByteArray& text, nlohmann::ordered_json& out);
// The elements' text forms (strings as they are, 3 as "3").
QStringList rsListTexts(const nlohmann::ordered_json& array);
void rsPutList(const QString& key, const QStringList& names);

inline constexpr const char* kRsColOrderKey = "research_col_order_v1";
inline constexpr const char* kRsColOrderMovedKey = "research_col_order_writfirst_v1";
// The revealed-writings column, which the one-time move puts at the front of the saved order.
inline constexpr const char16_t* kRsWritCol = u"솔바르의 계시 경전";

// The user's column order, shared by the board and every orbit; may name columns not shown now.
QStringList& rsColOrder();
// Replaces rsColOrder by the stored order; a store that is not ready, or a value that is no JSON,
// leaves it as it was.
QCoro::Task<> rsColOrderLoad();
QCoro::Task<> rsColOrderSave();

} // namespace zelvora
