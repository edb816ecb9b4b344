#pragma once

#include "services/records/holy_place.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace zelvora {

// Writes one note of the journal; closes with the text (untrimmed) on Save, with nothing on back.
class NoteEditorScreen : public QWidget {
    Q_OBJECT
  public:
    NoteEditorScreen(HolyPlace place, QString initialText, QWidget* parent = nullptr);

    // Pushes the editor on the navigator of `from` and gives what it closed with.
    static QCoro::Task<std::optional<QString>> open(QWidget* from, HolyPlace place, QString initialText);

    QPlainTextEdit* _c() const { return _edit; }
    // The moment of writing: year. month. day. HH:mm.
    static QString nowLine(const QDateTime& at);
    void save();
    void back();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    HolyPlace _place;
    QPlainTextEdit* _edit = nullptr;
    QLabel* _now = nullptr;
};

} // namespace zelvora
