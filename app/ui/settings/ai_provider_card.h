#pragma once

#include "services/ai/ai_presets.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace zelvora {

class SettingsSwitch;

// The eleven-pixel status lamp of a provider key.
class AiKeyLed : public QWidget {
    Q_OBJECT
  public:
    enum class State { none, ready, mismatch };
    explicit AiKeyLed(QWidget* parent = nullptr);
    // Amber with the warning as tooltip, else green when a key is present, else grey.
    void set(bool hasKey, const std::optional<QString>& warning);
    State state() const { return _state; }
    QSize sizeHint() const override { return {17, 17}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    State _state = State::none;
};

// Two pieces in one row (shares `fa` and `fb`, `gap` apart) on windows at least 600 wide, else
// one above the other at full width.
class AiPair : public QWidget {
    Q_OBJECT
  public:
    AiPair(QWidget* a, QWidget* b, int fa = 2, int fb = 3, int gap = 8, Qt::Alignment cross = Qt::AlignTop,
           QWidget* parent = nullptr);
    void setNarrow(bool narrow);
    bool narrow() const { return _narrow; }

  private:
    QBoxLayout* _box;
    QWidget* _a;
    QWidget* _b;
    int _fa, _fb;
    Qt::Alignment _cross;
    bool _narrow = false;
};

// Windows narrower than this stack the pairs and show the dialog full screen.
inline constexpr int kAiNarrowWidth = 600;
bool aiNarrow(const QWidget* anyInWindow);

// The warning texts of a key that does not fit its URL.
QString aiKeyWarn(const QString& vendor, const QString& url);
std::optional<QString> aiKeyWarnFor(const QString& url, const QString& key);

// A label over a dense outlined line edit; with `obscure` the text shows as "•". The outline comes
// from aiFieldSheet(), set once on a window that holds such fields.
QString aiFieldSheet();
QWidget* aiLabeledField(QLineEdit* field, const QString& hint, const QString& label, bool obscure = false,
                        QWidget* suffix = nullptr);

// The drop-down of provider presets that writes into a URL and a model field, and the chip of the
// current choice below it.
class AiQuickPicker : public QWidget {
    Q_OBJECT
  public:
    AiQuickPicker(QList<AiPreset> presets, QLineEdit* url, QLineEdit* model, const QColor& accent,
                  QWidget* parent = nullptr);
    QComboBox* combo() const { return _combo; }
    QLabel* chip() const { return _chip; }
    void pick(int index);
    void refreshChip();

  private:
    QList<AiPreset> _presets;
    QPointer<QLineEdit> _url;
    QPointer<QLineEdit> _model;
    QComboBox* _combo;
    QLabel* _chip;
};

// The fields and flags a card shows; the dialog owns them.
struct AiProviderFields {
    QLineEdit* url = nullptr;
    QLineEdit* model = nullptr;
    QLineEdit* key = nullptr;
    bool keyShown = false;
    // The secondary provider's switch; the primary is always on.
    bool enabled = true;
};

// The primary or the secondary provider's card of the AI settings dialog.
class AiProviderCard : public QFrame {
    Q_OBJECT
  public:
    enum class Role { primary, secondary };
    AiProviderCard(Role role, AiProviderFields& fields, QWidget* parent = nullptr);

    // Lamp, warning, chip, menu button, echo mode, dimming and rim after any change.
    void refresh();
    void setNarrow(bool narrow);

    Role role() const { return _role; }
    AiKeyLed* led() const { return _led; }
    QLabel* warningLine() const { return _warn; }
    // Shown while keys can be kept for this session only.
    QLabel* sessionOnlyLine() const { return _sessionOnly; }
    QLabel* noteLine() const { return _noteText; }
    QToolButton* eyeButton() const { return _eye; }
    QToolButton* modelMenuButton() const { return _menuButton; }
    AiQuickPicker* quickPicker() const { return _picker; }
    SettingsSwitch* enableSwitch() const { return _switch; }
    QWidget* body() const { return _body; }
    AiPair* pair() const { return _pair; }
    // The model menu as it is built when its button is pressed.
    QMenu* buildModelMenu();

    // A localised error under the field, or none.
    static void setFieldError(QLineEdit* field, const QString& error);
    static QString fieldError(const QLineEdit* field);

  Q_SIGNALS:
    // A switch or eye press, a picked preset or model: the dialog republishes its draft.
    void edited();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildModelField(QWidget* host);

    Role _role;
    AiProviderFields& _f;
    QColor _accent;
    AiKeyLed* _led = nullptr;
    QLabel* _title = nullptr;
    QLabel* _warn = nullptr;
    QLabel* _noteIcon = nullptr;
    QLabel* _noteText = nullptr;
    QLabel* _sessionOnly = nullptr;
    QToolButton* _eye = nullptr;
    QToolButton* _menuButton = nullptr;
    AiQuickPicker* _picker = nullptr;
    SettingsSwitch* _switch = nullptr;
    QWidget* _body = nullptr;
    QWidget* _modelField = nullptr;
    AiPair* _pair = nullptr;
    QGraphicsOpacityEffect* _fade = nullptr;
    QPointer<QMenu> _menu;
};

} // namespace zelvora
