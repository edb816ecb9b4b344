/*
 * Finds the open story by its id, copies the edit fields into it, takes in dropped pictures and
 * videos, opens a video entry and keeps how many chips each strip shows. The shared state is the
 * research store's story list: an action changes a story object in place, asks the store to save,
 * then rebuilds the page state. The chip limits live apart from the store and are never saved.
 */
#include "ui/research/board/views/rs_story_ops.h"

#include "services/library/library_file_opener.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_books.h"
#include "services/research/board/translit_names.h"
#include "services/research/board/year_infer.h"
#include "services/research/study/study_jump_bus.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/cards/rs_link_body.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/theme/palette.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// The store saves on its own turn; the caller does not wait for it.
void opsSaveLater() {
    auto saving = researchStore().save();
    Q_UNUSED(saving);
}

} // namespace

// Looks the story up again by id on each call, so an id that is no longer in the store gives
// nullptr, just like a null state or no open story.
std::shared_ptr<ResearchStory> rsOpenStoryOf(const TavirResearchPageState* state) {
    if (!state || !state->_openStoryId) return nullptr;
    for (const auto& s : *researchStore().stories)
        if (s->id == *state->_openStoryId) return s;
    return nullptr;
}

// Compares in the form _saveOpenStory writes: year, month and day trimmed, the rest exactly as
// typed. A field holding " 1840 " therefore equals a stored "1840", while an added trailing blank
// in the title counts as a change.
bool rsOpenStoryChanged(const TavirResearchPageState* state) {
    const auto story = rsOpenStoryOf(state);
    if (!story) return false;
    return story->title != state->_stTitleCtl->text() || story->year != state->_stYearCtl->text().trimmed() ||
           story->mon != state->_stMonCtl->text().trimmed() || story->day != state->_stDayCtl->text().trimmed() ||
           story->period != state->_stPeriodCtl->text() || story->body != state->_stBodyCtl->text();
}

void _saveOpenStory(TavirResearchPageState* st, bool notify) {
    const auto story = rsOpenStoryOf(st);
    if (!story) return;
    const QString title = st->_stTitleCtl->text();
    const QString body = st->_stBodyCtl->text();
    // A year is guessed only while its field is blank and the title and body differ from the
    // signature in _openStorySig. The "|::|" joins them in that signature, so both sides must
    // build it the same way.
    if (st->_stYearCtl->text().trimmed().isEmpty() && title + QStringLiteral("|::|") + body != st->_openStorySig) {
        const std::optional<RsYearGuess> g = rsInferYear({title, body});
        // An ambiguous guess is dropped. An accepted one sets all three date fields, replacing a
        // month or day typed without a year.
        if (g && g->hasYear() && g->unique) {
            st->_stYearCtl->setText(g->year);
            st->_stMonCtl->setText(g->month);
            st->_stDayCtl->setText(g->day);
        }
    }
    story->title = title;
    // The date fields are read only now, after the guess, so a guessed date reaches the story in
    // this same save.
    story->year = st->_stYearCtl->text().trimmed();
    story->mon = st->_stMonCtl->text().trimmed();
    story->day = st->_stDayCtl->text().trimmed();
    story->period = st->_stPeriodCtl->text();
    story->body = body;
    opsSaveLater();
    if (notify && st->mounted() && st->page()) {
        TimedSnackBarOptions o;
        o.duration = std::chrono::milliseconds(900);
        TimedSnackBar::showIn(st->page(), l10n().tr(QStringLiteral("rsSaved")), o);
    }
    st->rebuild();
}

// Sorts each path by the lower-cased text after its last dot: "/a/Photo.JPG" gives "jpg" and joins
// the images. Unknown or missing extensions, blank paths and paths already in that list are
// skipped. Returns true only when something was added; otherwise nothing is saved or rebuilt.
bool _handleDrop(TavirResearchPageState* st, const std::shared_ptr<ResearchStory>& story, const QStringList& paths) {
    if (!story) return false;
    static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    static const QStringList videos = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"),
                                       QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("m4v")};
    bool added = false;
    for (const QString& path : paths) {
        if (path.trimmed().isEmpty()) continue;
        const qsizetype dot = path.lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
        QStringList* into = pictures.contains(ext) ? &story->images : videos.contains(ext) ? &story->videos : nullptr;
        if (!into || into->contains(path)) continue;
        into->append(path);
        added = true;
    }
    if (!added) return false;
    opsSaveLater();
    if (st) st->rebuild();
    return true;
}

RsVideoOpen rsOpenStoryVideo(QWidget* context, const QString& raw) {
    const QString text = raw.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const bool web = (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) && url.isValid() &&
                     !url.host().isEmpty();
    if (web) {
        (void)ExternalLinkOpener::instance().open(context, url);
        return RsVideoOpen::web;
    }
    if (!QDir::isAbsolutePath(text)) {
        // Stories from other devices carry any text: only the question, never a launch.
        ExternalLinkOpener::instance().ask(context, text);
        return RsVideoOpen::asked;
    }
    const QFileInfo info(text);
    // A folder named "x.mp4" fails here, as does a file the library opener does not class as a
    // video.
    const bool video = info.exists() && info.isFile() &&
                       LibraryFileOpener::kindOf(info.absoluteFilePath(), info.fileName()) == LibraryFileKind::video;
    if (video) {
        LibraryFileItem item;
        item.path = info.absoluteFilePath();
        item.name = info.fileName();
        const LibraryFileAction done = LibraryFileOpener::instance().openOutside(item);
        // A failed opening still counts as file, so the message below is kept for entries that
        // were refused.
        if (done == LibraryFileAction::openedWith || done == LibraryFileAction::openFailed) return RsVideoOpen::file;
    }
    if (context) TimedSnackBar::showIn(context, l10n().t(QStringLiteral("rsStVideoNotOpened"), {{QStringLiteral("a0"), info.fileName()}}));
    return RsVideoOpen::refused;
}

namespace {
struct StChipLimits {
    QString storyId;
    QHash<QString, int> shown;
};
// Holds the limits of one story at a time: asking with another id clears them, so a story returned
// to later starts again from the default. The reference stays valid because the object is static.
StChipLimits& stChipLimits(const QString& storyId) {
    static StChipLimits limits;
    if (limits.storyId != storyId) limits = {storyId, {}};
    return limits;
}
} // namespace

int rsStChipLimit(const QString& storyId, const QString& strip) {
    return stChipLimits(storyId).shown.value(strip, kRsStChips);
}

// The hidden count serves only the label. The click handler keeps a plain pointer to the state, so
// a non-null state must outlive the button.
QWidget* rsStMoreChips(TavirResearchPageState* st, const QString& storyId, const QString& strip, qsizetype hidden, QWidget* parent) {
    auto* more = new QPushButton(l10n().t(QStringLiteral("rsStMoreChips"), {{QStringLiteral("a0"), QLocale().toString(qlonglong(hidden))}}), parent);
    more->setObjectName(QStringLiteral("rsStMoreChips"));
    more->setProperty("strip", strip);
    more->setFlat(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setStyleSheet(QStringLiteral("QPushButton{color:#4A148C;font-weight:600;padding:2px 8px}"));
    QObject::connect(more, &QPushButton::clicked, more, [st, storyId, strip] {
        const auto grow = [storyId, strip] {
            // A strip without an entry starts at 0 here, so it is first raised to kRsStChips, the
            // limit rsStChipLimit reports for it. The step is at least the current value, so each
            // click at least doubles the limit.
            int& n = stChipLimits(storyId).shown[strip];
            n = std::max(n, kRsStChips);
            n += std::max(kRsStChipsMore, n);
        };
        // The growth is handed to rebuild instead of being run beforehand; without a state it is
        // applied directly.
        if (st) st->rebuild(grow);
        else grow();
    });
    return more;
}

// Does nothing for a book missing from the page's list. Otherwise the fields are saved, without
// the notice, before the page is left, so typed text is already in the story by then.
void _jumpToBook(RsPageHost* page, qint64 bookId) {
    if (!page || !_bookOf(page->state()->_books, bookId)) return;
    _saveOpenStory(page->state(), false);
    studyJumpRequest().post(StudyJump{});
    page->_leave();
}

} // namespace zelvora
