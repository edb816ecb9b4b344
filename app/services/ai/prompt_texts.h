#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zelvora {

// The fixed prompt texts of the translation, polish and refine requests, read once from
// "assets/ai/prompts.json" and "assets/ai/refine_prompts.json". A missing asset throws StateError.
class PromptTexts {
  public:
    static QString text(const QString& key);
    static QStringList lines(const QString& key);
    // The refine row of a language code ("role", "task", "name", "leadIn"), or an empty object.
    static QJsonObject refineRow(const QString& code);

  private:
    static const QJsonObject& _prompts();
    static const QJsonObject& _refine();
};

} // namespace zelvora
