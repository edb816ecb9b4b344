#pragma once

#include "models/contact.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace zelvora {

class ContactPhotoCard;
class ContactReadView;
class KeyedRowColumn;

// One contact in the detail pane, keyed by its id: a read view, or the editor whose every change
// is written 500 ms after the last one. The owner makes a new view for another id and hands a
// re-read record of the same id to `setContact`, which leaves the fields as they are.
class ContactDetailView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAutoSaveMs = 500;
    static inline const QString kAddIndustry = QStringLiteral("__add_industry");

    ContactDetailView(const Contact& contact, std::function<void(const Contact&)> onSaved,
                      std::function<void()> onDeleted, QWidget* parent = nullptr);
    // A pending edit is written before the fields go.
    ~ContactDetailView() override;

    const QString& key() const { return _contact.id; }
    const Contact& contact() const { return _contact; }
    void setContact(const Contact& contact);

    bool editing() const { return _editing; }
    void setEditing(bool editing);
    bool autoSaving() const { return _autoSaving; }
    bool autoSaved() const { return _autoSaved; }
    bool savePending() const;

    // Whether a contact opens in the editor: no name of any kind, no e-mail address, no phone.
    static bool startsInEditMode(const Contact& contact);
    // The country picker's values after "—": a stored name outside the list first, then the list.
    static QStringList countryChoices(const QString& current);
    // The community picker's values after "—": custom names, names in use, then the current one.
    static QStringList industryChoices(const QStringList& custom, const QList<Contact>& contacts, const QString& current);

  private:
    void _hydrate();
    void _buildEditor();
    void _rebuild();
    void _rebuildIndicator();
    void _rebuildPickers();
    void _rebuildLists();
    void _fixTabOrder();
    QWidget* _field(QLineEdit* edit, const QString& labelKey, const QString& hintKey = {});
    QLabel* _section(const QString& key);
    void _askIndustry();
    void _scheduleAutoSave();
    void _onSaveTimer();
    // False when the store refused the record; the reason is shown and the fields keep the edit.
    // The record of what the fields hold now (blank links left out).
    Contact _record() const;
    bool _doSave(bool silent);
    bool _save();
    void _delete();

    Contact _contact;
    std::function<void(const Contact&)> _onSaved;
    std::function<void()> _onDeleted;

    QLineEdit* _name = nullptr;
    QLineEdit* _englishName = nullptr;
    // No field of their own: written back trimmed at each save.
    QString _first, _last;
    QLineEdit* _org = nullptr;
    QLineEdit* _kakao = nullptr;
    QString _country;
    QPlainTextEdit* _note = nullptr;
    QList<ContactField> _emails, _phones, _urls;
    QList<ContactAddress> _addresses;
    QString _photoPath, _cardPath;
    bool _editing = false;
    QTimer* _saveTimer = nullptr;
    bool _autoSaving = false;
    bool _autoSaved = false;
    bool _deleted = false;
    QStringList _customIndustries;

    QStackedWidget* _modes = nullptr;
    ContactReadView* _readView = nullptr;
    QLabel* _editName = nullptr;
    QLabel* _indicator = nullptr;
    QComboBox* _countryBox = nullptr;
    QString _countryKey, _industryKey;
    QLabel* _countryLabel = nullptr;
    QComboBox* _industryBox = nullptr;
    KeyedRowColumn* _emailRows = nullptr;
    KeyedRowColumn* _phoneRows = nullptr;
    KeyedRowColumn* _urlRows = nullptr;
    KeyedRowColumn* _addressRows = nullptr;
    QVBoxLayout* _column = nullptr;
    ContactPhotoCard* _photoCard = nullptr;
};

} // namespace zelvora
