#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
#include "models/mail_local_draft.h"
#include "models/mail_template.h"
#include "repositories/mail_draft_repository.h"
#include "services/mail/mail_mailbox_tree.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

class MailComposeHandle;

// How a compose form in the right pane was asked for; `mode` is a compose mode's name.
struct MailInlineCompose {
    EmailAccount account;
    std::optional<MailLocalDraft> draft;
    QString mode = QStringLiteral("create");
    MailHeaderRef source;
    std::optional<MailBody> sourceBody;
    std::optional<MailTemplate> templ;
};

// What the mail screen holds while it is open: the view, its list, the selection, the open
// message and the panes.
struct MailPageState {
    std::optional<EmailAccount> _account;
    QString _view = QStringLiteral("INBOX");
    std::optional<QString> _userFolderId;
    std::optional<QString> _imapPath;
    QList<MailHeaderRef> _messages;
    // How many rows the last load listed; deletions shorten `_messages` but not this, so it still
    // tells whether the list was a whole page of a larger mailbox.
    int _listedRows = 0;
    MailHeaderRef _current;
    std::optional<MailBody> _currentBody;
    // Insertion-ordered.
    QList<MailHeaderRef> _selected;
    std::optional<int> _anchor;
    double _folderPaneW = 200;
    double _listPaneW = 360;
    QStringList _searchTerms;
    bool _loading = false;
    bool _bodyLoading = false;
    std::optional<QString> _listError;
    std::optional<QString> _bodyError;
    std::optional<QString> _vtrText;
    bool _vtrBusy = false;
    QString _vtrSrc = QStringLiteral("auto");
    std::optional<QString> _vtrTgtSaved;
    bool _vtrPrefsLoaded = false;
    // While set, the middle and right panes show templates.
    std::optional<QString> _templateFolderId;
    std::optional<MailTemplate> _template;
    std::optional<MailInlineCompose> _inlineCompose;
    // The page owns it; it outlives every inline form.
    MailComposeHandle* _composeHandle = nullptr;
    // Keys the inline form: every request builds a fresh one.
    int _composeSeq = 0;
    // Narrow layout: the opened message or template replaces the list.
    bool _narrowOpen = false;
    // Closes the narrow layout's open drawer after a pick.
    std::function<void()> _closeFolderPicker;
    bool _readScrolled = false;
    bool _compactBuild = false;
    QList<MailDraftListItem> _drafts;
    bool _draftsServerLoading = false;
    // The latest read of the server's drafts: an older read that ends later is dropped, not shown
    // over the newer one.
    quint64 _draftsServerRead = 0;
    std::optional<QString> _draftsError;
    // Keys of folded folder-tree nodes, kept under "mail_tree_collapsed_v1".
    QSet<QString> _collapsed;
    bool _deleting = false;
    // Anchors context menus.
    std::optional<QPoint> _lastPointerDown;
    int _draftCount = 0;
    bool _narrow = false;
    double _layoutW = 0;
    QSet<int> _pointers;
    std::optional<QDateTime> _pinchUntil;
    QHash<QString, MailAccountBoxes> _boxesByAccount;
    QSet<QString> _boxesLoading;
    // Accounts whose password the screen asked for in this session (no keyring gave it back).
    QSet<QString> _passwordAsked;
    std::optional<QString> _unifiedKind;
    std::optional<QString> _partialError;
    bool _bgRefreshing = false;

    bool isSelected(const MailHeaderItem* h) const;
    void listLoaded(QList<MailHeaderRef> rows) {
        _messages = std::move(rows);
        _listedRows = int(_messages.size());
    }

    bool _draftsSelected() const { return _view == u"DRAFTS" && !_userFolderId && !_imapPath && !_templateFolderId; }
    bool _narrowInner() const {
        if (!_narrow || !_narrowOpen) return false;
        if (_templateFolderId) return _template.has_value();
        return !_draftsSelected() && _current != nullptr;
    }
    bool _narrowReading() const { return _narrowInner() && !_templateFolderId; }
};

} // namespace zelvora
