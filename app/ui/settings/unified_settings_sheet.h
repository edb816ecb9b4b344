#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zelvora {

class MobileHomePage;
class SettingsSwitch;

// The unified settings sheet of the home page: the app lock, the theme, the sync modes and the
// sync network, other translators' suggestions, the minutes entry, the language and the rows
// that open the settings screens of the rest of the application. It keeps no state of its own:
// everything it shows is read again from the home page, the stores and the services whenever it
// refreshes, which it does after each change.
class UnifiedSettingsSheet : public QWidget {
    Q_OBJECT
  public:
    // The sync mode buttons of the sheet's right-aligned slot; tests may replace the factory.
    static std::function<QWidget*(QWidget* parent)>& syncModeButtons();

    // The header chip for the toolkit's version text ("1.0.3+95": version, then the build
    // number); the fixed "QRV_1844_Ver_1.0 · 574" when there is none.
    static QString versionChipText(const QString& applicationVersion);
    // The build number as the chip shows it: its remainder modulo 1000 unless that is 0.
    static QString buildText(const QString& buildNumber);

    explicit UnifiedSettingsSheet(MobileHomePage* home, QWidget* parent = nullptr);

    void refresh();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What tests and the home page look at.
    QAbstractButton* row(const QString& id) const { return _rows.value(id); }
    QStringList rowIds() const { return _rowOrder; }
    SettingsSwitch* lockSwitch() const { return _lock; }
    SettingsSwitch* suggestionSwitch() const { return _sug; }
    SettingsSwitch* minutesSwitch() const { return _minutes; }
    QPushButton* colorChip() const { return _colorChip; }
    QPushButton* einkChip() const { return _einkChip; }
    QRadioButton* netRadio(const QString& mode) const { return _netRadios.value(mode); }
    QString versionText() const;
    QAbstractButton* closeButton() const { return _close; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _header();
    QWidget* _switchRow(const QString& title, const QString& subtitle, SettingsSwitch** out, const QString& icon = {});
    QWidget* _themeRow();
    QWidget* _netModeSection();
    void _navRow(QVBoxLayout* column, const QString& id, const QString& icon, const QString& title,
                 std::function<void(MobileHomePage*)> action);
    QCoro::Task<> _toggleLock();
    QCoro::Task<> _chooseNetMode(QString mode);
    void _loadNetMode();

    QPointer<MobileHomePage> _home;
    QWidget* _scroll = nullptr;
    QWidget* _content = nullptr;
    QHash<QString, QAbstractButton*> _rows;
    QStringList _rowOrder;
    SettingsSwitch* _lock = nullptr;
    SettingsSwitch* _sug = nullptr;
    SettingsSwitch* _minutes = nullptr;
    QPushButton* _colorChip = nullptr;
    QPushButton* _einkChip = nullptr;
    QButtonGroup* _netGroup = nullptr;
    QHash<QString, QRadioButton*> _netRadios;
    QLabel* _version = nullptr;
    QAbstractButton* _close = nullptr;
    bool _lockBusy = false;
    bool _netLoading = false;
};

} // namespace zelvora
