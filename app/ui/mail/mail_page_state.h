#pragma once

#include "models/email_account.h"
#include "models/mail_body.h"
#include "models/mail_header_item.h"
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
#include <optional>

namespace zelvora {

// What the mail screen holds while it is open: the view, its list, the selection, the open
// message and the panes.
struct MailPageState {
    std::optional<EmailAccount> _account;
    QString _view = QStringLiteral("INBOX");
    std::optional<QString> _userFolderId;
    std::optional<QString> _imapPath;
    QList<MailHeaderRef> _messages;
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
    int _composeSeq = 0;
    bool _narrowOpen = false;
    bool _compactBuild = false;
    QList<MailDraftListItem> _drafts;
    bool _draftsServerLoading = false;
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
    std::optional<QString> _unifiedKind;
    std::optional<QString> _partialError;
    bool _bgRefreshing = false;

    bool isSelected(const MailHeaderItem* h) const;
};

} // namespace zelvora
