/*
 * Lets the reader of a mail ask for an AI translation and see it in a box that can be closed
 * again. The widgets are drawn from the page state the host lends: a click changes that state and
 * calls pageChanged, which has the screen show it afresh. Language choices are loaded once, ahead
 * of the first toolbar, and saved after a pick. A request runs as a coroutine that marks the state
 * busy, waits for the service, and then stores and shows the answer only if the page lives and the
 * same message is still open.
 */
#include "ui/mail/mail_view_translation.h"

#include "platform/preferences.h"
#include "repositories/mail_translation_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/mail/mail_translation_languages.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/hangul_translate_icon.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/mail/compose/mail_translation_language_drop.h"
#include "util/debug_log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString mvtTr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// The same two colours are written out as #1565C0 and #2E7D32 in the style sheets below, so a
// change here has to be made there too.
const QColor kMvtBlue(0x15, 0x65, 0xC0);
const QColor kMvtGreen(0x2E, 0x7D, 0x32);

} // namespace

MailViewTranslationHost::~MailViewTranslationHost() = default;

// Worked out afresh on each call and not written back to the state, so a change of the UI language
// moves the target as well while no choice is saved.
QString MailViewTranslation::_vtrTgt() const {
    const MailPageState& s = _host.pageState();
    if (s._vtrTgtSaved) return *s._vtrTgtSaved;
    return mailTrUiTarget(L10nService::instance().currentCode());
}

void MailViewTranslation::_loadVtrPrefs() {
    MailPageState& s = _host.pageState();
    if (s._vtrPrefsLoaded) return;
    // Set before the read, so a store that throws is not asked again for each toolbar; the state
    // then keeps the values it had at the point of failure.
    s._vtrPrefsLoaded = true;
    // The store is in memory: the values are taken before the toolbar that asked is drawn, so it
    // needs no second drawing.
    try {
        const Preferences& prefs = Preferences::instance();
        const QString src = prefs.getString(kSrcKey).value_or(QStringLiteral("auto"));
        // The test groups as (auto or known language) ? src : auto, so a stored code that is no
        // longer in the language list falls back to detection.
        s._vtrSrc = src == u"auto" || mailTrIsLang(src) ? src : QStringLiteral("auto");
        const std::optional<QString> tgt = prefs.getString(kTgtKey);
        // An unknown stored target counts as no choice, which makes _vtrTgt follow the UI language
        // again.
        if (tgt && mailTrIsLang(*tgt)) s._vtrTgtSaved = *tgt;
        else s._vtrTgtSaved.reset();
    } catch (const std::exception& e) {
        debugLog("MVTR", QStringLiteral("preferences not read: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Writes what the state holds, so callers change the state first. A failed write is only logged:
// the choice still holds in the state.
void MailViewTranslation::_saveVtrPrefs() {
    const MailPageState& s = _host.pageState();
    try {
        Preferences& prefs = Preferences::instance();
        prefs.setString(kSrcKey, s._vtrSrc);
        // Until the user picks a target, it keeps following the UI language.
        if (s._vtrTgtSaved) prefs.setString(kTgtKey, *s._vtrTgtSaved);
    } catch (const std::exception& e) {
        debugLog("MVTR", QStringLiteral("preferences not written: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The toolbar is a picture of the state at the moment of the call and does not update itself;
// pageChanged is what gets a new one shown.
QWidget* MailViewTranslation::_mailViewAiToolbar(const QString& text, QWidget* parent) {
    _loadVtrPrefs();
    const MailPageState& s = _host.pageState();
    auto* strip = new QScrollArea(parent);
    strip->setObjectName(QStringLiteral("mvtr-toolbar"));
    // The row grows to the full width of the strip, and where it needs more than that the strip
    // scrolls sideways.
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(QStringLiteral("QScrollArea#mvtr-toolbar, QScrollArea#mvtr-toolbar > QWidget > QWidget#mvtr-row "
                                        "{ background: #E3F2FD; border-radius: 6px; }"));
    // Made in the strip's viewport, where setWidget would move it and its children.
    auto* row = new QWidget(strip->viewport());
    row->setObjectName(QStringLiteral("mvtr-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(HangulTranslateIcon::icon(14, kMvtBlue).pixmap(14, 14));
    line->addWidget(icon);
    auto* label = new QLabel(mvtTr("mailAiTranslate"), row);
    label->setObjectName(QStringLiteral("mvtr-label"));
    label->setStyleSheet(QStringLiteral("color: #1565C0; font-weight: 600;"));
    line->addWidget(label);
    // The bar takes the place of both language drops and the button, so no second request can be
    // started from here while one is running.
    if (s._vtrBusy) {
        auto* busy = new QProgressBar(row);
        busy->setObjectName(QStringLiteral("mvtr-busy"));
        // An empty range makes Qt draw a moving bar without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(36, 6);
        line->addWidget(busy);
    } else {
        line->addWidget(mailTrLangDrop(s._vtrSrc, QStringLiteral("mvtr"),
                                       [this](const QString& code) {
                                           _host.pageState()._vtrSrc = code;
                                           _host.pageChanged();
                                           _saveVtrPrefs();
                                       },
                                       true, row));
        auto* arrow = new QLabel(QStringLiteral("→"), row);
        arrow->setStyleSheet(QStringLiteral("color: #1565C0;"));
        line->addWidget(arrow);
        line->addWidget(mailTrLangDrop(_vtrTgt(), QStringLiteral("mvtr"),
                                       [this](const QString& code) {
                                           _host.pageState()._vtrTgtSaved = code;
                                           _host.pageChanged();
                                           _saveVtrPrefs();
                                       },
                                       false, row));
        auto* go = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("language"), Qt::white, 14),
                                   mvtTr("mailAiTranslateGo"), row);
        go->setObjectName(QStringLiteral("mvtr-go"));
        go->setCursor(Qt::PointingHandCursor);
        // Blank text leaves the button grey; _translateViewer checks once more for other callers.
        go->setEnabled(!text.trimmed().isEmpty());
        go->setStyleSheet(QStringLiteral("QPushButton { background: #1565C0; color: white; border: none; border-radius: 5px; "
                                         "padding: 3px 10px; } QPushButton:disabled { background: #90A4AE; }"));
        // The narrow layout keeps a finger's target; the wide one the drawn size.
        if (s._narrow) go->setMinimumHeight(40);
        // The lambda holds its own copy of the text. The returned task may be dropped, as a QCoro
        // task starts at once and runs on without its handle.
        QObject::connect(go, &QPushButton::clicked, go, [this, text] { (void)_translateViewer(text); });
        line->addWidget(go);
    }
    line->addStretch(1);
    strip->setWidget(row);
    // Taken once the row is filled, because its size hint comes from the widgets in it.
    strip->setFixedHeight(row->sizeHint().height() + 2);
    return strip;
}

// Returns null without a translation, so the caller has to check before placing the box. An empty
// answer still gives a box, since the optional then holds a value.
QWidget* MailViewTranslation::_translationBox(QWidget* parent) {
    const MailPageState& s = _host.pageState();
    if (!s._vtrText) return nullptr;
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("mvtr-box"));
    box->setStyleSheet(QStringLiteral("QFrame#mvtr-box { background: #F1F8E9; border: 1px solid #66BB6A; border-radius: 6px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 6, 10, 10);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setPixmap(HangulTranslateIcon::icon(14, kMvtGreen).pixmap(14, 14));
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    heading->addWidget(icon);
    auto* title = new QLabel(mvtTr("mailAiTranslationResult"), box);
    title->setObjectName(QStringLiteral("mvtr-title"));
    title->setStyleSheet(QStringLiteral("color: #2E7D32; font-weight: 600; background: transparent; border: none;"));
    heading->addWidget(title);
    heading->addStretch(1);
    auto* close = new QToolButton(box);
    close->setObjectName(QStringLiteral("mvtr-close"));
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), kMvtGreen, 14));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // 14 for the icon plus 24 around it gives a 38 pixel target in the narrow layout.
    if (s._narrow) close->setMinimumSize(14 + 24, 14 + 24);
    QObject::connect(close, &QToolButton::clicked, close, [this] { (void)_clearViewerTranslation(); });
    heading->addWidget(close);
    column->addLayout(heading);
    auto* text = new QLabel(box);
    text->setObjectName(QStringLiteral("mvtr-text"));
    text->setTextFormat(Qt::RichText);
    // Rich text is used for the line height, so the answer is escaped first: a "<b>" in it shows
    // as those three characters. With pre-wrap its line breaks are kept.
    text->setText(QStringLiteral("<div style=\"line-height: 150%; white-space: pre-wrap;\">%1</div>")
                      .arg(s._vtrText->toHtmlEscaped()));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = text->font();
    f.setPixelSize(14);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #1B1B1B;"));
    column->addWidget(text);
    return box;
}

// The text is taken by value because the coroutine needs it across the wait, when the toolbar that
// passed it may already have been replaced.
QCoro::Task<> MailViewTranslation::_translateViewer(QString text) {
    if (text.trimmed().isEmpty()) co_return;
    MailPageState& s = _host.pageState();
    // Languages, account and message are noted before the wait, so the answer is filed under what
    // was asked even if the user picks something else meanwhile.
    const QString src = s._vtrSrc;
    const QString tgt = _vtrTgt();
    const std::optional<QString> accountId = s._account ? std::optional<QString>(s._account->id) : std::nullopt;
    const MailHeaderRef header = s._current;
    const std::optional<QString> key = header ? _host.messageKey(*header) : std::nullopt;
    s._vtrBusy = true;
    // The former translation goes at once, so it does not stand beside the busy bar as if it were
    // the new one.
    s._vtrText.reset();
    _host.pageChanged();
    // After the answer only the guard is safe to read: the screen, and this object with it, may be gone.
    QWidget* page = _host.pageWidget();
    StillShownGuard alive(page);
    // Detection is passed on as no source name at all; any other code is turned into its language
    // name.
    const std::optional<QString> srcName = src == u"auto" ? std::nullopt : std::optional<QString>(mailTrLangName(src));
    const QString tgtName = mailTrLangName(tgt);
    try {
        auto asking = DeepSeekService::instance().translateMail(text, srcName, tgtName);
        const QString answer = co_await std::move(asking);
        // The guard has to be asked first, since _host can only be reached while the page lives.
        // An answer for a message the user has left is neither stored nor shown.
        if (!alive.alive() || !header || !_host.stillSelected(header, key)) co_return;
        // Stored under account, language pair and message key: source "auto" with target "de"
        // gives the pair "auto_de". Without an account or a key the answer is shown but not kept.
        if (accountId && key) {
            try {
                MailTranslationRepository::instance().upsertTranslation(*accountId, src + u'_' + tgt, *key, answer);
            } catch (const std::exception& e) {
                // Shown all the same, only not kept.
                debugLog("MVTR", QStringLiteral("not stored: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        // The state is fetched again after the wait instead of relying on the reference taken
        // before it.
        MailPageState& now = _host.pageState();
        now._vtrText = answer;
        now._vtrBusy = false;
        _host.pageChanged();
    } catch (const std::exception& e) {
        // A failure for a message the user has left would end the wait of the one now open.
        if (!alive.alive() || !header || !_host.stillSelected(header, key)) co_return;
        _host.pageState()._vtrBusy = false;
        _host.pageChanged();
        SnackBarHost::showMessage(page, mvtTr("mailAiTranslateFail") + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Closing the box also deletes the stored translation, by account and message key without naming a
// language pair. There is no wait inside, so all of it has run when the call returns.
QCoro::Task<> MailViewTranslation::_clearViewerTranslation() {
    MailPageState& s = _host.pageState();
    if (s._account && s._current)
        if (const std::optional<QString> key = _host.messageKey(*s._current)) {
            try {
                MailTranslationRepository::instance().deleteTranslation(s._account->id, *key);
            } catch (const std::exception& e) {
                debugLog("MVTR", QStringLiteral("not deleted: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    // Reached in every case, so the box closes even when nothing was stored or the deletion
    // failed.
    s._vtrText.reset();
    _host.pageChanged();
    co_return;
}

} // namespace zelvora
