#pragma once

#include "models/mail_header_item.h"
#include "ui/mail/mail_page_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// What the reader translation needs of the mail screen. `MailPage` implements it.
class MailViewTranslationHost {
  public:
    virtual ~MailViewTranslationHost();
    // The screen's state: `_vtrSrc`, `_vtrTgtSaved`, `_vtrPrefsLoaded`, `_vtrText` and `_vtrBusy` are
    // changed here; `_account`, `_current` and `_narrow` are read.
    virtual MailPageState& pageState() = 0;
    // One state change: the screen shows the state again (the reader's toolbar and box with it).
    virtual void pageChanged() = 0;
    // `_stillSelected`: that header, or a message with that key, is still the open one.
    virtual bool stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const = 0;
    // `_messageKey` of a header: "uid:…", "seq:…", "msgid:…" or none.
    virtual std::optional<QString> messageKey(const MailHeaderItem& header) const = 0;
    // The screen itself: its life bounds every request, and its messages show around it.
    virtual QWidget* pageWidget() = 0;
};

// The reader's AI translation: the toolbar above the body, the box with the translation, and the
// stored translation of each message, which shows again when the message is opened later. Held by
// the screen, as long as the host's page widget lives.
class MailViewTranslation {
  public:
    static inline const QString kSrcKey = QStringLiteral("mail_view_tr_src");
    static inline const QString kTgtKey = QStringLiteral("mail_view_tr_tgt");

    explicit MailViewTranslation(MailViewTranslationHost& host) : _host(host) {}

    // The target: the user's choice, else the one the UI language gives.
    QString _vtrTgt() const;
    // The toolbar for the text of the open body; reads the preferences the first time.
    QWidget* _mailViewAiToolbar(const QString& text, QWidget* parent = nullptr);
    // The box with `_vtrText`; none while there is no translation.
    QWidget* _translationBox(QWidget* parent = nullptr);

    QCoro::Task<> _translateViewer(QString text);
    QCoro::Task<> _clearViewerTranslation();
    void _loadVtrPrefs();
    void _saveVtrPrefs();

  private:
    MailViewTranslationHost& _host;
};

} // namespace zelvora
