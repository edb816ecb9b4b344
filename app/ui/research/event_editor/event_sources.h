#pragma once

#include "services/research/board/research_cards.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace zelvora {

// What the event editor keeps for its two source blocks while it is open.
struct RsSourcesState {
    // One flag for both blocks: every row shows its plain text and a delete mark.
    bool editMode = false;
    // The add dialog's text, shared by both blocks and cleared around each use.
    QString addText;
};

// The editor's working copy as a sources block sees it. `rebuild` redraws the editor; the block it
// is called from may be deleted by it, so the editor replaces its blocks with deleteLater.
struct RsSourcesCopy {
    const ResearchEvent& event;  // the event being edited: its id, title and "srcRefs"
    const QStringList& links;    // the working links, only read
    RsSourcesState& state;
    std::function<void()> rebuild;
};

// One source list of the event being edited, changed in place: a header with the count, the
// language label and the Edit switch, a row per source in its most useful form, and the Add chip.
QWidget* rsSrcBlock(const RsSourcesCopy& copy, QStringList& list, const QString& langLabel, QWidget* parent);

// The first web address of a source line (it ends at white space, ")", "]", "」" or "』"); empty
// when there is none.
QString rsFirstWebAddress(const QString& line);

// The dialog that asks for one more source; accepted with its trimmed text.
class RsAddSourceDialog : public QDialog {
    Q_OBJECT
  public:
    RsAddSourceDialog(QString& text, QWidget* parent);
    QPlainTextEdit* field() const { return _field; }
    QPushButton* addButton() const { return _add; }
    QPushButton* cancelButton() const { return _cancel; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _fit();

    QString& _text;
    QPlainTextEdit* _field;
    QPushButton* _add;
    QPushButton* _cancel;
};

} // namespace zelvora
