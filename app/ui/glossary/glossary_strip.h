#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zelvora {

class SettingsSwitch;

// An expandable strip at the foot of a glossary tab: the honorific block or the AI replace
// prompt of one language. Both store every keystroke at once.
class GlossaryStrip : public QFrame {
    Q_OBJECT
  public:
    enum class Kind { honorific, replace };

    // The honorific strip shows `first` (terms) and `second` (rule); the replace strip `first`.
    GlossaryStrip(Kind kind, const QString& lang, const QString& nativeName, QPlainTextEdit* first,
                  QPlainTextEdit* second, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    bool expanded() const;
    void setExpanded(bool on);
    SettingsSwitch* honorSwitch() const { return _switch; }
    QPushButton* resetButton() const { return _reset; }

    // Reads the honorific switch again.
    void refresh();

    // The editor texts the store's values give now.
    static QString termsText(const QString& lang);
    static QString replaceText(const QString& lang);

  private:
    void _storeFirst();
    void _storeSecond();
    void _resetToBuiltIn();
    void _setQuietly(QPlainTextEdit* editor, const QString& text);

    Kind _kind;
    QString _lang;
    QPlainTextEdit* _first = nullptr;
    QPlainTextEdit* _second = nullptr;
    QWidget* _body = nullptr;
    QToolButton* _header = nullptr;
    SettingsSwitch* _switch = nullptr;
    QPushButton* _reset = nullptr;
    bool _quiet = false;
};

} // namespace zelvora
