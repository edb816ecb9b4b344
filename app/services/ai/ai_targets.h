#pragma once

#include "services/ai/ai_provider_settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

// One usable AI endpoint, built afresh on every call and never stored. A target whose URL a key
// may not be sent to carries no key (and so is not ready).
struct AiChatTarget {
    QString id;
    QString label;
    QString url;
    QString model;
    QString key;
    bool ready = false;
};

// The unsaved state of the open AI settings dialog.
struct AiDraft {
    QList<AiChatTarget> targets;
    QString revKey;
    QString revModel;
};

// The slot the AI settings dialog fills while it is open; `tick` rises after each fill (on the
// next turn of the event loop) and at each clearing, so previews reload.
class AiDraftSlot : public QObject {
    Q_OBJECT
  public:
    static AiDraftSlot& instance();

    const std::optional<AiDraft>& draft() const { return _draft; }
    void publish(AiDraft draft);
    void clear();
    int tick() const { return _tick; }

  Q_SIGNALS:
    void tickChanged(int tick);

  private:
    AiDraftSlot() = default;
    void _raise();

    std::optional<AiDraft> _draft;
    int _tick = 0;
    int _pendingPublish = 0;
};

inline const std::optional<AiDraft>& aiDraft() {
    return AiDraftSlot::instance().draft();
}
inline int aiDraftTick() {
    return AiDraftSlot::instance().tick();
}

// The stored extra providers (at most 8).
QList<AiProvider> loadExtraAiProviders();
// Primary, secondary, then the extra providers; with `draft` and a published draft, the draft's list.
QList<AiChatTarget> aiChatTargets(bool draft = false);
// The first ready target of that id, else the primary (ready or not).
AiChatTarget aiChatTargetById(const QString& id);
// The vendor of a key of a known form paired with a URL outside that vendor's domain.
std::optional<QString> aiKeyMismatch(const QString& url, const QString& key);

// Host texts by which URLs are recognised.
inline constexpr const char* kAnthropicApiHost = "api.anthropic.com";
inline constexpr const char* kOpenAiApiHost = "api.openai.com";
inline constexpr const char* kDeepSeekDomain = "deepseek.com";
inline constexpr const char* kDeepSeekApiHost = "api.deepseek.com";

} // namespace zelvora
