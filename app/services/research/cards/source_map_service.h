#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// Sentence splitting of English text that does not break at common abbreviations. Holds no state.
class SourceMapService {
  public:
    static SourceMapService& instance();

    // The sentences in order, trimmed; pieces shorter than 25 characters are dropped. Never throws.
    static QStringList splitSentences(const QString& text);

  private:
    SourceMapService() = default;
};

} // namespace zelvora
