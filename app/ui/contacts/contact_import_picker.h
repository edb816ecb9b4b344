#pragma once

#include "services/contacts/contact_import_service.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace zelvora {

// The candidates the search leaves, as check rows; duplicates are listed but never ticked.
class ContactCandidateModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { duplicateRole = Qt::UserRole + 1, subtitleRole, keyRole, positionRole };
    explicit ContactCandidateModel(const QList<ContactImportCandidate>& candidates, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Keeps the candidates whose name, organisation, e-mail address or phone digits match.
    void setQuery(const QString& query);
    bool matches(int position, const QString& query) const;
    const QList<int>& visible() const { return _visible; }
    const QSet<int>& picked() const { return _picked; }
    // Ticks or unticks the candidate at that position of the whole list; duplicates stay unticked.
    void toggle(int position);
    // The visible candidates that are not duplicates; all of them ticked, or none when all were.
    QList<int> selectable() const;
    void toggleAllSelectable();
    int duplicates() const { return _duplicates; }
    int count() const { return int(_candidates.size()); }

  Q_SIGNALS:
    void pickedChanged();

  private:
    const ContactSearchKeys& _keysAt(int position) const;
    const QList<ContactImportCandidate>& _candidates;
    QHash<int, ContactSearchKeys> _keys; // for candidates that came without theirs
    QList<int> _visible;
    QSet<int> _picked;
    int _duplicates = 0;
};

// The picker's content: header, search, select all with its summary, the list, the buttons.
class ContactImportPicker : public QWidget {
    Q_OBJECT
  public:
    ContactImportPicker(QList<ContactImportCandidate> candidates, const QString& title, QWidget* parent = nullptr);
    ContactCandidateModel* model() const { return _model; }
    QListView* list() const { return _list; }

  private:
    void _refresh();

    QList<ContactImportCandidate> _candidates;
    ContactCandidateModel* _model = nullptr;
    QLineEdit* _search = nullptr;
    QCheckBox* _all = nullptr;
    QLabel* _summary = nullptr;
    QListView* _list = nullptr;
    QLabel* _none = nullptr;
    QPushButton* _import = nullptr;
};

// A dialog of 560 by 680 inside the window from 720 px wide, the whole window below that.
class ContactImportOverlay : public ModalOverlay {
    Q_OBJECT
  public:
    static constexpr int kFullScreenBelow = 720;
    ContactImportOverlay(QWidget* host, QWidget* content);
    QRect panelGeometry() const override;
};

// The positions of the ticked candidates in list order, or nothing when the picker was closed.
QCoro::Task<std::optional<QList<int>>> showContactImportPicker(QWidget* context, QList<ContactImportCandidate> candidates,
                                                               QString title);

} // namespace zelvora
