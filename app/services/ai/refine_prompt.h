#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

// Rewrites of a text in its own language: the Korean polish with its rule text, the numbered
// boxes and protected glossary renderings, and the per-language refine prompts. Requests go
// through `DeepSeekService::_chat`; settings are read per request.
class RefinePrompt {
  public:
    // Korean (or a blank code under a Korean interface) goes to the Korean polish.
    // Fails with `_chat`'s errors or TokenLeakException.
    static QCoro::Task<QString> refineInLanguage(QString text, QString lang, std::optional<QString> langName = std::nullopt);
    static QCoro::Task<QString> polishKoreanBoxes(QString text, bool fresh = false);
    // In the interface language; makes no tokens and has no token check.
    static QCoro::Task<QString> refineTarget(QString text);

    static QCoro::Task<QString> _refineInLanguageRaw(QString text, QString lang, std::optional<QString> langName);
    static QCoro::Task<QString> _polishKoreanBoxesRaw(QString text, bool fresh);
    static QCoro::Task<QString> _refineTargetRaw(QString text);

    struct RefineTexts {
        QString role;
        QString task;
        QString name;
        QString leadIn;
    };
    static RefineTexts _refinePromptFor(const QString& code);
    static QString _filterGlossaryForKoRefine(const QString& glossary, const QString& korean);
    static QString _consSkeleton(const QString& text);

    // Most renderings that become tokens in one Korean polish.
    static constexpr int kMaxProtectedTokens = 300;
    static constexpr int kFirstProtectedToken = 800;
};

} // namespace zelvora
