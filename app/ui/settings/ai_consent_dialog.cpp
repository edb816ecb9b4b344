/*
 * Asks the user once for permission to send text to an AI provider and remembers a yes. A stored
 * consent answers at once; otherwise a coroutine shows the question in a modal overlay and waits
 * for its result. The two buttons close the overlay with true or false, and only true is written
 * to the preferences, so after any other outcome the next call asks again.
 */
#include "ui/settings/ai_consent_dialog.h"

#include "platform/preferences.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Compares with exactly "ko"; every other language code takes the English text through tE().
bool consentKorean() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString consentKoOrEn(const QString& ko, const QString& en) {
    return consentKorean() ? ko : L10nService::instance().tE(en);
}

// Returns a widget without a parent, which ask() hands to the overlay. The content stores nothing
// itself: its buttons only report the answer by closing the overlay around it.
QWidget* consentConsentContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aiConsentDialog"));
    content->setMinimumWidth(340);
    content->setMaximumWidth(520);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(consentKoOrEn(QStringLiteral("EI 기능 사용 동의"), QStringLiteral("Using EI features")), content);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* text = new QLabel(
        consentKoOrEn(QStringLiteral("EI 기능(번역·윤문·EI 채팅·음성 합성)을 쓰면, 내가 보낸 글이 내가 설정한 EI 제공자(예: DeepSeek, "
                              "OpenAI, Google, Anthropic 등)의 서버로 전송되어 처리됩니다.\n\n"
                              "• 내가 넣은 내 API 키로 그 제공자에게 직접 보내며, 이 앱의 개발자는 그 글을 받거나 저장하지 않습니다.\n"
                              "• 제공자가 글을 어떻게 다루는지는 그 제공자의 개인정보 처리방침을 따릅니다.\n"
                              "• 사용 요금은 그 키의 계정으로 청구됩니다.\n"
                              "• 언제든 설정 › EI 설정에서 키를 지우면 EI 로 아무것도 보내지 않습니다."),
               QStringLiteral("When you use EI features (translation, refinement, EI Chat, speech synthesis), the text you "
                              "send is transmitted to the EI provider you set up (for example DeepSeek, OpenAI, Google or "
                              "Anthropic) and processed on its servers.\n\n"
                              "• It goes directly to that provider with your own API key; the developer of this app never "
                              "receives or stores it.\n"
                              "• How the provider handles your text is governed by that provider's privacy policy.\n"
                              "• Usage is billed to the account of that key.\n"
                              "• You can stop at any time by removing the key in Settings › EI Settings — then nothing is "
                              "sent to any EI.")),
        content);
    text->setWordWrap(true);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(text);
    // The text takes all the stretch and scrolls when space is short, so the title and both
    // buttons stay in view.
    col->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(consentKoOrEn(QStringLiteral("취소"), QStringLiteral("Cancel")), content);
    cancel->setObjectName(QStringLiteral("aiConsentCancel"));
    cancel->setFlat(true);
    auto* agree = new QPushButton(consentKoOrEn(QStringLiteral("동의하고 사용"), QStringLiteral("Agree and continue")), content);
    agree->setObjectName(QStringLiteral("aiConsentAgree"));
    agree->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 6px;")
                             .arg(palette::hex(palette::kBrand)));
    buttons->addWidget(cancel);
    buttons->addWidget(agree);
    col->addLayout(buttons);
    // Passing content as the context object ends the connection when it is destroyed, so the
    // captured pointer cannot be used after that.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, false); });
    QObject::connect(agree, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    return content;
}

} // namespace

// The context pointer is used only before the coroutine suspends. Code added after the co_await
// must not touch it without a guard, since the widget may be gone by the time the user answers.
QCoro::Task<bool> AiConsentDialog::ask(QWidget* context) {
    // Tested before the context, so callers with consent already given get true even with a null
    // or hidden widget.
    if (AiConsent::granted()) co_return true;
    if (!context || !context->isVisible()) co_return false;
    QWidget* content = consentConsentContent();
    // A tap outside does not close the question.
    QCoro::Task<QVariant> shown = ModalOverlay::open(context, content, false);
    const QVariant answer = co_await std::move(shown);
    // An overlay closed without a result gives an invalid value, which counts as a refusal just
    // like an explicit false.
    if (!answer.isValid() || !answer.toBool()) co_return false;
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    co_return true;
}

} // namespace zelvora
