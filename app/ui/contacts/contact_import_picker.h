#pragma once

#include "services/contacts/contact_import_service.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <vector>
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
    // The positions that match, in list order: what setQuery keeps. Touches nothing of the model
    // but its candidates and keys, so a copy of them may run it on a worker.
    static QList<int> matching(const QList<ContactImportCandidate>& candidates, const QHash<int, ContactSearchKeys>& keys,
                               const QString& query);
    const QHash<int, ContactSearchKeys>& ownKeys() const { return _keys; }
    // Shows these positions (from `matching`).
    void setVisible(QList<int> positions);
    const QList<int>& visible() const { return _visible; }
    QSet<int> picked() const;
    bool isPicked(int position) const { return position >= 0 && position < int(_ticked.size()) && _ticked[position]; }
    int pickedCount() const { return _pickedCount; }
    // Ticks or unticks the candidate at that position of the whole list; duplicates stay unticked.
    void toggle(int position);
    // The visible candidates that are not duplicates; all of them ticked, or none when all were.
    QList<int> selectable() const;
    bool hasSelectable() const { return _visibleSelectable > 0; }
    bool allSelectablePicked() const { return _visibleSelectable > 0 && _visibleTicked == _visibleSelectable; }
    void toggleAllSelectable();
    int duplicates() const { return _duplicates; }
    int count() const { return int(_candidates.size()); }

  Q_SIGNALS:
    void pickedChanged();

  private:
    const ContactSearchKeys& _keysAt(int position) const;
    static const ContactSearchKeys& _keysAt(const QList<ContactImportCandidate>& candidates,
                                            const QHash<int, ContactSearchKeys>& keys, int position);
    static bool _matches(const ContactSearchKeys& k, const QString& lowered, const QString& digits);
    void _count();
    const QList<ContactImportCandidate>& _candidates;
    QHash<int, ContactSearchKeys> _keys; // for candidates that came without theirs
    QList<int> _visible;
    // Flags by position: a picker may hold hundreds of thousands, and sets of that size cost the
    // screen to fill and to free.
    std::vector<char> _ticked;
    std::vector<char> _shown;
    int _pickedCount = 0;
    int _visibleSelectable = 0;
    int _visibleTicked = 0;
    int _duplicates = 0;
};

// The picker's content: header, search, select all with its summary, the list, the buttons.
class ContactImportPicker : public QWidget {
    Q_OBJECT
  public:
    // From this many candidates on, a search runs on a worker.
    static constexpr int kSearchOnWorkerFrom = 20'000;

    ContactImportPicker(QList<ContactImportCandidate> candidates, const QString& title, QWidget* parent = nullptr);
    ~ContactImportPicker() override;
    ContactCandidateModel* model() const { return _model; }
    QListView* list() const { return _list; }

  private:
    void _refresh();
    void _search(const QString& query);

    QList<ContactImportCandidate> _candidates;
    // Only the newest search's answer is shown.
    quint64 _searchGeneration = 0;
    ContactCandidateModel* _model = nullptr;
    QLineEdit* _searchBox = nullptr;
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
