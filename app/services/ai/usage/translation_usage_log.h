#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// "translation_usage.csv" in the revision data folder: one line per answer of the first-pass
// engine override with its tokens and cost. Never throws; a failed write loses that line only.
class TranslationUsageLog {
  public:
    static inline const QString kFileName = QStringLiteral("translation_usage.csv");
    static inline const QString kHeader = QStringLiteral(
        "time,model,cell,input_tokens,cache_creation_input_tokens,cache_read_input_tokens,output_tokens,stop_reason,usd");

    // `usage` is the answer's "usage" member; a missing (null) one logs nothing.
    static void log(const QString& model, const nlohmann::ordered_json& usage, const QString& stopReason);
    static QString path();
};

} // namespace zelvora
