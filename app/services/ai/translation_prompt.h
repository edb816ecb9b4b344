#pragma once

#include "services/ai/token_mask.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

// The translation of scripture and research passages into a target language under the user's
// glossaries, honorific rules and Korean boxes, with names, quotations and standard sentences
// masked by tokens. Requests go through `DeepSeekService::_chat`; settings are read per request.
class TranslationPrompt {
  public:
    // `targetLang` none is the interface language. Fails with `_chat`'s errors or TokenLeakException.
    static QCoro::Task<QString> translateEnglishToTarget(QString text, std::optional<QString> targetLang = std::nullopt);
    // One request without format protection or token check.
    static QCoro::Task<QString> _translateEnglishToTargetRaw(QString source, std::optional<QString> targetLang);
    // The request one translation sends, or the finished translation it reuses instead.
    struct Prepared {
        std::optional<QString> reused;
        QString system;
        QString user;
        MaskList translit;
        MaskList quotes;
        MaskList standards;
        MaskList glossaryNames;
    };
    static Prepared _prepare(const QString& source, const std::optional<QString>& targetLang);
    static QString _translationPromptFor(const QString& code);
    static QString _filterGlossaryForSource(const QString& glossary, const QString& source);
    static QString _honorificBlock(const QString& code);

    // The domain glossary whose accented names become tokens for Korean targets.
    static inline const QString kTranslitGlossary = QStringLiteral("타비르 음차 규칙");

    struct NameCandidate {
        QString term;
        QString rendering;
    };
    // Multi-word capitalised terms of the translation domain glossary that occur in `source`,
    // longest first.
    static QList<NameCandidate> _nameCandidates(const QString& domainGlossary, const QString& source);
    // The quoted passages of 15 to 600 UTF-16 units, in order.
    static QStringList _quotations(const QString& source);
};

} // namespace zelvora
