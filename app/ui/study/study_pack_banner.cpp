/*
 * Tells the user that the study data is missing or has a newer version, and runs the download.
 * _check and _get are coroutines that change the state fields and then call _rebuild, which
 * derives texts, visibility and the bar from those fields and the UI language. The offer found by
 * a check is what the download button uses, and a successful download ends in a new check. Both
 * coroutines hold a QPointer, because the banner can be destroyed while they wait.
 */
#include "ui/study/study_pack_banner.h"

#include "services/settings/l10n_service.h"
#include "services/study/study_inventory_service.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {
// One text of the banner: Korean as written in a Korean UI, else the English through the UI table.
QString pick(bool korean, const QString& ko, const QString& en) {
    return korean ? ko : L10nService::instance().tE(en);
}
} // namespace

StudyPackBanner::StudyPackBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studyPackBanner"));
    // A QWidget subclass does not paint a style-sheet background without this attribute. The id
    // selector in the sheet keeps the tint off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#studyPackBanner { background: rgba(33, 150, 243, 0.10); border-radius: 8px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    _headline = new QLabel(this);
    _headline->setWordWrap(true);
    _line = new QLabel(this);
    _line->setWordWrap(true);
    _line->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    _bar = new QProgressBar(this);
    _bar->setTextVisible(false);
    _bar->setMaximumHeight(6);
    column->addWidget(_headline);
    column->addWidget(_line);
    column->addWidget(_bar);
    row->addLayout(column, 1);
    _download = new QPushButton(this);
    _again = new QPushButton(this);
    _again->setFlat(true);
    row->addWidget(_download, 0, Qt::AlignVCenter);
    row->addWidget(_again, 0, Qt::AlignVCenter);
    connect(_download, &QPushButton::clicked, this, [this] { _get(); });
    connect(_again, &QPushButton::clicked, this, [this] { _check(); });
    // Fills in the texts and, with nothing missing or offered yet, hides the strip until the first
    // check answers.
    _rebuild();
    // Deferred to the event loop, so the owner can connect to rebuilt before the check starts.
    QTimer::singleShot(0, this, [this] { _check(); });
}

bool StudyPackBanner::_korean() const {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString StudyPackBanner::_mb(qint64 bytes) {
    // Binary megabytes with one decimal: 1572864 bytes give "1.5".
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

// Results are collected in locals and reach the fields after the wait, once the banner is known to
// exist. A failed check stays silent when the data is already there; without it, the user gets the
// hint to connect.
QCoro::Task<> StudyPackBanner::_check() {
    QPointer<StudyPackBanner> self(this);
    const bool ready = StudyPack::ready();
    std::optional<StudyPackOffer> offer;
    QString message;
    try {
        auto checking = StudyPack::check();
        offer = co_await std::move(checking);
    } catch (const std::exception& e) {
        debugLog("STP", QStringLiteral("banner check: ") + QString::fromUtf8(e.what()));
        if (!ready && self)
            message = pick(_korean(), QStringLiteral("인터넷에 연결되면 자료를 받을 수 있습니다"),
                           QStringLiteral("Connect to the internet to download the study data"));
    }
    if (!self) co_return;
    _missing = !ready;
    _offer = offer;
    _msg = message;
    _rebuild();
}

QCoro::Task<> StudyPackBanner::_get() {
    // A second click during a download ends here, as does a call without an offer.
    if (!_offer || _downloading) co_return;
    QPointer<StudyPackBanner> self(this);
    _downloading = true;
    _progress = 0;
    _msg.clear();
    _rebuild();
    // Captures the guarded pointer, not this, since progress may arrive after the banner is gone.
    // A total of 0 counts as no progress instead of dividing by zero; 30 of 120 gives 0.25.
    auto onProgress = [self](qint64 done, qint64 total) {
        if (!self) return;
        self->_progress = total > 0 ? double(done) / double(total) : 0;
        self->_rebuild();
    };
    auto downloading = StudyPack::download(*_offer, onProgress);
    const std::optional<QString> error = co_await std::move(downloading);
    // Stands before the self test because the inventory is shared: it has to be reset for the new
    // data even if the banner was closed meanwhile.
    if (!error) StudyInventoryService::instance().reset();
    if (!self) co_return;
    _downloading = false;
    const bool korean = _korean();
    if (!error)
        _msg = pick(korean, QStringLiteral("Study 자료를 받았습니다"), QStringLiteral("Study data downloaded"));
    else if (*error == QLatin1String("net"))
        _msg = pick(korean, QStringLiteral("인터넷 연결이 끊겼습니다. 다시 시도해 주세요"),
                    QStringLiteral("Connection lost. Please try again"));
    else
        _msg = pick(korean, QStringLiteral("받지 못했습니다"), QStringLiteral("Could not download"));
    _rebuild();
    // _missing and _offer still describe the time before the download, so they are determined
    // again.
    if (!error) co_await _check();
}

void StudyPackBanner::_rebuild() {
    const bool korean = _korean();
    const bool shown = _missing || _offer || !_msg.isEmpty();
    setVisible(shown);
    _headline->setText(_missing ? pick(korean, QStringLiteral("Study 자료(어원·참조 주소)는 처음 한 번 받아야 합니다"),
                                       QStringLiteral("The study data (word origins, references, dictionary) needs a one-time download"))
                                : pick(korean, QStringLiteral("Study 자료 새 판이 있습니다"),
                                       QStringLiteral("A new version of the study data is available")));
    _line->setText(_msg);
    _line->setVisible(!_msg.isEmpty());
    _bar->setVisible(_downloading);
    // A bar without a value runs until the first file is in.
    _bar->setRange(0, _progress > 0 ? 1000 : 0);
    // The range has 1000 steps, so a progress of 0.42 sets 420.
    _bar->setValue(int(_progress * 1000));
    const bool offerButton = _offer && !_downloading;
    _download->setVisible(offerButton);
    if (_offer)
        _download->setText(korean ? QStringLiteral("받기 (약 ") + _mb(_offer->size()) + QStringLiteral(" MB)")
                                  : L10nService::instance().tF(QStringLiteral("Download (about {0} MB)"), {_mb(_offer->size())}));
    // Gives a way to retry when data is missing but no offer came, as after a check without a
    // connection.
    _again->setVisible(!_offer && _missing && !_downloading);
    _again->setText(pick(korean, QStringLiteral("다시 확인"), QStringLiteral("Check again")));
    Q_EMIT rebuilt();
}

} // namespace zelvora
