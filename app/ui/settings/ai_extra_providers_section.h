#pragma once

#include "services/ai/ai_provider_settings.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class AiKeyLed;
class SettingsSwitch;

// One extra provider being edited; its id never changes.
class AiExtraRow : public QFrame {
    Q_OBJECT
  public:
    static AiExtraRow* from(const AiProvider& provider);
    // A new row: "ai" and the microseconds since 1970 as its id, an empty key, switched on.
    static AiExtraRow* preset(const QString& name, const QString& url, const QString& model);
    static AiExtraRow* blank() { return preset({}, {}, {}); }

    AiProvider toProvider() const;
    void setNarrow(bool narrow);
    void refresh();

    QString id() const { return _id; }
    bool enabled() const { return _enabled; }
    QLineEdit* nameField() const { return _name; }
    QLineEdit* urlField() const { return _url; }
    QLineEdit* modelField() const { return _model; }
    QLineEdit* keyField() const { return _key; }
    AiKeyLed* led() const { return _led; }
    SettingsSwitch* enableSwitch() const { return _switch; }
    QToolButton* deleteButton() const { return _delete; }
    QToolButton* eyeButton() const { return _eye; }
    QLabel* warningLine() const { return _warn; }

  Q_SIGNALS:
    void edited();
    void deleteRequested(AiExtraRow* row);

  private:
    AiExtraRow(QString id, const QString& name, const QString& url, const QString& model, const QString& key, bool enabled);
    void _place();

    QString _id;
    bool _enabled = true;
    bool _showKey = false;
    bool _narrow = false;
    QLineEdit* _name;
    QLineEdit* _url;
    QLineEdit* _model;
    QLineEdit* _key;
    QWidget* _nameBox;
    QWidget* _urlBox;
    QWidget* _modelBox;
    QWidget* _keyBox;
    AiKeyLed* _led;
    SettingsSwitch* _switch;
    QToolButton* _delete;
    QToolButton* _eye;
    QLabel* _warn;
};

// The extra providers of the AI settings dialog: header with the "n / 10" counter and the add
// menu, the hint, then one row per provider. Nothing is stored before the dialog's Save.
class AiExtraProvidersSection : public QWidget {
    Q_OBJECT
  public:
    explicit AiExtraProvidersSection(const QList<AiProvider>& stored, QWidget* parent = nullptr);

    const QList<AiExtraRow*>& rows() const { return _rows; }
    QList<AiProvider> providers() const;
    void setNarrow(bool narrow);
    // Appends a row from preset `index` of the add menu; -1 appends a blank row.
    void addPreset(int index);

    QToolButton* addButton() const { return _add; }
    QLabel* counter() const { return _counter; }
    QMenu* addMenu() const { return _menu; }

  Q_SIGNALS:
    // A row was added, deleted or edited.
    void edited();

  private:
    void _append(AiExtraRow* row);
    void _remove(AiExtraRow* row);
    void _refreshHeader();

    QList<AiExtraRow*> _rows;
    QVBoxLayout* _rowsBox = nullptr;
    QToolButton* _add = nullptr;
    QLabel* _counter = nullptr;
    QMenu* _menu = nullptr;
    bool _narrow = false;
};

} // namespace zelvora
