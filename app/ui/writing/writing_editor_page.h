#pragma once

#include "ui/writing/writing_editor_panel.h"

#include <QPointer>
#include <QWidget>

namespace zelvora {

class DeskNavigator;

// A page of the desk navigator holding the writing editor of one file, keyed by its path: the
// close button leaves the page, a rename shows a fresh panel over the new path.
class WritingEditorPage : public QWidget {
    Q_OBJECT
  public:
    explicit WritingEditorPage(const QString& path, QWidget* parent = nullptr);

    QString path() const { return _path; }
    WritingEditorPanel* panel() const { return _panel; }

    // Shows the writing on `nav`: its page again when it is open there, else a new page.
    static WritingEditorPage* open(DeskNavigator* nav, const QString& path);

  private:
    void _show(const QString& path);

    QString _path;
    QPointer<WritingEditorPanel> _panel;
};

// Until the My Research tree brings its own, the desk frame opens the writings asked for through
// `refTrayOpenRequest` and `openEditorFileRequest` on the desk navigator.
class WritingEditorHost : public QObject {
    Q_OBJECT
  public:
    explicit WritingEditorHost(QObject* parent);
};

} // namespace zelvora
