#pragma once

#include "models/email_account.h"
#include "models/mail_template.h"
#include "services/mail/mail_template_fill.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvora {

// Opens the signature manager for the account whose sender values the preview uses, and
// completes when it closes. Nothing opens when the caller is gone once the signatures loaded.
QCoro::Task<> showMailSignatureManager(QWidget* context, std::optional<EmailAccount> account);

// The signature manager: the signatures, an editor with a live preview, and each account's
// defaults for new mail and replies.
class MailSignatureManager : public QDialog {
    Q_OBJECT
  public:
    MailSignatureManager(QWidget* parent, std::optional<EmailAccount> account);

    const std::optional<QString>& selectedId() const { return _selectedId; }
    bool dirty() const { return _dirty; }
    const MtplValues& previewValues() const { return _previewValues; }

    void _load(const std::optional<MailSignature>& signature);
    QCoro::Task<> _select(MailSignature signature);
    QCoro::Task<> _new();
    void _saveCurrent();
    QCoro::Task<> _delete();
    void _reset();
    void _insertToken(const QString& key);
    void _markDirty();
    QCoro::Task<> _close();
    std::optional<EmailAccount> _account() const;
    static bool _uiKo();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _build();
    void _list();
    void _pickerRow();
    void _editor();
    void _defaults();
    QComboBox* _defaults_dd(const EmailAccount& account, bool reply, QWidget* parent);
    void _setLang(const QString& lang);
    void _renderPreview();
    QCoro::Task<> _fetchPreviewValues();
    // Unsaved edits before the editor changes: true to go on (saved or dropped as the user said).
    QCoro::Task<bool> _settleUnsaved();

    std::optional<EmailAccount> _givenAccount;
    std::optional<QString> _selectedId;
    QString _lang;
    bool _dirty = false;
    bool _loading = false;
    bool _narrow = false;
    MtplValues _previewValues;

    QWidget* _listHost = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QWidget* _editorBox = nullptr;
    QLabel* _editorEmpty = nullptr;
    QLineEdit* _nameCtrl = nullptr;
    QComboBox* _langDrop = nullptr;
    QPlainTextEdit* _bodyCtrl = nullptr;
    QPushButton* _resetButton = nullptr;
    QPushButton* _deleteButton = nullptr;
    QPushButton* _saveButton = nullptr;
    QLabel* _previewCaption = nullptr;
    QLabel* _preview = nullptr;
    QWidget* _defaultsHost = nullptr;
    QVBoxLayout* _defaultsLayout = nullptr;
};

} // namespace zelvora
