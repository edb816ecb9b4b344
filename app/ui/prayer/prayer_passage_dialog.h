#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace zelvora {

// The passage editor of the gem tab: a passage and its source. Closes its overlay with a map of
// "passage" and "source", each trimmed; Cancel closes it with nothing.
class PrayerPassageDialog : public QWidget {
    Q_OBJECT
  public:
    PrayerPassageDialog(const QString& title, const QString& source, const QString& fieldLabel, const QString& text,
                        QWidget* parent = nullptr);

    QPlainTextEdit* passageField() const { return _passage; }
    QLineEdit* sourceField() const { return _source; }

  private:
    QPlainTextEdit* _passage = nullptr;
    QLineEdit* _source = nullptr;
};

} // namespace zelvora
