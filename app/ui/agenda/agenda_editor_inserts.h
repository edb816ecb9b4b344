#pragma once

#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QImage>
#include <QString>

class QWidget;

namespace zelvora {

class DeskNavigator;

// How the editors show an image embed: the file at its path, read as a local file of bounded
// size and scaled to fit 640 by 480; a null image (the placeholder) for anything else.
class AgImageEmbed {
  public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kMaxHeight = 480;
    static QImage load(const QString& path);
    static QString placeholder();
};

// With no editor open: asks for a title, makes the writing, opens it on `navigator` and puts
// the card in once the editor is there.
QCoro::Task<> createWritingAndInsert(QWidget* context, DeskNavigator* navigator, RefCard card);
// The title proposed for a new writing for `card` on `today`.
QString agendaNewWritingTitle(const RefCard& card, const QDate& today);
// Where the gallery button copies pictures; made when missing.
QString agendaImagesFolder();

} // namespace zelvora
