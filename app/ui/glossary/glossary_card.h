#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace zelvora {

class SettingsSwitch;

struct GlossaryCardParams {
    QColor accent;
    QColor background;
    QPlainTextEdit* editor = nullptr;
    QString help;
    QString icon;
    // "tavir", "refine", or a Korean box's key.
    QString slotKey;
    QString lang;
    QString title;
    // Korean polish boxes only: the box whose switch the card carries.
    std::optional<int> box;
};

// One glossary text with its title, help line and text-management menu. The editor stays the
// dialog's; the card only shows it.
class GlossaryCard : public QFrame {
    Q_OBJECT
  public:
    explicit GlossaryCard(const GlossaryCardParams& params, QWidget* parent = nullptr);

    const GlossaryCardParams& params() const { return _p; }
    QToolButton* menuButton() const { return _menuButton; }
    // The menu entry of a value: "save", "restore", "preset_save", "preset_load", "clear".
    QAction* menuAction(const QString& value) const;
    SettingsSwitch* boxSwitch() const { return _switch; }
    QLabel* boxState() const { return _state; }

    // Reads the box switch and the glossary font size again.
    void refresh();

  Q_SIGNALS:
    void menuChosen(const QString& value);

  private:
    GlossaryCardParams _p;
    QToolButton* _menuButton = nullptr;
    QMenu* _menu = nullptr;
    SettingsSwitch* _switch = nullptr;
    QLabel* _state = nullptr;
};

} // namespace zelvora
