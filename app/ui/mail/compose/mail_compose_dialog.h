#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "models/mail_local_draft.h"
#include "models/mail_template.h"
#include "services/mail/mail_template_fill.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

struct MailDraft;

class ContactsAutocomplete;
class MailComposeDialog;
class MailBodyTokenIndex;
class SnackBarHost;

// What a compose starts as; its name is what a draft keeps as its mode.
enum class ComposeMode { create, reply, forward };
QString composeModeName(ComposeMode mode);

// Lets the mail screen's inline pane reach the compose it shows: the compose attaches itself when
// it opens and lets go when it closes.
class MailComposeHandle : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // The attached compose, or none.
    MailComposeDialog* attachedState() const { return _compose; }
    // A compose is attached and has not closed.
    bool isAttached() const;
    // The inline pane's compose continues in a floating window under the same draft; completes at
    // once when nothing is attached.
    QCoro::Task<> popOut();
    // The template goes into the attached compose as its own template button would put it there,
    // asking before it replaces a subject; nothing happens when nothing is attached.
    QCoro::Task<> insertTemplate(MailTemplate t);

  private:
    friend class MailComposeDialog;
    QPointer<MailComposeDialog> _compose;
};

// How a compose is opened: the named arguments of the control and of MailComposeDialog::show.
struct MailComposeOptions {
    ComposeMode mode = ComposeMode::create;
    // The message replied to or forwarded, and its fetched body.
    std::optional<MailHeaderItem> source;
    std::optional<MailBody> sourceBody;
    QStringList initialAttachments;
    std::optional<QString> initialTo;
    std::optional<QString> initialSubject;
    std::optional<QString> initialBody;
    // show only: a modal dialog (a phone page on a narrow window) instead of a floating window.
    bool fullScreen = false;
    // The control is the content of a floating window, or the mail screen's inline pane; both
    // close through onClose instead of closing a dialog.
    bool floating = false;
    bool inlinePane = false;
    std::function<void(bool sent)> onClose;
    QPointer<MailComposeHandle> handle;
    // A draft being reopened: its texts, attachments, account and id win over everything above.
    std::optional<MailLocalDraft> draft;
    // Inserted once the signature is in, keeping a subject that was given.
    std::optional<MailTemplate> initialTemplate;
};

// The compose's state, under the names the other compose steps use. Some fields belong to steps
// that come later (drafts, the address book, signatures, placeholders, AI) and keep their
// initial values until then.
struct MailComposeDialogState {
    QLineEdit* _to = nullptr;
    QLineEdit* _cc = nullptr;
    QLineEdit* _subject = nullptr;
    QPlainTextEdit* _body = nullptr;
    QStringList _attachments;
    bool _bodyTouched = false;
    bool _sending = false;
    bool _aiBusy = false;
    std::optional<QString> _error;
    bool _showCc = false;
    bool _bookOpen = false;
    QString _bookTarget = QStringLiteral("to");
    std::optional<QString> _bookGroup;
    QString _bookQuery;
    bool _savingDraft = false;
    std::optional<QString> _signatureId;
    std::optional<QString> _sigBlock;
    std::optional<QString> _quoteAnchor;
    std::optional<MtplValues> _senderValues;
    QStringList _unfilled;
    bool _placeholderBarHidden = false;
    std::optional<QString> _templateLang;
    QString _draftId;
    QString _snapshot;
    QTimer* _autoSaveTimer = nullptr;
    std::optional<QDateTime> _lastAutoSave;
    std::optional<QDateTime> _lastServerPush;
    bool _closed = false;
    QPointer<SnackBarHost> _messenger;
    bool _phoneLayout = false;
    EmailAccount _account;
    QString _trSrc = QStringLiteral("auto");
    QString _trTgt = QStringLiteral("en");
    bool _trPrefsLoaded = false;
};

// The one form in which the user writes a mail: new, reply or forward, or one that another screen
// prepared. Laid out as a modal dialog, a phone page below kPhoneBelow, or (floating, inline) as
// the content of a window or pane that closes it through onClose.
class MailComposeDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPhoneBelow = 900;
    static constexpr int kModalWidth = 640;
    static constexpr int kModalHeight = 520;
    // From this window width the address book stands beside the modal form instead of over it.
    static constexpr int kBookBesideFrom = 1140;
    static constexpr std::chrono::seconds autoSaveDelay{10};

    MailComposeDialog(EmailAccount account, MailComposeOptions options = {}, QWidget* parent = nullptr);
    ~MailComposeDialog() override;

    // Opens a compose over `context`'s window and completes when it closes: true when the mail
    // was sent, false when closed without sending, none when its window went away. A floating
    // window unless `fullScreen` asks for the modal dialog.
    static QCoro::Task<std::optional<bool>> show(QWidget* context, EmailAccount account, MailComposeOptions options = {});
    using QWidget::show;

    // Tests watch the calls in place of the compose; an empty function restores it.
    using Presenter = std::function<QCoro::Task<std::optional<bool>>(QWidget* context, const EmailAccount& account,
                                                                     const MailComposeOptions& options)>;
    static void setPresenterForTests(Presenter presenter);
    // The time the autosave reads; tests move it instead of waiting. Empty: the system clock.
    static void setClockForTests(std::function<QDateTime()> clock);
    static QDateTime _now();
    static bool _isImapAccount(const EmailAccount& account);

    // The subject with the prefix ("Re: ", "Fwd: ") unless it already starts with it, any case.
    static QString _withPrefix(const QString& prefix, const QString& subject);
    // The entries of a To or Cc text, split at "," and ";", trimmed, empty ones dropped; order and
    // duplicates stay. The recipient chips read the text by the same rule.
    static QStringList _parseAddresses(const QString& text);
    // The first entry that is neither a bare address nor "Name <address>", or holds CR, LF or NUL:
    // the entry the chips mark invalid.
    static std::optional<QString> _invalidRecipient(const QStringList& entries);
    // The source date as the quote header shows it.
    static QString _quoteDate(const std::optional<QDateTime>& date);

    const MailComposeDialogState& state() const { return _st; }
    const MailComposeOptions& options() const { return _options; }

    // Rebuilds the frame around the form for the host and window width.
    void build();
    void _finish(bool sent);
    void _switchAccount(const EmailAccount& account);
    void _sendToSelf();
    void _pickAttachment();
    QCoro::Task<> _pickLibraryAttachment();
    void _removeAttachment(const QString& path);
    QCoro::Task<> _send();
    // The mail as it goes to these recipients; a reply names the message it answers and its thread.
    MailDraft _outgoing(const QStringList& to, const QStringList& cc) const;

    // Drafts: the content as one text, whether it changed since the last save, and its record.
    QString _snap() const;
    bool _isDirty() const;
    bool _isImap() const { return _isImapAccount(_st._account); }
    MailLocalDraft _currentDraft() const;
    void _onEdited();
    QCoro::Task<> _autoSave();
    QCoro::Task<> _saveDraft();
    void _saveOnClose();
    QCoro::Task<> _popOut();

    // Quitting: every open changed compose stores its draft on the device, and the program waits
    // for those writes (and saves of composes closed just before) at most `limit` in all.
    static void _keepAllForQuit(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // A workspace switch: composes of the workspace left store their drafts there and close.
    static void _keepAllForSwitch();

    // Signatures and templates in the body.
    bool _isReplyMode() const { return _options.mode != ComposeMode::create; }
    QCoro::Task<MtplValues> _sender();
    QCoro::Task<> _setSignature(std::optional<QString> id, bool initial = false, bool onlyIfFound = false);
    QCoro::Task<> _initSignatureAndTemplate();
    QCoro::Task<> _openSignatureManager();
    QCoro::Task<> _openTemplatePicker();
    QCoro::Task<> _insertTemplate(MailTemplate t, bool askSubject = true, bool initial = false);
    // Replaces the body's text, moving the selection with a change before it and leaving it for a
    // change after it.
    void _replaceBodyKeepingCursor(const QString& text);

    // The AI toolbar: translating and proofreading the body.
    QWidget* _composeAiToolbar();
    void _loadTrPrefs();
    void _saveTrPrefs();
    QCoro::Task<> _translateBody();
    QCoro::Task<> _proofreadBody();
    // The answer's dialog over the compose: "cancel", "append" or "replace", none when dismissed.
    QCoro::Task<std::optional<QString>> _aiResultDialog(bool proofread, QString text);
    QScrollArea* aiStrip() const { return _aiStrip; }
    QDialog* aiResultDialog() const { return _aiDialog; }

    // Placeholders still in the subject and body: the bar of chips and the ways to fill them.
    QString _fillLang() const;
    void _recomputeUnfilled();
    void _applyValues(const MtplValues& values);
    QCoro::Task<> _openTokenMenu(QString key, QWidget* chip);
    QCoro::Task<std::optional<QString>> _askTokenValue(QString key, QString lang);
    void _selectToken(const QString& key);
    void _fillToken(const QString& key, const QString& value);
    QCoro::Task<> _fillAllDialog();
    QCoro::Task<> _autoFill();
    // The date picker: today selected, 1 January five years back to 1 January ten years ahead.
    QCoro::Task<std::optional<QDate>> _pickDate();
    QWidget* placeholderBar() const { return _phBar; }

    // The address book: whether it covers the form, the panel, and adding its pick.
    bool _addressBookOverlay() const;
    void _addAddressFromBook(const QString& address);

    QSize sizeHint() const override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Layout { floating, phone, modal };
    Layout _layoutFor() const;
    void _rebuildFrame(Layout layout);
    int _screenWidth() const;
    static QString _titleFor(ComposeMode mode);
    QWidget* _titleRow(QWidget* parent);
    QWidget* _fromSelector(QWidget* parent, double fontSize = 11);
    QWidget* _buildFloating();
    QWidget* _buildPhone();
    QWidget* _buildModal();
    QWidget* _contentRow(bool wide, QWidget* parent);
    QWidget* _contentRowWide(bool wide, QWidget* parent);
    QWidget* _leftColumn(bool phone = false, bool typing = false);
    QWidget* _actionButtons(QWidget* parent);
    QWidget* _attachmentChip(const QString& path, QWidget* parent);
    QWidget* _autoSavedHint(QWidget* parent);
    void _templateSigButtons(QHBoxLayout* bar);
    void _refreshSignatureFace();
    void _fillSignatureMenu();
    void _rebuildAiToolbar();
    QCoro::Task<> _aiRequest(bool proofread);
    void _placeholderBar();
    void _placeholderButtons(QBoxLayout* row);
    void _refreshHint();
    void _refresh();
    QWidget* _addressBookPanel(QWidget* parent);
    void _toggleBook(const QString& target);
    void _setBook(bool open, const QString& target);
    void _refreshBookSummary();
    void _placeChips(bool phone);
    void _refreshAttachments();
    void _initContent();
    QString _buildQuoteBody(const MailHeaderItem& source, const std::optional<MailBody>& body);
    QString _buildForwardBody(const MailHeaderItem& source, const std::optional<MailBody>& body);
    bool _typing() const;
    bool _stillShown() const;

    struct SnapParts {
        QString to, cc, subject, body;
        QStringList attachments;
        bool operator==(const SnapParts&) const = default;
    };
    SnapParts _snapParts() const;
    static QString _snapText(const SnapParts& parts);
    // `_snapshot` and the fields it was made of.
    void _markSaved(const SnapParts& parts);
    std::optional<SnapParts> _savedParts;
    static QList<QPointer<MailComposeDialog>>& _open();
    static int& _localSavesRunning();
    bool _keepInOwnDatabase();

    const EmailAccount _initialAccount;
    // The database of the workspace the compose opened in: its draft is kept there.
    std::weak_ptr<void> _database;
    const MailComposeOptions _options;
    MailComposeDialogState _st;
    Layout _layout = Layout::modal;
    bool _built = false;

    QVBoxLayout* _root = nullptr;
    QWidget* _frame = nullptr;
    // The form's own widgets live across rebuilds; the frame around them is made again.
    QWidget* _form = nullptr;
    QWidget* _ccRow = nullptr;
    ContactsAutocomplete* _toField = nullptr;
    ContactsAutocomplete* _ccField = nullptr;
    QToolButton* _toBook = nullptr;
    QToolButton* _ccBook = nullptr;
    QVBoxLayout* _toChipsSlot = nullptr;
    QVBoxLayout* _ccChipsSlot = nullptr;
    QPointer<QLabel> _bookSummary;
    QPushButton* _ccToggle = nullptr;
    QWidget* _attachBar = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QLabel* _attachCount = nullptr;
    QLabel* _errorLabel = nullptr;
    QList<QPointer<QWidget>> _busyControls;
    QPointer<QPushButton> _sendButton;
    QPointer<QPushButton> _draftButton;
    QPointer<QAction> _draftAction;
    QPointer<QLabel> _hint;
    QWidget* _phBar = nullptr;
    // What the bar shows, so a refresh that changes nothing keeps its chips.
    QString _phShown;
    // The body's placeholder keys, re-read per edited block; it lives with the body's document.
    QPointer<MailBodyTokenIndex> _bodyTokens;
    QScrollArea* _aiStrip = nullptr;
    QPointer<QDialog> _aiDialog;
    QToolButton* _signatureButton = nullptr;
};

} // namespace zelvora
