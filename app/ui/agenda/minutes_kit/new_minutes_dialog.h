#pragma once

#include "services/agenda/minutes_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvora {

struct NewMinutesArgs {
    // Ids of the minutes documents there are; none: every entry counts for the proposed title.
    std::optional<QSet<QString>> existingIds;
    // The stored entry of the document being edited; none for a new document.
    std::optional<MinutesStore::Json> init;
    // The document `init` belongs to: its own entry never counts for its running number.
    QString initDocId;
    QString initTitle;
};

// The meeting details of a minutes document. Changes nothing itself: the caller stores what it
// gives ("title", "titleEn", "author", "at", "no", "inst").
class NewMinutesDialog : public QWidget {
    Q_OBJECT
  public:
    using Json = MinutesStore::Json;

    struct State {
        QString title, titleEn, author, number;
        std::optional<QDateTime> at;
        QString inst;
        QString lastComposed;
    };

    NewMinutesDialog(State state, NewMinutesArgs args, QWidget* parent = nullptr);

    // The state an opening starts from, before the dialog is shown.
    static State initialState(const NewMinutesArgs& args);

    State state() const;
    void chooseInstitution(const QString& id);
    void setWhen(const QDateTime& at);
    // The date picker, then the time picker.
    QCoro::Task<> pickWhen();
    QCoro::Task<> editInstitutions();
    void confirm();

  private:
    void _fillInstitutions();
    void _showWhen();

    State _state;
    NewMinutesArgs _args;
    QLineEdit* _title = nullptr;
    QLineEdit* _titleEn = nullptr;
    QLineEdit* _author = nullptr;
    QLineEdit* _number = nullptr;
    QPushButton* _when = nullptr;
    QComboBox* _institution = nullptr;
};

// Nothing when cancelled or when `context` is gone before the dialog shows.
QCoro::Task<std::optional<QMap<QString, QString>>> showNewMinutesDialog(QWidget* context, NewMinutesArgs args);

} // namespace zelvora
