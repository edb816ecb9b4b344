#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace zelvora {

// The UI-language picker: a search field over the offered languages; a tap switches the UI
// language and asks to close.
class LanguagePickerSheet : public QWidget {
    Q_OBJECT
  public:
    explicit LanguagePickerSheet(QWidget* parent = nullptr);

    // The 27 codes that may be offered, in their fixed order.
    static const QStringList& offeredCodes();
    // Of the available codes, those offered, sorted by native name (code unit by code unit) and
    // kept when the trimmed, lower-cased query is found in the native name, English name or code.
    static QStringList codesFor(const QStringList& available, const QString& query);

    QStringList shownCodes() const { return _shown; }
    QLineEdit* searchField() const { return _search; }
    QListWidget* list() const { return _list; }
    QToolButton* closeButton() const { return _close; }
    // Chooses a row's language, as a tap on it does.
    void choose(const QString& code);

  Q_SIGNALS:
    void closeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _rebuild();

    QLabel* _title = nullptr;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QToolButton* _close = nullptr;
    QString _query;
    QStringList _shown;
};

// Opens the language picker over a screen (82 per cent of its height).
void showLanguagePicker(QWidget* context);

} // namespace zelvora
