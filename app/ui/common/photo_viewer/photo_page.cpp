/*
 * Shows one fetched picture, or an icon with a text when there is none. The constructor builds
 * both layers and then starts the fetch; its answer arrives in _show, which leaves the loading
 * state once, picks the layer and emits ready.
 */
#include "ui/common/photo_viewer/photo_page.h"

#include "services/settings/l10n_service.h"
#include "ui/preview/mobile_doc_page.h"
#include "ui/preview/zoomable_image.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvora {

PhotoPage::PhotoPage(const QString& ref, PhotoFetch fetch, QWidget* parent) : QWidget(parent), _ref(ref) {
    setObjectName(QStringLiteral("photoPage"));
    _image = new ZoomableImage(this);
    _broken = new QWidget(this);
    _broken->setObjectName(QStringLiteral("photoPageBrokenBox"));
    // Lets presses on the message reach the image widget beneath it.
    _broken->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(_broken);
    column->addStretch(1);
    _brokenIcon = new QLabel(_broken);
    _brokenIcon->setObjectName(QStringLiteral("photoPageBroken"));
    _brokenIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(_brokenIcon);
    _brokenText = new QLabel(_broken);
    _brokenText->setObjectName(QStringLiteral("photoPageBrokenText"));
    _brokenText->setAlignment(Qt::AlignCenter);
    _brokenText->setWordWrap(true);
    _brokenText->setTextFormat(Qt::PlainText);
    QFont f = _brokenText->font();
    f.setPixelSize(14);
    _brokenText->setFont(f);
    column->addWidget(_brokenText);
    column->addStretch(1);
    QColor pale(Qt::white);
    pale.setAlphaF(0.54f);
    setBrokenColor(pale);
    _broken->hide();

    // Started last, since a fetch that answers at once runs _show inside this constructor, and
    // _show needs the image and labels. An empty `fetch` falls back to reading `ref` as a file
    // path.
    if (!fetch) fetch = photoFileFetch();
    QPointer<PhotoPage> self(this);
    // The guarded pointer covers a fetch that calls back after the page is gone, whatever it does
    // with the context.
    fetch(ref, this, [self](PhotoPicture picture) {
        if (self) self->_show(picture);
    });
}

QString PhotoPage::problemText(PhotoProblem problem) {
    if (problem == PhotoProblem::none) return {};
    return L10nService::instance().tr(problem == PhotoProblem::missing ? QStringLiteral("photoViewerMissing")
                                                                       : QStringLiteral("photoViewerDamaged"));
}

// The icon is a pixmap with the colour drawn in, so it is rendered anew, while the text takes its
// colour from the palette.
void PhotoPage::setBrokenColor(const QColor& color) {
    _brokenIcon->setPixmap(docPageIcon(QStringLiteral("broken_image"), color, kBrokenIconPx)
                               .pixmap(kBrokenIconPx, kBrokenIconPx));
    QPalette pal = _brokenText->palette();
    pal.setColor(QPalette::WindowText, color);
    _brokenText->setPalette(pal);
}

void PhotoPage::_show(const PhotoPicture& picture) {
    // The first answer settles the page; later ones are ignored.
    if (_state != State::loading) return;
    _state = picture.image.isNull() ? State::broken : State::shown;
    // A null image that comes with problem none becomes damaged, so a broken page always has a
    // problem to name.
    _problem = _state == State::broken && picture.problem == PhotoProblem::none ? PhotoProblem::damaged : picture.problem;
    _image->setImage(picture.image);
    _brokenText->setText(problemText(_problem));
    _broken->setVisible(_state == State::broken);
    Q_EMIT ready(_state);
}

void PhotoPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds these two, so they are placed here: at 400 pixels wide the image gets all
    // 400 and the message 352, starting at 24.
    _image->setGeometry(rect());
    _broken->setGeometry(rect().adjusted(24, 0, -24, 0));
}

} // namespace zelvora
