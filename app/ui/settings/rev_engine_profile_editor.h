#pragma once

#include "services/analysis/rev_engine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace zelvora {

// The engine profile editor: edits one of the user's own profiles, or starts a new own profile
// from any engine. Its Save gives the profile to store; a custom key rides along under "key" for
// the store to move into the credential store.
class RevEngineProfileEditor : public QWidget {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;

    RevEngineProfileEditor(const RevEngine& engine, bool edit, QWidget* parent = nullptr);

    // The starting profile of an engine that has none (an AI target, the revision-check key).
    static Json startingProfile(const RevEngine& engine);
    // Opens the editor over `from`; the profile to store, or none when cancelled.
    static QCoro::Task<std::optional<Json>> open(QWidget* from, const RevEngine& engine, bool edit);

    // The profile as Save would store it; none (with the field marked) when the URL or key is refused.
    std::optional<Json> profile();

    QLineEdit* field(const QString& name) const { return _fields.value(name); }
    QComboBox* choice(const QString& name) const;
    QCheckBox* jsonMode() const { return _json; }
    QWidget* keyRow() const { return _keyRow; }
    QLabel* error() const { return _error; }

  private:
    QLineEdit* _addField(const QString& name, const QString& label, const QString& text, const QString& hint = {});
    QComboBox* _addChoice(const QString& name, const QString& label, const QStringList& options, const QString& stored);
    QString _choiceValue(const QString& name) const;

    Json _source;
    QString _id;
    QHash<QString, QLineEdit*> _fields;
    QHash<QString, QComboBox*> _choices;
    // A stored choice that is none of the options stays unless the user picks another.
    QHash<QString, QString> _unlisted;
    QCheckBox* _json = nullptr;
    QWidget* _keyRow = nullptr;
    QLabel* _error = nullptr;
    QFormLayout* _form = nullptr;
};

} // namespace zelvora
