/*
 * Builds the form for adding or editing a mail account and runs its three actions: finding server
 * settings, testing the connection and saving. Choices such as protocol, encryption and progress
 * live in member variables that _refresh copies into the widgets, while names, hosts, ports and
 * the password live in the text fields themselves. Discovery and testing are coroutines that
 * report back by changing those members and redrawing, and each checks that the dialog still
 * exists after its wait. Testing and saving share _validate and _buildAccount, so both work from
 * the same reading of the form. Code that changes a member shown in the form has to call _refresh,
 * and _discoverStatus as well for the box under the address.
 */
#include "ui/mail/email_account_dialog.h"

#include "repositories/email_account_repository.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Where the settings were found, in words; each key written out so the tables can be checked.
QString eadSourceLabel(const QString& source) {
    const L10nService& t = L10nService::instance();
    if (source == QLatin1String("builtin")) return t.tr(QStringLiteral("madSrc_builtin"));
    if (source == QLatin1String("domain")) return t.tr(QStringLiteral("madSrc_domain"));
    if (source == QLatin1String("ispdb")) return t.tr(QStringLiteral("madSrc_ispdb"));
    if (source == QLatin1String("mx")) return t.tr(QStringLiteral("madSrc_mx"));
    if (source == QLatin1String("guess")) return t.tr(QStringLiteral("madSrc_guess"));
    // A source without a wording of its own is shown as its raw name.
    return source;
}

QLabel* eadLabel(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(text, parent);
    // Labels here also carry error texts and discovered provider names. Plain text keeps any
    // markup in them from being interpreted, which a QLabel would otherwise do by its own
    // detection.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

QLabel* eadSection(const QString& key, QWidget* parent) {
    QLabel* label = eadLabel(l10n().tr(key), parent, QStringLiteral("font-weight:600;margin-top:8px;"));
    return label;
}

// Adds a caption and, below it, an edit field to the given column. The name becomes the object
// name by which the field can be found.
QLineEdit* eadField(QVBoxLayout* column, QWidget* parent, const QString& name, const QString& label, const QString& hint) {
    column->addWidget(eadLabel(label, parent, QStringLiteral("color:#555;font-size:12px;")));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    column->addWidget(edit);
    return edit;
}

// takeAt hands the item over to the caller, so it is deleted here, while its widget goes through
// deleteLater and lives until control is back in the event loop. Widgets inside a nested layout
// would stay behind, which is why the status rows and the discovery box are added as one widget
// each.
void eadClear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

// Empty text or anything that is not a whole number gives the fallback: " 143 " gives 143, "14x"
// gives the fallback.
int eadPort(const QString& text, int fallback) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : fallback;
}

} // namespace

EmailAccountDialog::EmailAccountDialog(std::optional<EmailAccount> existing, QWidget* parent)
    : QDialog(parent), _existing(std::move(existing)) {
    setObjectName(QStringLiteral("emailAccountDialog"));
    setModal(true);
    const L10nService& t = l10n();
    setWindowTitle(t.tr(_existing ? QStringLiteral("emailDialogEditTitle") : QStringLiteral("emailDialogAddTitle")));
    // A new account starts as IMAP with SSL and outgoing STARTTLS. The ports 993 and 587 filled in
    // further down belong to these choices and have to change with them.
    _incomingType = _existing ? _existing->incomingType : QStringLiteral("imap");
    _incomingSsl = _existing ? _existing->incomingSsl : true;
    _outgoingSecurity = _existing ? _existing->outgoingSecurity : QStringLiteral("starttls");

    auto* outer = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("mail"), QColor(0x15, 0x65, 0xC0), 22, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(eadLabel(windowTitle(), this, QStringLiteral("font-size:17px;font-weight:600;")), 1);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    // The scroll area is 20 pixels wider than its content, which leaves room for the vertical
    // scroll bar.
    content->setFixedWidth(560);
    auto* column = new QVBoxLayout(content);
    scroll->setWidget(content);
    scroll->setMinimumWidth(580);
    outer->addWidget(scroll, 1);

    column->addWidget(eadSection(QStringLiteral("emailSectionBasic"), content));
    _displayName = eadField(column, content, QStringLiteral("emailDisplayName"), t.tr(QStringLiteral("emailFieldDisplayName")),
                            t.tr(QStringLiteral("emailFieldDisplayNameHint")));
    column->addWidget(eadLabel(t.tr(QStringLiteral("emailFieldEmail")), content, QStringLiteral("color:#555;font-size:12px;")));
    auto* emailRow = new QHBoxLayout;
    _email = new QLineEdit(content);
    _email->setObjectName(QStringLiteral("emailAddress"));
    _email->setPlaceholderText(QStringLiteral("name@example.com"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The filter lets the dialog notice when the address field loses focus, which can start a
    // discovery without the button.
    _email->installEventFilter(this);
    emailRow->addWidget(_email, 1);
    _discoverButton = new QPushButton(QStringLiteral("\u2728 ") + t.tr(QStringLiteral("madButton")), content);
    _discoverButton->setObjectName(QStringLiteral("emailDiscover"));
    _discoverButton->setAutoDefault(false);
    emailRow->addWidget(_discoverButton);
    column->addLayout(emailRow);
    // Stays empty until _discoverStatus fills it with the progress, the settings found or the
    // notice that there are none.
    _discoverBox = new QWidget(content);
    _discoverLayout = new QVBoxLayout(_discoverBox);
    _discoverLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_discoverBox);
    _username = eadField(column, content, QStringLiteral("emailUsername"), t.tr(QStringLiteral("emailFieldUsername")),
                         t.tr(QStringLiteral("emailFieldUsernameHint")));
    column->addWidget(eadLabel(t.tr(QStringLiteral("emailFieldPassword")), content, QStringLiteral("color:#555;font-size:12px;")));
    auto* passwordRow = new QHBoxLayout;
    _password = new QLineEdit(content);
    _password->setObjectName(QStringLiteral("emailPassword"));
    _password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(_password, 1);
    _eye = new QPushButton(content);
    _eye->setObjectName(QStringLiteral("emailShowPassword"));
    _eye->setAutoDefault(false);
    _eye->setFlat(true);
    passwordRow->addWidget(_eye);
    column->addLayout(passwordRow);
    column->addWidget(eadLabel(t.tr(QStringLiteral("emailPasswordWarning")), content, QStringLiteral("color:#888;font-size:11px;")));

    column->addWidget(eadSection(QStringLiteral("emailSectionIncoming"), content));
    auto* typeRow = new QHBoxLayout;
    _imap = new QRadioButton(QStringLiteral("IMAP"), content);
    _imap->setObjectName(QStringLiteral("emailImap"));
    _pop3 = new QRadioButton(QStringLiteral("POP3"), content);
    _pop3->setObjectName(QStringLiteral("emailPop3"));
    typeRow->addWidget(_imap);
    typeRow->addWidget(_pop3);
    typeRow->addStretch(1);
    column->addLayout(typeRow);
    auto* inRow = new QHBoxLayout;
    auto* inHostColumn = new QVBoxLayout;
    _incomingHost = eadField(inHostColumn, content, QStringLiteral("emailIncomingHost"), t.tr(QStringLiteral("emailFieldHost")), {});
    auto* inPortColumn = new QVBoxLayout;
    _incomingPort = eadField(inPortColumn, content, QStringLiteral("emailIncomingPort"), t.tr(QStringLiteral("emailFieldPort")), {});
    _incomingPort->setInputMethodHints(Qt::ImhDigitsOnly);
    inRow->addLayout(inHostColumn, 3);
    inRow->addLayout(inPortColumn, 1);
    column->addLayout(inRow);
    _ssl = new QCheckBox(t.tr(QStringLiteral("emailFieldSsl")), content);
    _ssl->setObjectName(QStringLiteral("emailSsl"));
    column->addWidget(_ssl);
    // Off does not mean clear text: the connection then requires STARTTLS.
    _sslHint = eadLabel(t.tr(QStringLiteral("emailFieldSslOffHint")), content, QStringLiteral("color:#888;font-size:11px;"));
    column->addWidget(_sslHint);

    column->addWidget(eadSection(QStringLiteral("emailSectionOutgoing"), content));
    auto* outRow = new QHBoxLayout;
    auto* outHostColumn = new QVBoxLayout;
    _outgoingHost = eadField(outHostColumn, content, QStringLiteral("emailOutgoingHost"), t.tr(QStringLiteral("emailFieldSmtpHost")),
                             QStringLiteral("smtp.example.com"));
    auto* outPortColumn = new QVBoxLayout;
    _outgoingPort = eadField(outPortColumn, content, QStringLiteral("emailOutgoingPort"), t.tr(QStringLiteral("emailFieldPort")), {});
    _outgoingPort->setInputMethodHints(Qt::ImhDigitsOnly);
    outRow->addLayout(outHostColumn, 3);
    outRow->addLayout(outPortColumn, 1);
    column->addLayout(outRow);
    auto* securityRow = new QHBoxLayout;
    securityRow->addWidget(eadLabel(t.tr(QStringLiteral("emailFieldOutgoingSecurity")), content));
    _security = new QComboBox(content);
    _security->setObjectName(QStringLiteral("emailSecurity"));
    // The second argument is the value kept in _outgoingSecurity and stored with the account, and
    // the label is only for reading. The ports in the labels are the ones setOutgoingSecurity
    // fills in, so the two places have to agree.
    _security->addItem(QStringLiteral("STARTTLS (587)"), QStringLiteral("starttls"));
    _security->addItem(QStringLiteral("SSL/TLS (465)"), QStringLiteral("ssl"));
    _security->addItem(t.tr(QStringLiteral("emailSecurityNone")) + QStringLiteral(" (25)"), QStringLiteral("none"));
    securityRow->addWidget(_security, 1);
    column->addLayout(securityRow);

    _results = new QWidget(content);
    _resultsLayout = new QVBoxLayout(_results);
    _resultsLayout->setContentsMargins(0, 6, 0, 0);
    column->addWidget(_results);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _testButton = new QPushButton(t.tr(QStringLiteral("emailTestButton")), this);
    _testButton->setObjectName(QStringLiteral("emailTest"));
    _cancelButton = new QPushButton(this);
    _cancelButton->setObjectName(QStringLiteral("emailCancel"));
    _saveButton = new QPushButton(t.tr(QStringLiteral("commonSave")), this);
    _saveButton->setObjectName(QStringLiteral("emailSave"));
    _saveButton->setStyleSheet(QStringLiteral("QPushButton{background:#1565C0;color:white;border-radius:4px;padding:6px 14px;}"
                                              "QPushButton:disabled{background:#90A4AE;}"));
    for (QPushButton* b : {_testButton, _cancelButton, _saveButton}) {
        // Push buttons in a QDialog are auto-default, so Enter in a text field would press one of
        // them. With this off, Enter in the address field starts only the discovery.
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    outer->addLayout(actions);

    // The fields are filled before the signals are connected. Otherwise setting the stored address
    // would run the username handler while the username is still empty, and count as typing.
    if (_existing) {
        _displayName->setText(_existing->displayName);
        _email->setText(_existing->emailAddress);
        _username->setText(_existing->username);
        _password->setText(_existing->password);
        _incomingHost->setText(_existing->incomingHost);
        _incomingPort->setText(QString::number(_existing->incomingPort));
        _outgoingHost->setText(_existing->outgoingHost);
        _outgoingPort->setText(QString::number(_existing->outgoingPort));
    } else {
        _incomingPort->setText(QStringLiteral("993"));
        _outgoingPort->setText(QStringLiteral("587"));
    }

    if (_existing && _existing->username == _existing->emailAddress) _autoUsername = _existing->username;
    connect(_email, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (_usernameFollows()) _setAutoUsername(text);
    });
    connect(_email, &QLineEdit::returnPressed, this, &EmailAccountDialog::_discover);
    connect(_discoverButton, &QPushButton::clicked, this, &EmailAccountDialog::_discover);
    connect(_eye, &QPushButton::clicked, this, [this] {
        _showPassword = !_showPassword;
        _refresh();
    });
    // clicked is sent for the user's clicks but not for setChecked. With toggled, each _refresh
    // that changes the buttons would run setIncomingType and overwrite a port that was stored or
    // discovered.
    connect(_imap, &QRadioButton::clicked, this, [this] { setIncomingType(QStringLiteral("imap")); });
    connect(_pop3, &QRadioButton::clicked, this, [this] { setIncomingType(QStringLiteral("pop3")); });
    // Switching SSL changes neither the port nor the protocol, so a port typed by hand survives
    // it.
    connect(_ssl, &QCheckBox::toggled, this, [this](bool on) {
        _incomingSsl = on;
        _sslHint->setVisible(!on);
    });
    // activated ignores the setCurrentIndex in _refresh, so a stored port such as 2525 stays until
    // the user picks an entry.
    connect(_security, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { setOutgoingSecurity(_security->itemData(index).toString()); });
    connect(_testButton, &QPushButton::clicked, this, &EmailAccountDialog::_onTest);
    // During a test this button stops the test and leaves the dialog open. Only outside a test
    // does it close the dialog, and _refresh changes its text to match.
    connect(_cancelButton, &QPushButton::clicked, this, [this] {
        if (_testing) _stopTest();
        else reject();
    });
    connect(_saveButton, &QPushButton::clicked, this, &EmailAccountDialog::_onSave);
    _refresh();
    _discoverStatus();
}

EmailAccountDialog::~EmailAccountDialog() = default;

// Leaving the address field starts a discovery only for a new account, while both host fields are
// empty, when the address has a usable domain and when it is not the address looked up last. Going
// in and out of the field again with the same text therefore does not repeat the lookup. The call
// is queued so that the focus change is over before the form is altered.
bool EmailAccountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _email && event->type() == QEvent::FocusOut && !_existing && _incomingHost->text().trimmed().isEmpty() &&
        _outgoingHost->text().trimmed().isEmpty() && mailDomainOf(_email->text()) && _email->text().trimmed() != _lastDiscovered)
        QMetaObject::invokeMethod(this, &EmailAccountDialog::_discover, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

// The username may be replaced while it is blank or still exactly what the dialog last put there.
// One typed character that makes it differ from _autoUsername ends the following, and emptying the
// field starts it again.
bool EmailAccountDialog::_usernameFollows() const {
    const QString name = _username->text();
    return name.trimmed().isEmpty() || (_autoUsername && name == *_autoUsername);
}

// Both have to be written together, because _usernameFollows compares the field with the
// remembered value. Setting the field alone would make the dialog's own text look like the user's.
void EmailAccountDialog::_setAutoUsername(const QString& name) {
    _autoUsername = name;
    _username->setText(name);
}

// Replaces the port with the usual one for the protocol over SSL, 995 for POP3 and 993 otherwise,
// and turns SSL on to go with it. Code that already has a port of its own sets the members
// directly, as _runDiscovery does.
void EmailAccountDialog::setIncomingType(const QString& type) {
    _incomingType = type;
    _incomingPort->setText(type == QStringLiteral("pop3") ? QStringLiteral("995") : QStringLiteral("993"));
    _incomingSsl = true;
    _refresh();
}

// Fills in the port that goes with the choice: 465 for "ssl", 25 for "none" and 587 for anything
// else. A port typed before is overwritten.
void EmailAccountDialog::setOutgoingSecurity(const QString& security) {
    _outgoingSecurity = security;
    _outgoingPort->setText(security == QStringLiteral("ssl") ? QStringLiteral("465")
                           : security == QStringLiteral("none") ? QStringLiteral("25")
                                                                : QStringLiteral("587"));
    _refresh();
}

// Copies the state members into the widgets and rebuilds the result lines from nothing, so it can
// be called after any change. It leaves the contents of the text fields alone, which means typed
// input is not lost.
void EmailAccountDialog::_refresh() {
    const L10nService& t = l10n();
    // The two radio buttons exclude each other because they have the same parent. Qt does not let
    // the checked button of such a group be unchecked directly, so on a change to POP3 it is the
    // next line that clears IMAP.
    _imap->setChecked(_incomingType != QStringLiteral("pop3"));
    _pop3->setChecked(_incomingType == QStringLiteral("pop3"));
    _incomingHost->setPlaceholderText(_incomingType == QStringLiteral("pop3") ? QStringLiteral("pop.example.com") : QStringLiteral("imap.example.com"));
    {
        // Blocked so that copying the state does not come back through the toggled handler. That
        // handler also shows or hides the hint, so the hint is set separately below.
        const QSignalBlocker block(_ssl);
        _ssl->setChecked(_incomingSsl);
    }
    _sslHint->setVisible(!_incomingSsl);
    const int index = _security->findData(_outgoingSecurity);
    _security->setCurrentIndex(index < 0 ? 0 : index);
    _password->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setText(_showPassword ? QStringLiteral("\U0001F648") : QStringLiteral("\U0001F441"));
    _discoverButton->setEnabled(!_discovering);
    _testButton->setEnabled(!_testing);
    _saveButton->setEnabled(!_testing);
    _cancelButton->setText(t.tr(_testing ? QStringLiteral("emailTestStop") : QStringLiteral("commonCancel")));

    eadClear(_resultsLayout);
    if (_testing) {
        _resultsLayout->addWidget(eadLabel(QStringLiteral("\u23F3 ") + t.tr(QStringLiteral("emailTestingConnection")), _results));
    }
    // Incoming and outgoing are reported on separate lines, so one can succeed while the other
    // fails.
    if (_testResult && !_testing) {
        _resultsLayout->addWidget(_statusLine(t.tr(QStringLiteral("emailTestIncoming")), _testResult->incomingOk, _testResult->incomingError));
        _resultsLayout->addWidget(_statusLine(t.tr(QStringLiteral("emailTestOutgoing")), _testResult->outgoingOk, _testResult->outgoingError));
    }
    // The notice stays through later redraws until the next test clears the flag.
    if (_testStopped && !_testing) {
        QLabel* stopped = eadLabel(t.tr(QStringLiteral("emailTestStopped")), _results, QStringLiteral("color:#EF6C00;"));
        stopped->setObjectName(QStringLiteral("emailTestStoppedLine"));
        _resultsLayout->addWidget(stopped);
    }
    if (_error) {
        QLabel* box = eadLabel(*_error, _results, QStringLiteral("color:#D32F2F;background:#FFEBEE;padding:8px;border-radius:4px;"));
        box->setObjectName(QStringLiteral("emailErrorBox"));
        _resultsLayout->addWidget(box);
    }
}

// The reason is shown only for a failed side, and only when there is one.
QWidget* EmailAccountDialog::_statusLine(const QString& label, bool ok, const std::optional<QString>& error) {
    auto* line = new QWidget(_results);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* mark = eadLabel(ok ? QStringLiteral("\u2714") : QStringLiteral("\u2716"), line,
                            ok ? QStringLiteral("color:#388E3C;font-size:16px;") : QStringLiteral("color:#D32F2F;font-size:16px;"));
    // Without this the narrow label could be squeezed by the text beside it, as eadLabel turns
    // wrapping on.
    mark->setWordWrap(false);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(eadLabel(label, line));
    if (!ok && error) texts->addWidget(eadLabel(*error, line, QStringLiteral("color:#D32F2F;font-size:11px;")));
    row->addLayout(texts, 1);
    return line;
}

// Shows one state at a time, with a running lookup first, then the settings found, then the notice
// that nothing was found. Before the first lookup none of them holds and the box stays empty.
void EmailAccountDialog::_discoverStatus() {
    const L10nService& t = l10n();
    eadClear(_discoverLayout);
    if (_discovering) {
        QLabel* step = eadLabel(QStringLiteral("\u23F3 ") + t.tr(_discoverStep), _discoverBox, QStringLiteral("color:#777;"));
        step->setObjectName(QStringLiteral("emailDiscoverStep"));
        _discoverLayout->addWidget(step);
        return;
    }
    if (_found) {
        auto* box = new QFrame(_discoverBox);
        box->setObjectName(QStringLiteral("emailDiscoverFound"));
        box->setStyleSheet(QStringLiteral("#emailDiscoverFound{background:#E8F5E9;border-radius:6px;}"));
        auto* col = new QVBoxLayout(box);
        const QString headline = t.t(QStringLiteral("madFound"), {{QStringLiteral("provider"), _found->provider},
                                                                  {QStringLiteral("source"), eadSourceLabel(_found->source)}});
        col->addWidget(eadLabel(QStringLiteral("\u2714 ") + headline, box, QStringLiteral("color:#1B5E20;font-weight:600;")));
        // Reads for example "IMAP imap.example.com:993 SSL  ·  SMTP smtp.example.com:587
        // STARTTLS". Without incoming SSL the word is simply left out.
        const QString summary = _found->incomingType.toUpper() + QLatin1Char(' ') + _found->incomingHost + QLatin1Char(':') +
                                QString::number(_found->incomingPort) + (_found->incomingSsl ? QStringLiteral(" SSL") : QString()) +
                                QStringLiteral("  ·  SMTP ") + _found->outgoingHost + QLatin1Char(':') + QString::number(_found->outgoingPort) +
                                QLatin1Char(' ') + _found->outgoingSecurity.toUpper();
        QLabel* summaryLabel = eadLabel(summary, box, QStringLiteral("color:#666;font-size:11px;"));
        summaryLabel->setObjectName(QStringLiteral("emailDiscoverSummary"));
        col->addWidget(summaryLabel);
        if (!_found->noteKey.isEmpty()) col->addWidget(eadLabel(t.tr(_found->noteKey), box, QStringLiteral("color:#8D6E00;font-size:11px;")));
        _discoverLayout->addWidget(box);
        return;
    }
    if (_notFound) {
        QLabel* none = eadLabel(t.tr(QStringLiteral("madNotFound")), _discoverBox, QStringLiteral("color:#B45309;"));
        none->setObjectName(QStringLiteral("emailDiscoverNotFound"));
        _discoverLayout->addWidget(none);
    }
}

void EmailAccountDialog::_setError(std::optional<QString> error) {
    // Whatever failed, the password itself is never shown.
    if (error && !_password->text().isEmpty()) error->replace(_password->text(), QStringLiteral("•••"));
    _error = std::move(error);
    _refresh();
}

// Clears the outcome of the previous lookup before starting, so an old result is not shown beside
// the new progress. The address is remembered here, at the start, so a lookup that finds nothing
// is not repeated each time the field loses focus. Pressing the button or Enter looks the same
// address up again.
void EmailAccountDialog::_discover() {
    const QString address = _email->text().trimmed();
    if (!mailDomainOf(address)) {
        _setError(l10n().tr(QStringLiteral("emailErrorBadEmail")));
        return;
    }
    _discovering = true;
    _discoverStep = QStringLiteral("madStepBuiltin");
    _found.reset();
    _notFound = false;
    _error.reset();
    _lastDiscovered = address;
    _refresh();
    _discoverStatus();
    QCoro::Task<> run = _runDiscovery(address);
    // The callback is empty because _runDiscovery puts its outcome into the dialog itself.
    QCoro::connect(std::move(run), this, [] {});
}

// The address is taken by value, since the coroutine goes on after _discover has returned and its
// local string is gone.
QCoro::Task<> EmailAccountDialog::_runDiscovery(QString address) {
    QPointer<EmailAccountDialog> self(this);
    // Progress can be reported after the dialog has closed, so the callback holds a QPointer and
    // does nothing once that is null.
    const std::function<void(const QString&)> step = [self](const QString& key) {
        if (!self) return;
        self->_discoverStep = key;
        self->_discoverStatus();
    };
    std::optional<MailAutoConfig> result;
    try {
        result = co_await discoverMailConfig(address, step);
    } catch (const std::exception&) {
        // A lookup that fails with an exception is treated like one that finds nothing, and the
        // user sees the same notice.
        result.reset();
    }
    // The dialog may have been deleted during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    _discovering = false;
    _found = result;
    _notFound = !result;
    if (result) {
        // Type and security are assigned directly, not through setIncomingType and
        // setOutgoingSecurity, which would put the standard ports in place of the discovered ones.
        // A result with IMAP on port 143 and no SSL would otherwise end up as 993 with SSL.
        _incomingType = result->incomingType;
        _incomingHost->setText(result->incomingHost);
        _incomingPort->setText(QString::number(result->incomingPort));
        _incomingSsl = result->incomingSsl;
        _outgoingHost->setText(result->outgoingHost);
        _outgoingPort->setText(QString::number(result->outgoingPort));
        _outgoingSecurity = result->outgoingSecurity;
        // A username equal to the address is replaced even if the user typed it. Any other typed
        // name is kept.
        if (_usernameFollows() || _username->text().trimmed() == address) _setAutoUsername(result->username);
        if (_displayName->text().trimmed().isEmpty()) _displayName->setText(address);
    }
    _refresh();
    _discoverStatus();
}

// Gives the message for the first problem in the order of the checks, or none when the form can be
// used. The address only needs an "@" here, while _discover asks mailDomainOf for a domain.
// Username and ports are not checked.
std::optional<QString> EmailAccountDialog::_validate() const {
    const L10nService& t = l10n();
    if (_displayName->text().trimmed().isEmpty()) return t.tr(QStringLiteral("emailErrorNeedName"));
    const QString email = _email->text().trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) return t.tr(QStringLiteral("emailErrorBadEmail"));
    if (_incomingHost->text().trimmed().isEmpty() || _outgoingHost->text().trimmed().isEmpty()) return t.tr(QStringLiteral("emailErrorNeedHosts"));
    if (_password->text().isEmpty()) return t.tr(QStringLiteral("emailErrorNeedPassword"));
    return std::nullopt;
}

// An edited account keeps its id, so saving refers to the same account. A new one gets a fresh id
// on each call, so the account that is tested and the one saved later have different ids.
EmailAccount EmailAccountDialog::_buildAccount() const {
    EmailAccount a;
    a.id = _existing ? _existing->id : EmailAccountRepository::newId();
    a.displayName = _displayName->text().trimmed();
    a.emailAddress = _email->text().trimmed();
    a.username = _username->text().trimmed();
    // Not trimmed like the other fields, because spaces at either end can belong to a password.
    a.password = _password->text();
    a.incomingType = _incomingType;
    a.incomingHost = _incomingHost->text().trimmed();
    a.incomingPort = eadPort(_incomingPort->text(), 993);
    a.incomingSsl = _incomingSsl;
    a.outgoingHost = _outgoingHost->text().trimmed();
    a.outgoingPort = eadPort(_outgoingPort->text(), 587);
    a.outgoingSecurity = _outgoingSecurity;
    return a;
}

void EmailAccountDialog::_onTest() {
    if (const std::optional<QString> message = _validate()) {
        _setError(*message);
        return;
    }
    // The number marks this run. Stopping raises _testRun again, so if run 1 is stopped the
    // counter stands at 2, and an answer that arrives for run 1 no longer matches.
    const int run = ++_testRun;
    _testing = true;
    _testStopped = false;
    _testResult.reset();
    _error.reset();
    _refresh();
    QCoro::Task<> test = _runTest(_buildAccount(), run);
    QCoro::connect(std::move(test), this, [] {});
}

// The account is a copy of the form as it was when the test began, so edits made during the test
// do not affect it.
QCoro::Task<> EmailAccountDialog::_runTest(EmailAccount account, int run) {
    QPointer<EmailAccountDialog> self(this);
    const EmailTestResult result = co_await emailService().testAccount(account);
    // Drops the answer when the dialog is gone or the run was stopped. The pointer has to be
    // tested first, because _testRun is a member of the dialog.
    if (!self || _testRun != run) co_return;
    _testing = false;
    _testResult = result;
    _refresh();
}

// Ends the test only for the dialog. The call in progress is not cancelled here; raising the
// counter makes _runTest ignore its answer. Test and Save can be used again at once.
void EmailAccountDialog::_stopTest() {
    ++_testRun;
    _testing = false;
    _testStopped = true;
    _refresh();
}

void EmailAccountDialog::_onSave() {
    if (const std::optional<QString> message = _validate()) {
        _setError(*message);
        return;
    }
    const EmailAccount account = _buildAccount();
    try {
        EmailAccountRepository::instance().upsert(account);
    } catch (const std::exception& e) {
        // A failed store call leaves the dialog open with everything the user entered, so saving
        // can be tried again.
        _setError(QString::fromUtf8(e.what()));
        return;
    }
    // Set only after the store call went through, so a failed save leaves no account here.
    _saved = account;
    // The notice goes to the parent because the dialog is about to close and would take it along.
    // Without a parent there is no notice.
    if (EmailAccountRepository::instance().sessionOnlyPasswords().contains(account.id) && parentWidget())
        TimedSnackBar::showIn(parentWidget(), l10n().tr(QStringLiteral("emailPasswordSessionOnly")));
    accept();
}

QCoro::Task<bool> EmailAccountDialog::show(QWidget* parent, std::optional<EmailAccount> existing) {
    QPointer<EmailAccountDialog> dialog = new EmailAccountDialog(std::move(existing), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself as it closes: its answer is kept as it comes.
    auto answer = std::make_shared<int>(QDialog::Rejected);
    // Connected before the wait below. Qt calls slots in the order they were connected, so the
    // answer is stored before the same signal ends the wait.
    connect(dialog.data(), &QDialog::finished, dialog.data(), [answer](int result) { *answer = result; });
    dialog->open();
    SignalWait closed;
    closed.endOn(dialog.data(), &QDialog::finished);
    co_await closed;
    // Reads the shared answer and not the dialog, which may already be deleted. True means that
    // the account was saved, as _onSave is what accepts the dialog.
    co_return *answer == QDialog::Accepted;
}

} // namespace zelvora
