#pragma once

#include "services/records/journey_data.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace zelvora {

// One reference row of the stop editor, with the object it was made from (none for an added row).
struct JrnEditorRow {
    QString title;
    QString locator;
    QString url;
    std::optional<nlohmann::ordered_json> from;
};

// The editor's working copy of a stop: its display values and its references.
struct JrnEditorCopy {
    QString name;
    QString from;
    QString to;
    QString place;
    QString event;
    QList<JrnEditorRow> rows;
};

// The longest texts the editor stores: a name, place, date or reference field, and a description.
constexpr int kJrnEditorFieldMax = 2000;
constexpr int kJrnEditorEventMax = 20000;

JrnEditorCopy jrnEditorCopyOf(const JourneyStop& stop);
// Why the copy cannot be stored (a text beyond its bound), localised; none when it can.
std::optional<QString> jrnEditorRefusal(const JrnEditorCopy& copy);
// The values the editor hands to JourneyEdits::save: the texts trimmed under the UI language's
// keys and the references, rows without title and address left out.
nlohmann::ordered_json jrnEditorValues(const JrnEditorCopy& copy, bool korean);

// The stop editor dialog: the stop's texts and reference rows, "Restore original" for an edited
// stop, "Cancel" and "Save". Nothing is stored here; the caller reads the outcome.
class JourneyStopEditor : public QDialog {
    Q_OBJECT
  public:
    enum class Outcome { none, save, reset };
    static constexpr int kMaxWidth = 680;

    JourneyStopEditor(const JourneyStop& stop, QWidget* parent = nullptr);
    Outcome outcome() const { return _outcome; }
    // The copy as the fields hold it now.
    JrnEditorCopy copy();

  private:
    void _readFields();
    void _buildRows();
    void _save();

    JrnEditorCopy _copy;
    Outcome _outcome = Outcome::none;
    QLineEdit* _name = nullptr;
    QLineEdit* _from = nullptr;
    QLineEdit* _to = nullptr;
    QLineEdit* _place = nullptr;
    QPlainTextEdit* _event = nullptr;
    QWidget* _rowsBox = nullptr;
    QVBoxLayout* _rowsCol = nullptr;
    QList<std::tuple<QLineEdit*, QLineEdit*, QLineEdit*>> _rowFields;
    QLabel* _error = nullptr;
};

} // namespace zelvora
