#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

class QWidget;

namespace zelvora {

// The screens' side of the document-location guide: the update with its confirmation, progress
// and result messages, the view that makes sure a current guide exists, the guide viewer and
// what a tapped guide link does.
class DocLocationUi {
  public:
    // True when a new guide was written.
    static QCoro::Task<bool> updateWithUi(QWidget* context);
    // Updates first when the stored guide is not current, then publishes its path for a viewer.
    // Fails with the workspace service's error when no workspace is active.
    static QCoro::Task<> viewWithUi(QWidget* context);
    // Pushes the guide viewer for `path` on the navigator of `from` (else the desk navigator).
    static void openViewer(QWidget* from, const QString& path);
    // A guide link opens its book or folder inside the application; any other link is ignored,
    // never handed to the system.
    static void followGuideLink(QWidget* context, const QUrl& uri);
};

} // namespace zelvora
