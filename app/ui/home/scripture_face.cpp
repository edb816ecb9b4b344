/*
 * Shows the scripture side of the home: a top area, made of a bar and an optional title band, over
 * one body that is the library, a paragraph reader, a PDF page or a document viewer. What appears
 * is derived from the navigator's home state; handlers change that state and ask the navigator to
 * rebuild, and refresh() turns the state into widgets. A refresh makes the bar anew but keeps the
 * body while its identity string is unchanged. A tap may destroy the widget it came from, so
 * handlers that lead to a rebuild tend to run from a zero timer with guarded references.
 */
#include "ui/glossary/lexicon_editor_host.h"
#include "ui/home/scripture_face.h"
#include "ui/shell/product_title.h"
#include "ui/study/tavir_study_page.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/packages/book_package_service.h"
#include "services/packages/book_opkg_service.h"
#include "services/records/chronology_lookups.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/reading/scripture_ui_tr.h"
#include "ui/shell/first_content_probe.h"
#include "ui/shell/share_files.h"
#include "ui/shell/wqm_share.h"
#include "services/sync/sync_service.h"
#include "services/reading/viewer_prefs.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/library/book_browser.h"
#include "ui/library/viewable_attachment.h"
#include "ui/preview/document_book_body.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/library/library_feed_sheet.h"
#include "ui/reader/language_picker_sheet.h"
#include "ui/shell/navigator.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_finder.h"
#include "ui/bookmarks/bookmarks_screen.h"
#include "ui/reader/reader_place.h"
#include "ui/reader/viewer_settings_sheet.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/settings/bt_sync_now_button.h"
#include "ui/settings/sync_now_button.h"
#include "ui/reader/suggestions/suggestion_list_view.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"

#include <QEvent>
#include <QApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// The view segments and the reader's own offer go the same way: the new view opens where the old one was.
void switchViewMode(const NavigatorRef& home, const QString& mode) {
    if (!home) return;
    // The flag has to be up before the rebuild, so that a reader made by it can see the request.
    // Picking the mode already in force leaves the flag alone; otherwise a request with no change
    // behind it could wait for some later reader.
    if (home->homeState().viewMode != mode) readerRestorePending() = true;
    home->homeState().viewMode = mode;
    home->rebuild();
}

// A one-line label cut with an ellipsis, optionally tappable.
class ElidedLabel : public QWidget {
  public:
    ElidedLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _text(text), _onTap(std::move(onTap)) {
        // Expanding sideways, together with the stretch factor given in the bar, lets the title
        // take the width that the buttons leave over.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text);
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().height() + 4}; }
    // The small fixed minimum lets the layout squeeze a long title, which paintEvent() then cuts
    // with an ellipsis. With the full text width as the minimum, a long title would push the
    // buttons out of the bar.
    QSize minimumSizeHint() const override { return {24, fontMetrics().height() + 4}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading,
                   fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The tap counts on release and inside the label, so a press that is dragged off before
        // letting go does nothing.
        if (_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            // The tap may rebuild the bar that holds this label.
            const auto tap = _onTap;
            tap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

  private:
    QString _text;
    std::function<void()> _onTap;
};

// The key becomes the object name, by which style sheets and lookups can find the button. The
// tooltip doubles as the accessible name, since a button with just an icon has no text to be read
// out.
QToolButton* barButton(QWidget* parent, const QString& key, const QIcon& icon, const QString& tooltip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(key);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

// The counterpart of barButton() for a character used as a picture. The accessible name is set
// apart from the text, so that the tooltip's wording is announced and not the bare symbol.
QToolButton* glyphButton(QWidget* parent, const QString& key, const QString& glyph, const QString& tooltip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(key);
    b->setText(glyph);
    QFont f = b->font();
    f.setPixelSize(18);
    b->setFont(f);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

} // namespace

// Makes the lasting frame alone: the host for the body, the top area with its band, and the fade.
// The bar and the body do not exist until refresh() has run, so code that uses them must cope with
// their absence before that.
ScriptureFace::ScriptureFace(Navigator* home, QWidget* parent) : QWidget(parent), _home(home) {
    setObjectName(QStringLiteral("scriptureFace"));
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    _bodyHost = new QWidget(this);
    _bodyHost->setObjectName(QStringLiteral("scriptureBody"));
    _topArea = new QWidget(this);
    _topArea->setObjectName(QStringLiteral("scriptureTopArea"));
    _topArea->setAutoFillBackground(true);
    auto* top = new QVBoxLayout(_topArea);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    _band = new QLabel(_topArea);
    _band->setObjectName(QStringLiteral("wqm-title-band"));
    _band->setWordWrap(true);
    _band->setContentsMargins(16, 2, 16, 6);
    _band->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QFont bf = _band->font();
    bf.setPixelSize(14);
    bf.setBold(true);
    _band->setFont(bf);
    // _rebuildBar() inserts the bar at index 0, which puts it above this stretch and the band.
    // Adding something in front of the stretch here would not disturb that, but taking the band
    // out of last place would move it off the bottom edge of the top area.
    top->addStretch(0);
    top->addWidget(_band);
    _topEffect = new QGraphicsOpacityEffect(_topArea);
    _topEffect->setOpacity(1.0);
    _topArea->setGraphicsEffect(_topEffect);
    _topFade = new QPropertyAnimation(_topEffect, "opacity", this);
    // After a fade-out the effect has to stay enabled, because its zero opacity is what keeps the
    // top area out of sight; the widget itself is not hidden.
    connect(_topFade, &QPropertyAnimation::finished, this, [this] {
        // A fully shown bar needs no effect pass; it comes back for the next fade.
        if (_topShown) _topEffect->setEnabled(false);
    });
    _topEffect->setEnabled(false);
}

ScriptureFace::~ScriptureFace() = default;

// The static form lets code without a face ask the same question; the answer comes from the shared
// helper, so the face and its callers agree on the name.
QString ScriptureFace::viewableAttachment(const std::optional<QString>& pdfPath) {
    return viewableAttachmentName(pdfPath);
}

// The label is the part after the last dot in capitals, so "a/b.epub" gives "EPUB" and "x.tar.gz"
// gives "GZ". A name without a dot comes back whole, "notes" as "NOTES".
QString ScriptureFace::attachmentExtensionLabel(const QString& pdfPath) {
    const int dot = pdfPath.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? pdfPath : pdfPath.mid(dot + 1)).toUpper();
}

// Measured on the window, not on this widget, so the answer is the same however much of the window
// the face fills.
bool ScriptureFace::_narrow() const {
    return window()->width() < kNarrowWidth;
}

// The shorter side decides, so turning a screen from 400 by 800 to 800 by 400 compares 400 both
// times and the band does not come and go. Without an open book, or with a blank title, there is
// no band, and _bandHeight then stays zero.
bool ScriptureFace::_bandWanted() const {
    if (!_home->homeState().openBook || _bookTitle().trimmed().isEmpty()) return false;
    const QSize s = window()->size();
    return std::min(s.width(), s.height()) < kBandShorterSide;
}

// With the Korean interface a blank Korean title falls back to the English one. In the other
// languages the English title is returned as it is, possibly empty, and _bandWanted() treats a
// blank result as no band.
QString ScriptureFace::_bookTitle() const {
    const auto& book = _home->homeState().openBook;
    if (!book) return {};
    if (koreanUi()) return book->titleKo.trimmed().isEmpty() ? book->titleEn : book->titleKo;
    return book->titleEn;
}

bool ScriptureFace::_documentBook() const {
    const auto& book = _home->homeState().openBook;
    return book && opensAsDocument(book->pdfPath);
}

// Judged by the lower-cased name alone, so "BOOK.PDF" counts, and the disk is not consulted.
// _documentBook() comes first because it also proves that openBook holds a value, which the next
// operand dereferences.
bool ScriptureFace::_pdfBook() const {
    return _documentBook() &&
           viewableAttachment(_home->homeState().openBook->pdfPath).toLower().endsWith(QLatin1String(".pdf"));
}

bool ScriptureFace::_epubBook() const {
    return _documentBook() &&
           viewableAttachment(_home->homeState().openBook->pdfPath).toLower().endsWith(QLatin1String(".epub"));
}

// An EPUB qualifies even when its file is missing, as _makeDocumentBody() has a viewer for that
// case. Other formats need a file on disk that the preview can show, so the answer can change
// while the same book stays open.
bool ScriptureFace::_previewBook() const {
    if (!_documentBook() || _pdfBook()) return false;
    if (_epubBook()) return true;
    // A document book whose file is gone, or whose file the preview cannot show as it reads (a
    // web page's markup, a format it has no viewer for), still has its text in the database: that
    // is read instead.
    const QString file = DatabaseWorkspaceService::instance().resolveWorkspaceFile(
        viewableAttachment(_home->homeState().openBook->pdfPath));
    return QFileInfo(file).isFile() && MobileDocumentPreview::showsReadingOf(file);
}

// This is what remains once PDF and preview are ruled out, so an open book falls into exactly one
// of the three kinds. _rebuildBody() branches in the same order; a new kind has to be added in
// both places, or the bar would offer controls that do not fit the body.
bool ScriptureFace::_paragraphBook() const {
    return _home->homeState().openBook && !_pdfBook() && !_previewBook();
}

// Comparing ids ties the mode to the open book: an id left over from a different book has no
// effect, and an empty one matches nothing. _searchMode() follows the same rule with its own id.
bool ScriptureFace::_suggestionMode() const {
    const auto& s = _home->homeState();
    return s.openBook && s.reviewBookId == s.openBook->id;
}

bool ScriptureFace::_searchMode() const {
    const auto& s = _home->homeState();
    return s.openBook && s.searchBookId == s.openBook->id;
}

// This accessor, like reader() and pdfPage(), answers null while the body is of another kind or
// there is none yet, so the result must be tested at each use.
BookBrowser* ScriptureFace::browser() const {
    return qobject_cast<BookBrowser*>(_body.data());
}

MobileReader* ScriptureFace::reader() const {
    return qobject_cast<MobileReader*>(_body.data());
}

MobilePdfPage* ScriptureFace::pdfPage() const {
    return qobject_cast<MobilePdfPage*>(_body.data());
}

// The order matters. The narrow and band answers are stored first, so that resizeEvent() can tell
// when they change. The band comes before the body, because _makeDocumentBody() reads _bandHeight
// for its top inset. The layout needs the new body in place, and the suggestion edge goes last so
// that the stacking order is settled over everything built before it.
void ScriptureFace::refresh() {
    _builtNarrow = _narrow();
    _builtBand = _bandWanted();
    _rebuildBar();
    _rebuildBand();
    _rebuildBody();
    applyChrome();
    _layout();
    _syncSuggestionEdge();
}

void ScriptureFace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A full rebuild is needed just when the width crosses the narrow limit or the band appears or
    // goes, since these change which controls exist. Any other resize merely moves what is there.
    if (_narrow() != _builtNarrow || _bandWanted() != _builtBand) {
        refresh();
        return;
    }
    // A new width can wrap the title into more or fewer lines, so the band is measured again
    // before _layout() uses its height.
    if (_builtBand) _rebuildBand();
    _layout();
}

// With a book open the body fills the whole face and the top area floats over it, so fading the
// chrome does not shift the page. The reader is told the height of the top area so that its text
// can start below it. The library has no band and no hiding bar, so it simply begins under the
// bar.
void ScriptureFace::_layout() {
    const int topHeight = kBarHeight + _bandHeight;
    if (_home->homeState().openBook) {
        // The body runs on behind the top area.
        _bodyHost->setGeometry(rect());
    } else {
        _bodyHost->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
    }
    _topArea->setGeometry(0, 0, width(), topHeight);
    _topArea->raise();
    if (_body) _body->setGeometry(_bodyHost->rect());
    if (auto* reader = qobject_cast<MobileReader*>(_body.data())) reader->setTopInset(topHeight);
}

// Without a book the bar stays shown whatever chromeVisible says. A hidden top area still lies
// over the body, so it is made transparent for the mouse; otherwise it would swallow taps meant
// for the page. That is done before the early return, so it holds even when no fade is due.
void ScriptureFace::applyChrome() {
    const bool shown = !_home->homeState().openBook || _home->homeState().chromeVisible;
    _topArea->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown == _topShown) return;
    _topShown = shown;
    _topFade->stop();
    _topEffect->setEnabled(true);
    _topFade->setDuration(shown ? kFadeInMs : kFadeOutMs);
    // Starting from the present opacity lets a fade turn round smoothly: if the bar is called back
    // when it has faded to 0.4, it rises from 0.4 and does not jump. The effect must be enabled
    // again first, as it is switched off while the bar is fully shown.
    _topFade->setStartValue(_topEffect->opacity());
    _topFade->setEndValue(shown ? 1.0 : 0.0);
    _topFade->start();
}

// The colours are fixed in the style sheet when the segment is made, from the selected argument.
// Nothing here follows a later change of state; a tap has to end in a rebuild of the bar for the
// new choice to show.
QAbstractButton* ScriptureFace::_wqmSeg(QWidget* parent, const QString& key, const QString& label,
                                        bool selected, std::function<void()> tap) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(key);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    const QColor fill = palette().color(QPalette::Highlight);
    const QColor dark = palette().color(QPalette::WindowText);
    b->setStyleSheet(QStringLiteral("QPushButton { font-size: 11.5px; font-weight: bold; border: none; "
                                    "border-radius: 13px; padding: 0 10px; min-height: 26px; max-height: 26px; color: %1; "
                                    "background: %2; }")
                         .arg(selected ? QStringLiteral("white") : dark.name(),
                              selected ? fill.name() : QStringLiteral("transparent")));
    connect(b, &QPushButton::clicked, this, [tap = std::move(tap)] {
        // The tap rebuilds the bar that holds this button.
        const auto run = tap;
        // This timer has no context object, so the action still runs if the face has gone in the
        // meantime. An action passed in must therefore check its own references, as the two
        // callers do with their home reference.
        QTimer::singleShot(0, [run] { run(); });
    });
    return b;
}

// Labels and modes are paired by position, so the two lists must keep the same order and length.
QWidget* ScriptureFace::_viewSwitch(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("wqm-view-switch"));
    box->setStyleSheet(QStringLiteral("#wqm-view-switch { border: 1px solid %1; border-radius: 15px; }")
                           .arg(palette().color(QPalette::Mid).name()));
    box->setFixedHeight(30);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    const QString base = ScriptureUiTr::base();
    QStringList labels;
    if (base == QLatin1String("ko")) {
        labels = {l10n().tr(QStringLiteral("wqmViewBoth")), l10n().tr(QStringLiteral("wqmKoLabel")),
                  l10n().tr(QStringLiteral("wqmEnLabel"))};
    } else {
        const QString upper = base.toUpper();
        labels = {upper + QStringLiteral("+EN"), upper, QStringLiteral("EN")};
    }
    // The mode names do not follow the interface language: "ko" stands for the base language,
    // whichever it is. With a base of "de" the segments read DE+EN, DE and EN, and set both, ko
    // and en.
    const QStringList modes = {QStringLiteral("both"), QStringLiteral("ko"), QStringLiteral("en")};
    NavigatorRef home(_home);
    for (int i = 0; i < modes.size(); ++i) {
        const QString mode = modes.at(i);
        row->addWidget(_wqmSeg(box, QStringLiteral("wqm-view-") + mode, labels.at(i),
                               _home->homeState().viewMode == mode, [home, mode] { switchViewMode(home, mode); }));
    }
    return box;
}

void ScriptureFace::_rebuildBar() {
    // The old bar is deleted at once, so this must not run inside a click of one of its own
    // buttons. Deferring such clicks by a zero timer lets the button finish handling its event
    // before it is destroyed.
    delete _bar;
    // The old button was a child of the deleted bar. Clearing the pointer keeps
    // _showOverflowMenu() from using it; with no button the menu opens at the cursor.
    _overflow = nullptr;
    _bar = new QWidget(_topArea);
    _bar->setObjectName(QStringLiteral("scriptureBar"));
    _bar->setFixedHeight(kBarHeight);
    static_cast<QVBoxLayout*>(_topArea->layout())->insertWidget(0, _bar);
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);

    const auto& s = _home->homeState();
    const bool book = s.openBook.has_value();
    const bool narrow = _narrow();
    NavigatorRef home(_home);

    if (book) {
        QIcon icon = style()->standardIcon(QStyle::SP_ArrowBack);
        // Review is tested before search, as in _leadingPressed(). If both ids name the open book,
        // the icon and the action both follow review.
        if (_suggestionMode()) icon = style()->standardIcon(QStyle::SP_FileDialogInfoView);
        else if (_searchMode()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
        auto* lead = barButton(_bar, QStringLiteral("wqm-leading"), icon,
                               l10n().tr(_searchMode() ? QStringLiteral("searchResultsTitle")
                                                       : QStringLiteral("mailBackToLibrary")));
        // Giving the face as the context drops the pending call if the face is destroyed before
        // the timer fires.
        connect(lead, &QToolButton::clicked, this, [this] { QTimer::singleShot(0, this, &ScriptureFace::_leadingPressed); });
        row->addWidget(lead);
    } else {
        row->addSpacing(12);
    }
    auto* title = new ElidedLabel(book ? _bookTitle() : l10n().tr(QStringLiteral("wqmScripture")),
                                  book ? std::function<void()>([this] {
                                      QTimer::singleShot(0, this, &ScriptureFace::_titleTapped);
                                  })
                                       : std::function<void()>(),
                                  _bar);
    title->setObjectName(QStringLiteral("wqm-title"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    row->addWidget(title, 1);

    if (!book) {
        auto* flip = new QPushButton(QString::fromLatin1(kProductTitle), _bar);
        flip->setObjectName(QStringLiteral("wqm-flip"));
        flip->setCursor(Qt::PointingHandCursor);
        flip->setStyleSheet(QStringLiteral("QPushButton { font-size: 12px; font-weight: bold; border: 1px solid %1; "
                                           "border-radius: 16px; padding: 5px 12px; color: %1; background: "
                                           "transparent; }")
                                .arg(palette().color(QPalette::Highlight).name()));
        connect(flip, &QPushButton::clicked, this, [home] {
            QTimer::singleShot(0, home, [home] {
                if (!home) return;
                home->homeState().scriptureFace = false;
                home->rebuild();
            });
        });
        row->addWidget(flip);
    }
    // With English as the base language both sides would be the same, so there is nothing to
    // switch; _makeReader() then fixes the view to English as well.
    if (_paragraphBook() && ScriptureUiTr::base() != QLatin1String("en")) row->addWidget(_viewSwitch(_bar));
    if (_documentBook()) {
        auto* share = barButton(_bar, QStringLiteral("wqm-share"), style()->standardIcon(QStyle::SP_DialogSaveButton),
                                l10n().tr(QStringLiteral("wqmShare")));
        connect(share, &QToolButton::clicked, this, &ScriptureFace::_shareAttachment);
        row->addWidget(share);
    }
    if (_paragraphBook()) {
        auto* box = new QFrame(_bar);
        box->setObjectName(QStringLiteral("wqm-translit-switch"));
        box->setStyleSheet(QStringLiteral("#wqm-translit-switch { border: 1px solid %1; border-radius: 15px; }")
                               .arg(palette().color(QPalette::Mid).name()));
        box->setFixedHeight(30);
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(1, 1, 1, 1);
        boxRow->addWidget(_wqmSeg(box, QStringLiteral("wqm-translit"), l10n().tr(QStringLiteral("wqmTranslit")),
                                  s.translit, [home] {
                                      if (!home) return;
                                      // Unlike in switchViewMode(), no test for a change is
                                      // needed, because a toggle changes the setting on each tap.
                                      readerRestorePending() = true;
                                      home->homeState().translit = !home->homeState().translit;
                                      home->rebuild();
                                  }));
        row->addWidget(box);
        auto* toc = glyphButton(_bar, QStringLiteral("wqm-toc-open"), QStringLiteral("☰"),
                                l10n().tr(QStringLiteral("wqmContents")));
        connect(toc, &QToolButton::clicked, this, [this] {
            // The tab has to be set before the drawer opens, as openRightDrawer() chooses its
            // content from it.
            _home->homeState().marksDrawerTab = QStringLiteral("toc");
            QTimer::singleShot(0, this, [this] { (void)openRightDrawer(); });
        });
        row->addWidget(toc);
    }
    // Language and settings stand in the bar under exactly the opposite condition to the one in
    // overflowEntries(), where they appear with a book open or in a narrow window. The two
    // conditions must change together, or the entries would show twice or not at all.
    if (!book && !narrow) {
        auto* lang = barButton(_bar, QStringLiteral("wqm-lang"),
                               QIcon::fromTheme(QStringLiteral("preferences-desktop-locale"),
                                                style()->standardIcon(QStyle::SP_DriveNetIcon)),
                               l10n().tr(QStringLiteral("wqmLanguage")));
        connect(lang, &QToolButton::clicked, this, [this] { showLanguagePicker(this); });
        row->addWidget(lang);
    }
    if (!book) {
        row->addWidget(new SyncNowButton(19, std::nullopt, _bar));
        row->addWidget(new BtSyncNowButton(19, _bar));
    }
    if (!book && !narrow) {
        auto* settings = glyphButton(_bar, QStringLiteral("wqm-settings"), QStringLiteral("⚙"),
                                     l10n().tr(QStringLiteral("wqmSettings")));
        connect(settings, &QToolButton::clicked, this, [home] { if (home) home->openPlain(QStringLiteral("homeScreenSettings")); });
        row->addWidget(settings);
    }
    _overflow = glyphButton(_bar, QStringLiteral("wqm-overflow"), QStringLiteral("⋮"), QString());
    connect(_overflow, &QToolButton::clicked, this, &ScriptureFace::_showOverflowMenu);
    row->addWidget(_overflow);
}

void ScriptureFace::_rebuildBand() {
    // Cleared first, so that the early return leaves no old height behind for _layout() and the
    // viewer insets to add.
    _bandHeight = 0;
    if (!_bandWanted()) {
        _band->hide();
        return;
    }
    const QString title = _bookTitle().trimmed();
    const QColor colour = ViewerPrefs::i().isDark() ? kBandDarkText : palette().color(QPalette::Highlight);
    // The label receives rich text for the sake of the line height, so the title is escaped; a
    // title with a "<" would otherwise be read as markup.
    _band->setText(QStringLiteral("<p style=\"line-height:130%\">%1</p>").arg(title.toHtmlEscaped()));
    _band->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Laid out for the width less the padding, at most four lines of 1.3.
    const QFontMetrics fm(_band->font());
    // The height is worked out by hand because the plain font metrics know nothing of the 130%
    // line height. With a font height and line spacing of 17, a line takes 22 pixels (22.1
    // rounded); a title that wraps to a height of 34 makes 2 lines, so 44, and the band is 52
    // high. The 32 taken off the width and the 8 added to the height match the margins set in the
    // constructor.
    const int lineHeight = qRound(fm.height() * 1.3);
    const int textWidth = std::max(1, window()->width() - 32);
    // The clamp gives even an odd measurement one line and stops at four, so a very long title is
    // cut off and does not push the top area further down the page.
    const int lines = std::clamp(fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, title).height() /
                                     std::max(1, fm.lineSpacing()),
                                 1, 4);
    const int textHeight = lines * lineHeight;
    _bandHeight = textHeight + 8;
    _band->setFixedHeight(_bandHeight);
    _band->show();
}

// The callbacks pass the browser's wishes on to the navigator through a guarded reference, so one
// that fires after the home has gone does nothing. The browser itself knows neither the home state
// nor the pages that are opened.
QWidget* ScriptureFace::_makeBrowser() {
    NavigatorRef home(_home);
    BookBrowserOps ops;
    ops.openBook = [home](const Book& book) {
        if (home) home->openBookFromBrowser(book);
    };
    ops.importFiles = [home](const QString& folderId) {
        if (home) (void)home->importFiles(folderId);
    };
    ops.importBook = [home](const QString& folderId) {
        if (home) (void)home->importBook(folderId);
    };
    ops.dropFiles = [home](const QStringList& paths, const QString& folderId) {
        if (home) (void)home->dropIntoLibrary(paths, folderId);
    };
    ops.openStudy = [home](std::optional<int> initialTab) {
        if (home) (void)TavirStudyPage::push(home->navigatorWidget(), initialTab);
    };
    ops.openWritings = [home] {
        if (!home) return;
        (void)home->openAgenda(QStringLiteral("writing"));
    };
    ops.openSuggestions = [this] { _openSuggestionList(); };
    ops.refresh = [home]() -> QCoro::Task<> {
        // Sync and reload have separate try blocks, so a failed pull is logged and the library
        // tree is still reloaded. The reload comes after the pull so that it can pick up what the
        // pull brought in.
        try {
            auto pull = syncService().pullSyncNow();
            const bool viaCloud = co_await std::move(pull);
            if (viaCloud && home && home->navigatorWidget()->isVisible()) {
                TimedSnackBarOptions options;
                options.duration = std::chrono::seconds(2);
                SnackBarHost::showMessage(home, koOrE("클라우드로 동기화 시작…", "Syncing via cloud…"), options);
            }
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("sync now"), e);
        }
        try {
            LibraryTreeRepository::instance().reload();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("library refresh"), e);
        }
        if (home && home->navigatorWidget()->isVisible()) {
            auto feed = runLibraryFeed(home, true);
            co_await std::move(feed);
        }
    };
    ops.openBookAtPara = [home](const QString& code, qint64 paraId, const QString& number) -> QCoro::Task<> {
        if (home) co_await home->openDailyPara(code, paraId, number);
    };
    ops.openSmartSearch = [home] {
        if (home) home->openScriptureSearch(std::nullopt);
    };
    ops.openLexicon = [home](const QString& name) {
        if (home) LexiconEditorHost::open(home->navigatorWidget(), name);
    };
    return new BookBrowser(std::move(ops));
}

QWidget* ScriptureFace::_makePdfBody(const Book& book) {
    const QString file =
        DatabaseWorkspaceService::instance().resolveWorkspaceFile(viewableAttachment(book.pdfPath));
    auto* page = new MobilePdfPage(file, _bookTitle());
    // Activity in the PDF reader wakes this face's bar too; its own bars keep their timing.
    NavigatorRef home(_home);
    QPointer<MobilePdfPage> pdf(page);
    // By the time this timer fires, _rebuildBody() has parented and shown the page, so a wake hook
    // set along the way is the one that gets wrapped. The earlier hook is called first and not
    // replaced, otherwise the page's own bars would stop waking. With the page as the context,
    // nothing runs if it has been deleted.
    QTimer::singleShot(0, page, [pdf, home] {
        if (!pdf) return;
        WqmReaderChrome* chrome = pdf->chrome();
        auto own = chrome->wakeHook();
        chrome->setWakeHook([own, home] {
            if (own) own();
            if (home) home->wakeChrome();
        });
    });
    connect(page, &MobilePdfPage::pageChanged, _home, [home] {
        if (home) home->wakeChrome();
    });
    return page;
}

// Fills in the identity whether or not a reader is made, and returns null when the body on screen
// already has that identity. _rebuildBody() takes null as the sign to keep the present body.
QWidget* ScriptureFace::_makeReader(const Book& book, QString* identity) {
    const auto& s = _home->homeState();
    NavigatorRef home(_home);
    MobileReaderInputs inputs;
    inputs.book = book;
    inputs.chapterId = s.openChapterId;
    // A view mode kept in the state from another base language is overridden here, not erased, so
    // it applies again when the base language changes back.
    inputs.viewMode = ScriptureUiTr::base() == QLatin1String("en") ? QStringLiteral("en") : s.viewMode;
    inputs.ruby = s.translit;
    inputs.jumpParaId = s.focusParaId;
    inputs.onWake = [home] {
        if (home) home->wakeChrome();
    };
    inputs.onSearch = [home](const QString& query) {
        if (home) home->openScriptureSearch(query);
    };
    inputs.onViewMode = [home](const QString& mode) { switchViewMode(home, mode); };
    inputs.onOpenChrono = [home](const QString& eventId, const QString& title) -> QCoro::Task<> {
        chronologyFocus(eventId, title);
        if (home) co_await home->openChronology();
    };
    *identity = MobileReader::identity(inputs, l10n().uiLanguage());
    // A null identity must not count as a match: before the first body _bodyId may be null as
    // well, and the two would compare equal and leave the face without a body.
    if (!identity->isNull() && *identity == _bodyId) return nullptr;
    return new MobileReader(std::move(inputs));
}

QWidget* ScriptureFace::_makeDocumentBody(const Book& book) {
    const QString file =
        DatabaseWorkspaceService::instance().resolveWorkspaceFile(viewableAttachment(book.pdfPath));
    NavigatorRef home(_home);
    QPointer<ScriptureFace> self(this);
    // The home's own chrome: its top bar leads back to the library in every state, and activity
    // in the viewer wakes it.
    WqmReaderChrome* chrome = _home->readerChrome();
    // This chrome belongs to the home and serves one document body after another, so the hook is
    // set outright. Chaining it, as _makePdfBody() does with the page's own chrome, would add a
    // further layer with each book opened.
    chrome->setWakeHook([home] {
        if (home) home->wakeChrome();
    });
    QWidget* viewer = nullptr;
    MobileDocumentPreview::Options options;
    // The body runs on behind the top area, so the viewer is told how much of its top is covered.
    // The band height is already known at this point, because refresh() builds the band before the
    // body.
    options.safeTop = kBarHeight + _bandHeight;
    options.safeBottom = WqmProgressBar::kRowHeight;
    // An EPUB book that is not on disk says so in its own viewer, as it always has.
    if (!QFileInfo(file).isFile()) {
        auto* epub = new MobileEpubView(file, chrome);
        epub->setTopInset(options.safeTop);
        viewer = epub;
    } else {
        viewer = new MobileDocumentPreview(
            file, _bookTitle(),
            [self] {
                if (self) self->_shareBook();
            },
            chrome, options);
    }
    auto* page = new DocumentBookBody(viewer, chrome);
    QPalette pal = page->palette();
    // The page is painted in the viewer's background colour, so that areas the viewer leaves free
    // do not show the application's own window colour.
    pal.setColor(QPalette::Window, ViewerPrefs::i().bgColor());
    page->setPalette(pal);
    page->setAutoFillBackground(true);
    page->setObjectName(QStringLiteral("documentPage"));
    return page;
}

// The identity string decides between keeping and replacing. Book 12 gives "pdf:12", "epub:12" or
// "doc:12" according to its kind, and the reader supplies its own string. When the string is
// unchanged the widget stays, and with it whatever place and state it holds, so something that
// must lead to a new body has to be part of the string.
void ScriptureFace::_rebuildBody() {
    const auto& s = _home->homeState();
    QString id;
    QWidget* next = nullptr;
    if (!s.openBook) {
        id = QStringLiteral("library");
        if (id != _bodyId) {
            next = _makeBrowser();
            // The home's content is the library with its rows, not its loading bar.
            reportFirstContent(next, [] { return LibraryTreeRepository::instance().isLoaded(); });
        }
    } else if (_pdfBook()) {
        id = QStringLiteral("pdf:") + QString::number(s.openBook->id);
        if (id != _bodyId) next = _makePdfBody(*s.openBook);
    } else if (_previewBook()) {
        id = (_epubBook() ? QStringLiteral("epub:") : QStringLiteral("doc:")) + QString::number(s.openBook->id);
        if (id != _bodyId) next = _makeDocumentBody(*s.openBook);
    } else {
        next = _makeReader(*s.openBook, &id);
    }
    if (!next) return;
    QWidget* old = _body;
    // The fade is kept for a change from one reader to another, such as a new view mode, and is
    // left out when animations are turned off in the viewer preferences.
    const bool fade = old && qobject_cast<MobileReader*>(old) && qobject_cast<MobileReader*>(next) &&
                      ViewerPrefs::i().anim();
    // The picture has to be taken here, while the old reader is still shown at its full size and
    // before the new one covers it.
    if (fade) _crossFadeFrom(old);
    next->setParent(_bodyHost);
    next->setGeometry(_bodyHost->rect());
    next->show();
    _body = next;
    _bodyId = id;
    if (old) {
        old->hide();
        // Deleted later and not at once, since the refresh may have been set off by a callback of
        // this very body, whose code is then still running.
        old->deleteLater();
    }
    // The keyboard stays in the face, where the body that held it may be gone: the page takes
    // it then, so that Esc reaches it.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !focused->isVisible() || !isAncestorOf(focused)) _home->navigatorWidget()->setFocus(Qt::OtherFocusReason);
}

void ScriptureFace::_crossFadeFrom(QWidget* old) {
    auto* shot = new QLabel(_bodyHost);
    shot->setObjectName(QStringLiteral("readerCrossFade"));
    shot->setPixmap(old->grab());
    shot->setGeometry(old->geometry());
    // The picture lies on top of the new reader while it fades, so it must let taps and drags
    // through.
    shot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(shot);
    shot->setGraphicsEffect(effect);
    auto* anim = new QPropertyAnimation(effect, "opacity", shot);
    anim->setDuration(kCrossFadeMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    // Effect and animation are both children of the label, so deleting the label clears up all
    // three.
    connect(anim, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    // The new reader joins the host after this label and would lie above it. The timer waits until
    // _rebuildBody() has put the reader in place, then raises the picture and starts the fade.
    QTimer::singleShot(0, shot, [shot, anim] {
        shot->raise();
        anim->start();
    });
    shot->show();
}

QWidget* ScriptureFace::_tocDrawer(const Book& book) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("tocDrawer"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 12, 0, 0);
    auto* heading = new QLabel(QStringLiteral("☰  ") + l10n().tr(QStringLiteral("wqmContents")), panel);
    QFont hf = heading->font();
    hf.setPixelSize(16);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setContentsMargins(16, 0, 16, 8);
    layout->addWidget(heading);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* list = new QListWidget(panel);
    list->setObjectName(QStringLiteral("tocList"));
    list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list, 1);

    const auto chapterId = _home->homeState().openChapterId;
    auto* all = new QListWidgetItem(l10n().tr(QStringLiteral("wqmAllView")), list);
    QFont af = list->font();
    af.setBold(!chapterId.has_value());
    all->setFont(af);
    // An invalid value marks the row for the whole book; the click handler turns it into an empty
    // chapter id.
    all->setData(Qt::UserRole, QVariant());
    QList<Chapter> chapters;
    try {
        chapters = ScriptureRepository::instance().getChapters(book.id);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("contents chapters"), e);
    }
    // The blanks in front follow the chapter level with the fraction dropped: level 0 gives 16 / 4
    // = 4, level 1 gives 30 / 4 = 7, and level 2 gives 44 / 4 = 11.
    for (const Chapter& c : chapters) {
        QString label = c.titleKo;
        if (koreanUi()) {
            // The interface language picks the title to try first, and the other one steps in when
            // that is blank.
            if (c.titleKo.trimmed().isEmpty()) label = c.titleEn.trimmed().isEmpty() ? c.titleKo : c.titleEn;
        } else {
            label = c.titleEn.trimmed().isEmpty() ? c.titleKo : c.titleEn;
        }
        // Indented by the chapter's level, in blanks of about four pixels.
        auto* item = new QListWidgetItem(QString(int((16 + 14 * c.level) / 4), QLatin1Char(' ')) + label, list);
        QFont f = list->font();
        f.setPixelSize(13);
        f.setBold(chapterId == c.id);
        item->setFont(f);
        item->setData(Qt::UserRole, c.id);
        item->setSizeHint(QSize(0, 36));
    }
    NavigatorRef home(_home);
    connect(list, &QListWidget::itemClicked, panel, [home, panel](QListWidgetItem* item) {
        // The row's value is read before the drawer is told to finish, so nothing more is needed
        // from the item after that.
        const QVariant chapter = item->data(Qt::UserRole);
        ModalOverlay::finishFrom(panel, QVariant(true));
        if (!home) return;
        home->homeState().openChapterId =
            chapter.isValid() ? std::optional<qint64>(chapter.toLongLong()) : std::optional<qint64>();
        home->rebuild();
    });
    return panel;
}

QWidget* ScriptureFace::_marksDrawer(bool highlights) {
    NavigatorRef home(_home);
    auto* list = new BookmarksScreen(
        [home](const Book& book, std::optional<qint64> chapterId) {
            if (home) home->openBookAtChapter(book, chapterId);
        },
        highlights,
        [home](const Book& book, qint64 paragraphId) {
            if (!home) return;
            // A mark can lie in any book and chapter. The chapter is cleared so that the whole
            // book is shown and the paragraph is sure not to be filtered out, and review is
            // dropped because the jump is not part of it.
            home->homeState().scriptureFace = true;
            home->homeState().openBook = book;
            home->homeState().openChapterId.reset();
            home->homeState().focusParaId = paragraphId;
            home->homeState().reviewBookId.reset();
            home->rebuild();
            home->wakeChrome();
        },
        true);
    list->setObjectName(QStringLiteral("marksDrawer-") + (highlights ? QStringLiteral("true") : QStringLiteral("false")));
    applyTheme(list, mobileTheme());
    return list;
}

QCoro::Task<> ScriptureFace::openRightDrawer() {
    const auto& s = _home->homeState();
    QWidget* content = nullptr;
    // Taken as a copy, since the tab in the state may be changed while the drawer is being
    // prepared or shown.
    const QString tab = s.marksDrawerTab;
    if (tab == QLatin1String("toc")) {
        // Contents exist just for a book shown as paragraphs, which also ensures that openBook
        // holds a value here. For other bodies the content stays null and no drawer opens.
        if (_paragraphBook()) content = _tocDrawer(*s.openBook);
    } else {
        content = _marksDrawer(tab == QLatin1String("hl"));
    }
    if (!content) co_return;
    // Taken before the wait, because the face's own members may not be used once the drawer has
    // closed. As for the width, a window of 360 gives a drawer of 288, and from 420 upwards it
    // stays at 336.
    NavigatorRef home(_home);
    // Contents and marks share one width: the smaller of the window and 420, times 0.8.
    co_await SideDrawer::open(this, content, SideDrawer::Side::right, true,
                              [](int windowWidth) { return int(std::min(windowWidth, 420) * 0.8); });
    // Once the drawer closes the tab goes back to contents, so a choice of bookmarks or highlights
    // lasts for one opening.
    if (home && home->homeState().marksDrawerTab != QLatin1String("toc")) home->homeState().marksDrawerTab = QStringLiteral("toc");
}

// Over an open book the marks come in the right drawer, leaving the book in place; from the
// library they are pushed as a page of their own. In the second case nothing happens if no
// navigator can be found.
void ScriptureFace::openBookmarks(bool highlights) {
    if (_home->homeState().openBook) {
        _home->homeState().marksDrawerTab = highlights ? QStringLiteral("hl") : QStringLiteral("bm");
        QTimer::singleShot(0, this, [this] { (void)openRightDrawer(); });
        return;
    }
    DeskNavigator* nav = DeskNavigator::of(_home);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    NavigatorRef home(_home);
    auto* page = new BookmarksScreen(
        [home](const Book& book, std::optional<qint64> chapterId) {
            if (home) home->openBookAtChapter(book, chapterId);
        },
        highlights);
    applyTheme(page, mobileTheme());
    einkFilter(page);
    (void)nav->push(page);
}

QCoro::Task<> ScriptureFace::openParaFinder() {
    if (!_home->homeState().openBook) co_return;
    const qint64 bookId = _home->homeState().openBook->id;
    StillShownGuard shown(this);
    QList<Paragraph> paragraphs;
    try {
        paragraphs = ScriptureRepository::instance().getParagraphsByBook(bookId);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("paragraph finder"), e);
        co_return;
    }
    if (!shown) co_return;
    // The finder gets a function for the user's notes and not the notes themselves, so they can be
    // looked up by paragraph id.
    ParagraphFinder finder(paragraphs, [](qint64 id) { return paragraphExtrasService().userNoteOf(id); });
    auto* panel = new ParagraphFinderPanel(std::move(finder), l10n().uiLanguage());
    panel->setObjectName(QStringLiteral("paragraphFinder"));
    connect(panel, &ParagraphFinderPanel::chosen, panel,
            [panel](const Paragraph& p) { ModalOverlay::finishFrom(panel, QVariant(p.id)); });
    NavigatorRef home(_home);
    const QVariant chosen = co_await BottomSheet::open(this, panel);
    // Closing the sheet without a choice gives an invalid value. The face and the home are tested
    // as well, since either may have gone while the sheet was open.
    if (!chosen.isValid() || !home || !shown) co_return;
    // The search ran over the whole book, so the chosen paragraph may lie outside the chapter on
    // screen; clearing the chapter brings it into view.
    home->homeState().openChapterId.reset();
    home->homeState().focusParaId = chosen.toLongLong();
    home->rebuild();
    home->wakeChrome();
}

// The cases are tried in order of precedence: the pilgrim page if the book was reached from there,
// then the list of suggestions, then the search, and the library when none applies.
void ScriptureFace::_leadingPressed() {
    if (_home->returnsToPilgrim()) {
        _home->backToPilgrim();
    } else if (_suggestionMode()) {
        _openSuggestionList();
    } else if (_searchMode()) {
        _home->openScriptureSearch(std::nullopt);
    } else {
        _home->closeBook();
    }
}

void ScriptureFace::_titleTapped() {
    if (_home->returnsToPilgrim()) {
        _home->backToPilgrim();
        return;
    }
    // The title goes to the library even from review or search, where the leading button would
    // return to the list. Both ids are cleared first, so that neither mode comes back when the
    // same book is opened again.
    _home->homeState().searchBookId.reset();
    _home->homeState().reviewBookId.reset();
    _home->closeBook();
}

void ScriptureFace::_openSuggestionList() {
    DeskNavigator* nav = DeskNavigator::of(_home);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) return;
    NavigatorRef home(_home);
    QPointer<DeskNavigator> navigator(nav);
    // The callbacks are handed to the view before the view exists, so they share this holder,
    // which is filled in afterwards. The inner guarded pointer becomes null if the page is
    // destroyed by other means.
    auto page = std::make_shared<QPointer<QWidget>>();
    const auto closePage = [navigator, page] {
        // Popping takes whatever page is on top, so the test makes sure it is this one; otherwise
        // a page opened over the list would be closed in its place.
        if (navigator && *page && navigator->top() == *page) navigator->pop();
    };
    auto* view = new SuggestionListView(
        [home, closePage](const Book& book, qint64 paragraphId) {
            closePage();
            if (home) home->openForReview(book, paragraphId, true);
        },
        [home, closePage] {
            closePage();
            if (home) home->leaveReview();
        });
    *page = view;
    applyTheme(view, mobileTheme());
    einkFilter(view);
    (void)nav->push(view);
}

// Offers the same list as _openSuggestionList(), but closes by finishing the overlay and not by
// popping a page. The holder serves the same purpose as there: the callbacks are made before the
// view.
QWidget* ScriptureFace::_suggestionDrawer() {
    NavigatorRef home(_home);
    auto holder = std::make_shared<QPointer<QWidget>>();
    const auto closeDrawer = [holder] {
        if (*holder) ModalOverlay::finishFrom(*holder, QVariant(true));
    };
    auto* view = new SuggestionListView(
        [home, closeDrawer](const Book& book, qint64 paragraphId) {
            closeDrawer();
            if (home) home->openForReview(book, paragraphId, false);
        },
        [home, closeDrawer] {
            closeDrawer();
            if (home) home->leaveReview();
        });
    view->setObjectName(QStringLiteral("suggestionDrawer"));
    view->setStyleSheet(QStringLiteral("QWidget#suggestionDrawer{background:white;}"));
    *holder = view;
    return view;
}

// Does nothing outside review, so a late call from the edge strip is harmless. A window of 400
// gives a drawer of 368, and from 560 upwards it stays at 515.
QCoro::Task<> ScriptureFace::openSuggestionDrawer() {
    if (!_suggestionMode()) co_return;
    co_await SideDrawer::open(this, _suggestionDrawer(), SideDrawer::Side::left, true,
                              [](int windowWidth) { return int(std::min(windowWidth, 560) * 0.92); });
}

namespace {

QString packageDoneText(const QString& path) {
    return l10n().t(QStringLiteral("pkgExportDone"), {{QStringLiteral("path"), QFileInfo(path).fileName()}});
}

QString packageFailText(const std::exception& e) {
    return l10n().t(QStringLiteral("pkgExportFail"), {{QStringLiteral("error"), SnackBarHost::messageFor(e)}});
}

// Writes the book's package into the workspace's exports folder and offers it to the share sheet.
QCoro::Task<> exportPackageAndOffer(QPointer<QWidget> face, qint64 bookId, QString subject) {
    try {
        const QString path = co_await BookPackageService::instance().exportBook(bookId);
        // The package has been written by now; with the face gone there is no widget left to carry
        // a share sheet or a message.
        if (!face) co_return;
        ShareOptions options;
        options.context = face;
        options.subject = subject;
        QStringList files;
        files << path;
        co_await shareFilesSafe(files, options);
        if (face) SnackBarHost::showMessage(face, packageDoneText(path));
    } catch (const std::exception& e) {
        if (face) SnackBarHost::showMessage(face, packageFailText(e));
    }
}

// Along the left edge below the bar: a drag to the right that starts here opens the drawer.
class DrawerEdge : public QWidget {
  public:
    static constexpr int kWidth = 40;
    std::function<void()> onOpen;

    explicit DrawerEdge(QWidget* face) : QWidget(face) {
        setObjectName(QStringLiteral("suggestionDrawerEdge"));
        // The strip is not in a layout, so it watches the face for resizes and places itself anew.
        face->installEventFilter(this);
        follow();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) follow();
        // The event is merely observed; returning true would keep the resize from the face itself.
        return false;
    }
    void mousePressEvent(QMouseEvent* event) override {
        _startX = event->position().x();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The drag must go more than 16 pixels to the right: from a press at 10, 26 is not enough
        // and 27 opens the drawer. Clearing the start makes one drag open it once, however far it
        // goes on.
        if (_startX && event->position().x() - *_startX > 16) {
            _startX.reset();
            if (onOpen) onOpen();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { _startX.reset(); }

  private:
    void follow() {
        const auto* face = parentWidget();
        setGeometry(0, ScriptureFace::kBarHeight, kWidth, std::max(0, face->height() - ScriptureFace::kBarHeight));
    }
    // Empty while no drag is under way, and also for the rest of a drag that has already opened
    // the drawer.
    std::optional<double> _startX;
};

} // namespace

// The strip is made when review is first entered and then hidden or shown as the mode changes. It
// starts right below the bar and so overlaps the band; raising the top area last keeps the band
// above it.
void ScriptureFace::_syncSuggestionEdge() {
    if (!_suggestionMode()) {
        if (_sugEdge) _sugEdge->hide();
        return;
    }
    if (!_sugEdge) {
        auto* edge = new DrawerEdge(this);
        QPointer<ScriptureFace> self(this);
        edge->onOpen = [self] {
            if (self) (void)self->openSuggestionDrawer();
        };
        _sugEdge = edge;
    }
    _sugEdge->show();
    _sugEdge->raise();
    _topArea->raise();
}

void ScriptureFace::_shareAttachment() {
    const auto& book = _home->homeState().openBook;
    if (!book) return;
    const QString file = DatabaseWorkspaceService::instance().resolveWorkspaceFile(viewableAttachment(book->pdfPath));
    ShareOptions options;
    options.context = this;
    options.subject = _bookTitle();
    QPointer<ScriptureFace> self(this);
    // The coroutine takes its values as parameters, which are copied into its frame. Captures
    // would live in the temporary lambda object, which is gone at the end of this statement while
    // the share may still be waiting.
    [](QStringList files, ShareOptions opts, QPointer<ScriptureFace> face) -> QCoro::Task<> {
        try {
            co_await shareFilesSafe(files, opts);
        } catch (const std::exception& e) {
            if (face) SnackBarHost::showError(face, e);
        }
    }({file}, options, self);
}

void ScriptureFace::_shareBook() {
    const auto& book = _home->homeState().openBook;
    if (!book) return;
    // The attached document when it is on disk, else the book as a package.
    wqmShareBook(this, book->id, book->pdfPath);
}

namespace {

// Plain function: g++ 12 mis-compiles such initialiser lists inside a coroutine.
QString exportedMessage(const QString& name, const QString& failure) {
    auto& l10n = L10nService::instance();
    // An empty failure text stands for a share that went through; otherwise the message gives both
    // the file's name and the reason.
    if (failure.isEmpty()) return l10n.t(QStringLiteral("opkgExported"), {{QStringLiteral("name"), name}});
    return l10n.t(QStringLiteral("opkgExportedNotShared"),
                  {{QStringLiteral("name"), name}, {QStringLiteral("error"), failure}});
}

// The proofreading package is written into the workspace's exports and then offered to the share
// sheet; a failed share still leaves the file there.
QCoro::Task<> exportProofreadingPackage(qint64 bookId, QPointer<ScriptureFace> face) {
    QString path;
    // Writing and sharing are caught separately. If writing fails there is no file to name, so the
    // error is shown and the work ends; if sharing fails the reason is kept for the closing
    // message.
    try {
        path = co_await bookOpkgService().exportRoundTrip(bookId);
    } catch (const std::exception& e) {
        if (face) SnackBarHost::showError(face, e);
        co_return;
    }
    if (!face) co_return;
    const QString name = QFileInfo(path).fileName();
    ShareOptions options;
    options.context = face;
    options.subject = name;
    QString failure;
    try {
        const QStringList files{path};
        co_await shareFilesSafe(files, options);
    } catch (const std::exception& e) {
        failure = SnackBarHost::messageFor(e);
    }
    if (face) SnackBarHost::showMessage(face, exportedMessage(name, failure));
}

} // namespace

// Builds the list afresh at each call, from the state and window width of that moment. Each
// entry's value becomes the object name of its action, and an entry without a value stands for a
// separator.
QList<ScriptureFace::MenuEntry> ScriptureFace::overflowEntries() {
    QList<MenuEntry> out;
    const auto& s = _home->homeState();
    const bool book = s.openBook.has_value();
    const bool narrow = _narrow();
    NavigatorRef home(_home);
    QPointer<ScriptureFace> self(this);
    // The returned action stores the bare pointer and uses it when the entry is chosen, so the key
    // must be a string literal or something else that lives as long.
    const auto plain = [home](const char* key) {
        return [home, key] {
            if (home) home->openPlain(QString::fromLatin1(key));
        };
    };
    if (book)
        out.append({QStringLiteral("flip"), style()->standardIcon(QStyle::SP_DirHomeIcon),
                    QString::fromLatin1(kProductTitle), [home] {
                        if (!home) return;
                        home->homeState().scriptureFace = false;
                        home->rebuild();
                    }});
    if (book || narrow) {
        out.append({QStringLiteral("settings"), {}, l10n().tr(QStringLiteral("wqmSettings")), plain("homeScreenSettings")});
        out.append({QStringLiteral("lang"), {}, l10n().tr(QStringLiteral("wqmLanguage")), [self] {
                        if (self) showLanguagePicker(self);
                    }});
        out.append(MenuEntry{});
    }
    if (book) {
        out.append({QStringLiteral("findpara"), {}, l10n().tr(QStringLiteral("wqmFindPara")), [self] {
                        if (self) (void)self->openParaFinder();
                    }});
        out.append({QStringLiteral("share"), {}, l10n().tr(QStringLiteral("wqmShareBook")), [self] {
                        if (self) self->_shareBook();
                    }});
        out.append({QStringLiteral("export_pkg"), {},
                    koOrE(QStringLiteral("꾸러미로 내보내기 (.qrvpkg)"), QStringLiteral("Export as package (.qrvpkg)")),
                    [self] {
                        // The open book is looked up again when the entry is chosen, as it may
                        // have been closed since the menu was built.
                        if (self && self->_home->homeState().openBook)
                            exportPackageAndOffer(self.data(), self->_home->homeState().openBook->id, self->_bookTitle());
                    }});
        const QString original = s.openBook->pdfPath.value_or(QString());
        if (!original.isEmpty() && QFileInfo(original).isFile()) {
            const QString x = attachmentExtensionLabel(original);
            out.append({QStringLiteral("export_orig"), {},
                        koreanUi() ? QStringLiteral("원본 파일로 내보내기 (") + x + QLatin1Char(')')
                                   : l10n().tF(QStringLiteral("Export original file ({0})"), {x}),
                        plain("homeScreenOriginalExport")});
        }
        out.append({QStringLiteral("export_opkg"), {}, l10n().tr(QStringLiteral("opkgExport")),
                    [self, bookId = s.openBook->id] {
                        if (self) exportProofreadingPackage(bookId, self);
                    }});
    }
    out.append({QStringLiteral("search"), style()->standardIcon(QStyle::SP_FileDialogContentsView),
                l10n().tr(QStringLiteral("wqmIntelligentSearch")), [home] {
                    if (home) home->openScriptureSearch(std::nullopt);
                }});
    out.append({QStringLiteral("bookmarks"), {}, l10n().tr(QStringLiteral("wqmBookmarks")), [self] {
                    if (self) self->openBookmarks(false);
                }});
    out.append({QStringLiteral("highlights"), {}, l10n().tr(QStringLiteral("wqmHighlights")), [self] {
                    if (self) self->openBookmarks(true);
                }});
    out.append(MenuEntry{});
    out.append({QStringLiteral("viewer"), {}, l10n().tr(QStringLiteral("wqmViewerSettings")), [self] {
                    if (self) showWqmViewerSettings(self);
                }});
    return out;
}

void ScriptureFace::_showOverflowMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("wqm-overflow-menu"));
    // The menu is opened without waiting for it, so nothing here could delete it afterwards; it
    // removes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 0 24px 0 12px; }"));
    for (const MenuEntry& entry : overflowEntries()) {
        if (entry.value.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.icon, entry.label);
        action->setObjectName(entry.value);
        // The entry belongs to a temporary list that ends with the loop, so the action is copied
        // for the connection. It then runs from a zero timer, once the menu has dealt with the
        // click, and is dropped if the face goes first.
        const auto run = entry.action;
        connect(action, &QAction::triggered, this, [this, run] { QTimer::singleShot(0, this, run); });
    }
    menu->popup(_overflow ? _overflow->mapToGlobal(QPoint(0, _overflow->height())) : QCursor::pos());
}

} // namespace zelvora
