#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zelvora {

// The one question before any text leaves the device for an AI provider. Agreeing stores
// "ai_consent_v1"; nothing withdraws it.
class AiConsentDialog {
  public:
    // True when consent exists or was just given; false when refused, dismissed, or when
    // `context` is no longer shown.
    static QCoro::Task<bool> ask(QWidget* context);
};

} // namespace zelvora
