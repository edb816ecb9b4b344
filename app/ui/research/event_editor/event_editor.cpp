/*
 * Builds the editing form for one research event and runs it from opening to saving. _eventDialog
 * makes a shared EventWorkingCopy, gives it to an RsEventEditor in a side panel or to an inline
 * host, then reads the panel's result to commit, delete or drop it. Fields write into the copy as
 * they change, and redraw() rebuilds chips and lists from it, so the copy, not the widgets, holds
 * the state. Coroutines keep the copy by shared_ptr and watch the editor by QPointer, since the
 * editor may be gone when they resume. Moving to another event passes through navTarget, which the
 * closing dialog reads.
 */
#include "ui/research/event_editor/event_editor.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/translation_prompt.h"
#include "services/research/board/research_books.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/source_links.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/research_pickers.h"
#include "ui/research/board/page/research_track_dialogs.h"
#include "ui/research/board/page/rs_side_panel.h"
#include "ui/research/board/cards/rs_year_guess_row.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/cards/source_link_chips.h"
#include "ui/research/event_editor/event_editor_sections.h"
#include "util/locale_table.h"

#include "ui/research/board/cards/place_maps_block.h"
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <exception>

namespace zelvora {

// The table is built on the first call and handed out as a mutable reference, so a caller can
// replace or empty a builder. The editor therefore tests each builder before calling it, and also
// accepts a null widget as "show nothing".
RsEventEditorSections& rsEventEditorSections() {
    static RsEventEditorSections sections = [] {
        RsEventEditorSections s;
        s.photos = [](EventWorkingCopy& w, std::function<void()> redraw, QObject* owner, QWidget* parent) -> QWidget* {
            return rsPhotoArea(RsPhotoCopy{owner, w.images, w.photoState, redraw, redraw}, parent);
        };
        s.sources = [](EventWorkingCopy& w, bool korean, const QString& label, std::function<void()> redraw,
                       QWidget* parent) -> QWidget* {
            // The Korean and the English block differ only in the list they edit; both work on the
            // same links and the same sourcesState, so edit mode set in one applies to the other
            // after a redraw.
            return rsSrcBlock(RsSourcesCopy{*w.event, w.links, w.sourcesState, std::move(redraw)},
                              korean ? w.sources : w.sourcesEn, label, parent);
        };
        s.placeMaps = [](const QStringList& places, const QStringList& links, EventWorkingCopy& w,
                         QWidget* parent) -> QWidget* {
            // placeFocus is the link between the place chips and the maps: a chip sets its value
            // and the maps widget receives the same object here. The string key has the form that
            // _redrawMaps compares, for instance "rsmaps_A|B" for the places A and B.
            return new RsPlaceMaps(places, links, w.placeFocus, QStringLiteral("rsmaps_") + places.join(u'|'), parent);
        };
        return s;
    }();
    return sections;
}

namespace {

bool eeKo() {
    return l10n().uiLanguage() == u"ko";
}

// Korean text is used as written, and any other UI language sends the English text through
// l10n().tE. Both texts sit at the call, so a change of wording has to be made in both.
QString eeKE(const char16_t* ko, const char* en) {
    return eeKo() ? QString::fromUtf16(ko) : l10n().tE(QString::fromUtf8(en));
}

QString eeT(const char* key, QVariantMap params) {
    return l10n().t(QString::fromLatin1(key), params);
}

QString eeTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

// A registered plugin wins over the Qt dialogs. The fallback is a function static, so the returned
// reference stays valid after the call and the object is made only if it is needed.
FileDialogPlugin& eeFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QLabel* eeLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The height is a minimum worked out from the font: with a line spacing of 16 pixels, 5 lines give
// 5 * 16 + 12 = 92. Tab moves to the next field instead of typing a tab character, so the form can
// be walked by keyboard.
QPlainTextEdit* eeNote(int lines, QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    e->setMinimumHeight(e->fontMetrics().lineSpacing() * lines + 12);
    e->setTabChangesFocus(true);
    return e;
}

// Empties the box but keeps its layout for the next fill. takeAt passes ownership of the item to
// the caller, hence the delete, while widgets go through deleteLater because the click being
// handled may come from one of them. Only widgets that are direct items are removed: those inside
// a nested layout would stay behind as children of the box, which is why the _redraw methods wrap
// each row in a widget of its own.
void eeClear(QWidget* box) {
    if (auto* layout = box->layout()) {
        while (auto* item = layout->takeAt(0)) {
            if (auto* w = item->widget()) w->deleteLater();
            delete item;
        }
    }
}

// A chip with an optional remove mark.
QWidget* eeChip(const QString& text, std::function<void()> onPress, std::function<void()> onRemove, QWidget* parent,
                const QString& tooltip = {}) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("rsChip"));
    // The selector names the frame's object name, so the border is drawn around the chip and not
    // around the buttons inside it.
    box->setStyleSheet(QStringLiteral("#rsChip{border:1px solid #D0C4E4;border-radius:12px;}"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(2);
    auto* b = new QToolButton(box);
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    // Calling an empty std::function throws, so a chip without a press action keeps its button
    // unconnected. With the box as context the connection ends together with the chip.
    if (onPress) QObject::connect(b, &QToolButton::clicked, box, onPress);
    row->addWidget(b);
    if (onRemove) {
        auto* x = new QToolButton(box);
        x->setObjectName(QStringLiteral("rsChipRemove"));
        x->setText(QStringLiteral("×"));
        x->setAutoRaise(true);
        QObject::connect(x, &QToolButton::clicked, box, onRemove);
        row->addWidget(x);
    }
    return box;
}

// An empty column that the _redraw methods fill again and again. They cast layout() to QVBoxLayout
// without a check, so this class has to keep that layout type.
class EeFlow : public QWidget {
  public:
    explicit EeFlow(QWidget* parent) : QWidget(parent) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
    }
};

} // namespace

// Header, body and footer have to exist before the panel takes them over. redraw() comes last
// because it writes to widgets that _buildBody creates, and it gives the still empty boxes their
// first content.
RsEventEditor::RsEventEditor(TavirResearchPageState* state, std::shared_ptr<EventWorkingCopy> working, Form form,
                             QList<Book> books, QWidget* parent)
    : QWidget(parent), _state(state), _w(std::move(working)), _form(form), _books(std::move(books)) {
    setObjectName(QStringLiteral("rsEventEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* header = _buildHeader();
    QWidget* body = _buildBody();
    RsSidePanel::Fields fields;
    fields.title = {header};
    fields.body = body;
    fields.actions = _buildFooter();
    // The inline form lives inside a host and is not closed through the panel, so the close button
    // belongs to the dialog form alone.
    fields.showClose = form == Form::dialog;
    _panel = new RsSidePanel(std::move(fields), this);
    outer->addWidget(_panel);
    redraw();
}

// Built once and not touched by redraw(), so the title shown here stays as it was on opening while
// the fields below are edited.
QWidget* RsEventEditor::_buildHeader() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsEditorHeader"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    auto* head = new QLabel(_w->isNew ? eeTr("rsAddEvent") : eeKE(u"상세 정보", "Details"), box);
    head->setObjectName(QStringLiteral("rsEditorTitle"));
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    col->addWidget(head);
    if (!_w->isNew && !_w->event->title.trimmed().isEmpty()) {
        auto* rule = new QFrame(box);
        rule->setFrameShape(QFrame::HLine);
        col->addWidget(rule);
        auto* shown = new QLabel(box);
        shown->setObjectName(QStringLiteral("rsEditorShownTitle"));
        // The text is cut to 420 pixels with the label's own font metrics, so a long title ends in
        // an ellipsis instead of widening the panel.
        shown->setText(shown->fontMetrics().elidedText(_w->event->titleShown(), Qt::ElideRight, 420));
        col->addWidget(shown);
    }
    // Stepping needs a stored event, the dialog form and a place in the list. In the other cases
    // the header shows the hint about dropping files instead.
    const bool nav = !_w->isNew && _form == Form::dialog && _w->navPos >= 0;
    if (nav) {
        auto* row = new QHBoxLayout;
        auto* prev = new QToolButton(box);
        prev->setObjectName(QStringLiteral("rsNavPrev"));
        prev->setText(QStringLiteral("‹"));
        prev->setToolTip(eeKE(u"이전 사건", "Previous"));
        prev->setEnabled(_w->navPos >= 1);
        // navPos counts from zero. For navPos 0 in a list of 5 the label reads "1 / 5", the back
        // button is off and the forward button is on as 0 <= 3; at navPos 4 the forward button is
        // off as 4 <= 3 fails.
        auto* pos = new QLabel(QString::number(_w->navPos + 1) + QStringLiteral(" / ") +
                                   QString::number(_w->navList.size()),
                               box);
        pos->setObjectName(QStringLiteral("rsNavPos"));
        auto* next = new QToolButton(box);
        next->setObjectName(QStringLiteral("rsNavNext"));
        next->setText(QStringLiteral("›"));
        next->setToolTip(eeKE(u"다음 사건", "Next"));
        next->setEnabled(_w->navPos <= _w->navList.size() - 2);
        connect(prev, &QToolButton::clicked, this, [this] { navigate(-1); });
        connect(next, &QToolButton::clicked, this, [this] { navigate(1); });
        row->addWidget(prev);
        row->addWidget(pos);
        row->addWidget(next);
        row->addStretch();
        col->addLayout(row);
    } else {
        auto* hint = new QLabel(eeTr("rsDropIntoWindow"), box);
        hint->setObjectName(QStringLiteral("rsDropHint"));
        hint->setWordWrap(true);
        col->addWidget(hint);
    }
    return box;
}

// Creates the fixed fields and the empty boxes once, in reading order from top to bottom. Later
// changes go through redraw(), which refills the boxes but leaves the date, title and note fields
// alone, so the cursor and unfinished typing survive it.
QWidget* RsEventEditor::_buildBody() {
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("rsEditorBody"));
    inner->setAcceptDrops(true);
    // Drag and drop over the form is handled in eventFilter, which recognises this widget by
    // comparing it with _body.
    inner->installEventFilter(this);
    _body = inner;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);
    auto redrawFn = [this] { redraw(); };

    if (auto& photos = rsEventEditorSections().photos) {
        if (QWidget* p = photos(*_w, redrawFn, this, inner)) col->addWidget(p);
    }

    col->addWidget(eeLabel(eeTr("rsFieldColumn"), inner));
    _track = new QComboBox(inner);
    _track->setObjectName(QStringLiteral("rsTrackList"));
    // The activated signal is sent for a user's choice and not for setCurrentIndex in code, so
    // refilling the list does not start another track change.
    connect(_track, &QComboBox::activated, this, &RsEventEditor::_onTrackActivated);
    col->addWidget(_track);

    col->addWidget(eeLabel(eeTr("rsPhaseRow"), inner));
    _era = new QComboBox(inner);
    _era->setObjectName(QStringLiteral("rsEraList"));
    // The item's data holds the stored phase and its text the form made by rsPhaseShown, so the
    // data is what goes into the working copy.
    connect(_era, &QComboBox::activated, this, [this](int i) {
        rsWorkingChooseEra(*_w, _era->itemData(i).toString());
        _fillEraCombo();
    });
    col->addWidget(_era);

    auto* dateRow = new QHBoxLayout;
    // Makes one labelled date field bound to a string in the working copy. The slot keeps a
    // reference to that string, which holds because the editor owns a share of the copy and the
    // connection ends with the editor. The stretch divides the row: 3, 2 and 2 give the year 3/7
    // of the width.
    auto dateField = [&](const QString& label, QString& target, const char* name, int stretch) {
        auto* box = new QVBoxLayout;
        box->addWidget(eeLabel(label, inner));
        auto* e = new QLineEdit(target, inner);
        e->setObjectName(QString::fromLatin1(name));
        // textEdited reports typing only. Setting the text from code, as the year guess does,
        // therefore does not run rsWorkingDateChanged a second time.
        connect(e, &QLineEdit::textEdited, this, [this, &target](const QString& t) {
            target = t;
            rsWorkingDateChanged(*_w);
            _fillEraCombo();
        });
        box->addWidget(e);
        dateRow->addLayout(box, stretch);
        return e;
    };
    _year = dateField(eeTr("rsYearEg"), _w->year, "rsYear", 3);
    _mon = dateField(eeTr("rsMonth"), _w->mon, "rsMonth", 2);
    _day = dateField(eeTr("rsDay"), _w->day, "rsDay", 2);
    col->addLayout(dateRow);

    // Built before the fields it reads; placed after the date row.
    QWidget* titleBlock = _titleBlock();
    // The two field pointers are read at this call, so _titleBlock(), which sets them, has to run
    // first even though its widget is added to the column further down.
    auto* guess = rsYearGuessRow(_year, {_titleKo, _noteKo},
                                 [this](const RsYearGuess& g) {
                                     // The guess goes into the working copy first and the three
                                     // fields are then filled from the copy, because setText does
                                     // not fire textEdited and so would not carry the values the
                                     // other way. The era list follows, as the date may have moved
                                     // the event to another phase.
                                     rsWorkingApplyGuess(*_w, g.year, g.month, g.day);
                                     _year->setText(_w->year);
                                     _mon->setText(_w->mon);
                                     _day->setText(_w->day);
                                     _fillEraCombo();
                                 },
                                 inner);
    col->addWidget(guess);
    col->addWidget(_gradeRow());
    col->addWidget(titleBlock);
    col->addWidget(_insightBox());

    _people = new EeFlow(inner);
    _people->setObjectName(QStringLiteral("rsPeoplePlaces"));
    col->addWidget(_people);
    _sourcesBox = new EeFlow(inner);
    _sourcesBox->setObjectName(QStringLiteral("rsSources"));
    col->addWidget(_sourcesBox);
    // _books_ is the box on screen, while _books is the list of books the editor was given to
    // choose from and to take labels from.
    _books_ = new EeFlow(inner);
    _books_->setObjectName(QStringLiteral("rsBooks"));
    col->addWidget(_books_);
    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    col->addWidget(divider);
    _images = new EeFlow(inner);
    _images->setObjectName(QStringLiteral("rsImages"));
    col->addWidget(_images);
    _videos = new EeFlow(inner);
    _videos->setObjectName(QStringLiteral("rsVideos"));
    col->addWidget(_videos);

    auto* linkBox = new QWidget(inner);
    auto* linkCol = new QVBoxLayout(linkBox);
    linkCol->setContentsMargins(0, 0, 0, 0);
    _linksHead = new QLabel(linkBox);
    _linksHead->setObjectName(QStringLiteral("rsLinksHead"));
    linkCol->addWidget(_linksHead);
    _links = new EeFlow(linkBox);
    _links->setObjectName(QStringLiteral("rsLinks"));
    linkCol->addWidget(_links);
    _linkField = new QLineEdit(linkBox);
    _linkField->setObjectName(QStringLiteral("rsLinkField"));
    _linkField->setPlaceholderText(eeTr("rsLinkHint"));
    connect(_linkField, &QLineEdit::textEdited, this, [this](const QString& t) { _w->linkInput = t; });
    // Return adds the trimmed text as a link; blank text adds nothing but still clears the field.
    // clear() does not fire textEdited, so linkInput, which mirrors the unfinished text, has to be
    // emptied by hand.
    connect(_linkField, &QLineEdit::returnPressed, this, [this] {
        const QString t = _linkField->text().trimmed();
        if (!t.isEmpty()) _w->links << t;
        _linkField->clear();
        _w->linkInput.clear();
        redraw();
    });
    linkCol->addWidget(_linkField);
    col->addWidget(linkBox);

    _maps = new EeFlow(inner);
    _maps->setObjectName(QStringLiteral("rsPlaceMapsBox"));
    col->addWidget(_maps);
    col->addStretch();

    _fillTrackCombo();
    _fillEraCombo();

    auto* scroll = new QScrollArea;
    // _showKoreanTitleNeeded finds the scroll area by this name, so the two have to change
    // together. setWidget below makes the scroll area the owner of the form.
    scroll->setObjectName(QStringLiteral("rsEditorScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

// The four chips behave as one choice without a button group: a click stores the grade and
// redraw() sets every chip's checked state from it. Clicking the active chip, which would switch a
// checkable button off, therefore leaves it on.
QWidget* RsEventEditor::_gradeRow() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsGradeRow"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(eeKE(u"번호", "Number"), box));
    struct G {
        int grade;
        const char16_t* ko;
        const char* en;
    };
    static const G grades[] = {{1, u"1 세계", "1 World"}, {2, u"2 국가", "2 National"},
                               {3, u"3 지역·개인", "3 Local"}, {0, u"없음", "No grade"}};
    for (const G& g : grades) {
        auto* chip = new QToolButton(box);
        chip->setObjectName(QStringLiteral("rsGrade%1").arg(g.grade));
        chip->setCheckable(true);
        const QColor c = g.grade == 0 ? QColor(0xB0, 0xB0, 0xB0) : QColor::fromRgb(rsGradeColor(g.grade));
        chip->setText(eeKE(g.ko, g.en));
        // Grade 0 stands for "No grade" and gets neither a dot nor a colour from rsGradeColor.
        if (g.grade) {
            QPixmap dot(10, 10);
            // A new QPixmap has undefined content, so it is cleared before drawing. The 8 pixel
            // circle at (1, 1) leaves one pixel free on each side of the 10 pixel square for the
            // smoothed edge.
            dot.fill(Qt::transparent);
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(1, 1, 8, 8);
            // Painting has to end before the pixmap is copied into the icon.
            painter.end();
            chip->setIcon(QIcon(dot));
            chip->setIconSize(QSize(10, 10));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // Grade and colour travel with the chip as properties, so redraw() can restyle it without
        // this table.
        chip->setProperty("rsGrade", g.grade);
        chip->setProperty("rsColor", c);
        connect(chip, &QToolButton::clicked, this, [this, grade = g.grade] {
            _w->grade = grade;
            redraw();
        });
        _gradeChips << chip;
        row->addWidget(chip);
    }
    row->addStretch();
    return box;
}

// The Korean and English fields are made in every UI language, since saving needs the Korean title
// and the year guess reads the Korean fields. Only their place differs: a Korean UI shows all of
// them openly, any other UI puts the Korean pair in a fold that starts closed. They are created
// without a parent because the layout that takes them in gives them one.
QWidget* RsEventEditor::_titleBlock() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("rsTitleBlock"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    // textChanged fires for setText from code as well as for typing, so whatever ends up in the
    // field also reaches the working copy. The first setText runs before the connection and so
    // writes nothing back.
    auto bindLine = [this](QLineEdit* e, QString& target) {
        e->setText(target);
        connect(e, &QLineEdit::textChanged, this, [&target](const QString& t) { target = t; });
    };
    auto bindNote = [this](QPlainTextEdit* e, QString& target) {
        e->setPlainText(target);
        connect(e, &QPlainTextEdit::textChanged, this, [e, &target] { target = e->toPlainText(); });
    };
    _titleKo = new QLineEdit;
    _titleKo->setObjectName(QStringLiteral("rsTitleKo"));
    bindLine(_titleKo, _w->titleKo);
    _noteKo = eeNote(5, nullptr);
    _noteKo->setObjectName(QStringLiteral("rsNoteKo"));
    bindNote(_noteKo, _w->noteKo);
    _titleEn = new QLineEdit;
    _titleEn->setObjectName(QStringLiteral("rsTitleEn"));
    bindLine(_titleEn, _w->titleEn);
    _noteEn = eeNote(3, nullptr);
    _noteEn->setObjectName(QStringLiteral("rsNoteEn"));
    bindNote(_noteEn, _w->noteEn);
    _noteButton = new QPushButton;
    _noteButton->setObjectName(QStringLiteral("rsNoteTranslate"));
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on by
    // itself, and translateNote catches its own std::exception errors.
    connect(_noteButton, &QPushButton::clicked, this, [this] { (void)translateNote(); });
    auto* noteRow = new QHBoxLayout;
    noteRow->addStretch();
    noteRow->addWidget(_noteButton);

    if (eeKo()) {
        col->addWidget(eeLabel(eeTr("rsEvent"), box));
        col->addWidget(_titleKo);
        col->addWidget(eeLabel(eeTr("rsContentNote"), box));
        col->addWidget(_noteKo);
        col->addWidget(eeLabel(QStringLiteral("영문 제목 (English title)"), box));
        col->addWidget(_titleEn);
        col->addLayout(noteRow);
        col->addWidget(eeLabel(QStringLiteral("영문 내용 (English note)"), box));
        col->addWidget(_noteEn);
        return box;
    }
    col->addWidget(eeLabel(l10n().tE(QStringLiteral("English title")), box));
    col->addWidget(_titleEn);
    col->addLayout(noteRow);
    col->addWidget(eeLabel(l10n().tE(QStringLiteral("English note")), box));
    col->addWidget(_noteEn);
    // The fields for a third language are made only when the working copy names one, and only
    // outside the Korean UI, which has returned by now.
    if (_w->thirdLang) {
        const QString native = localeNativeName(*_w->thirdLang);
        _titleLoc = new QLineEdit(box);
        _titleLoc->setObjectName(QStringLiteral("rsTitleLoc"));
        bindLine(_titleLoc, _w->titleLoc);
        _noteLoc = eeNote(3, box);
        _noteLoc->setObjectName(QStringLiteral("rsNoteLoc"));
        bindNote(_noteLoc, _w->noteLoc);
        col->addWidget(eeLabel(l10n().tE(QStringLiteral("Title")) + QStringLiteral(" (") + native + u')', box));
        col->addWidget(_titleLoc);
        col->addWidget(eeLabel(l10n().tE(QStringLiteral("Content")) + QStringLiteral(" (") + native + u')', box));
        col->addWidget(_noteLoc);
    }
    _koreanSection = new QToolButton(box);
    _koreanSection->setObjectName(QStringLiteral("rsKoreanSection"));
    _koreanSection->setCheckable(true);
    _koreanSection->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _koreanSection->setArrowType(Qt::RightArrow);
    _koreanSection->setText(l10n().tE(QStringLiteral("Korean (original)")));
    _koreanBox = new QWidget(box);
    _koreanBox->setObjectName(QStringLiteral("rsKoreanBox"));
    auto* kcol = new QVBoxLayout(_koreanBox);
    kcol->setContentsMargins(12, 0, 0, 0);
    kcol->addWidget(eeLabel(eeTr("rsEvent"), _koreanBox));
    kcol->addWidget(_titleKo);
    kcol->addWidget(eeLabel(eeTr("rsContentNote"), _koreanBox));
    kcol->addWidget(_noteKo);
    _koreanBox->setVisible(false);
    connect(_koreanSection, &QToolButton::toggled, this, [this](bool on) {
        _koreanBox->setVisible(on);
        _koreanSection->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    col->addWidget(_koreanSection);
    col->addWidget(_koreanBox);
    return box;
}

// The fields depend on the UI language. Korean shows a Korean and an English note, a third
// language shows its own and an English note, and plain English shows the English note alone,
// without translate buttons.
QWidget* RsEventEditor::_insightBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("rsInsightBox"));
    box->setStyleSheet(QStringLiteral("#rsInsightBox{background:#FFF8E1;border:1px solid #FFCA28;border-radius:8px;}"));
    auto* col = new QVBoxLayout(box);
    col->addWidget(new QLabel(QStringLiteral("💡 ") + kRsInsightLabel(), box));
    auto bindNote = [this](QPlainTextEdit* e, QString& target) {
        e->setPlainText(target);
        connect(e, &QPlainTextEdit::textChanged, this, [e, &target] { target = e->toPlainText(); });
    };
    const bool ko = eeKo();
    if (ko || _w->thirdLang) {
        // The order of the test matters: thirdLang may be empty in a Korean UI, and it is read
        // only when ko is false, where the condition above guarantees a value.
        const QString native = ko ? QString() : localeNativeName(*_w->thirdLang);
        auto* field = eeNote(3, box);
        if (ko) {
            _insightKo = field;
            _insightKo->setObjectName(QStringLiteral("rsInsightKo"));
            bindNote(_insightKo, _w->insightKo);
            col->addWidget(eeLabel(QStringLiteral("통찰 (한글)"), box));
        } else {
            _insightLoc = field;
            _insightLoc->setObjectName(QStringLiteral("rsInsightLoc"));
            bindNote(_insightLoc, _w->insightLoc);
            col->addWidget(eeLabel(l10n().tE(QStringLiteral("Insight")) + QStringLiteral(" (") + native + u')', box));
        }
        col->addWidget(field);
        const QString word = ko ? QStringLiteral("번역") : l10n().tE(QStringLiteral("Translate"));
        const QString mark = ko ? QStringLiteral("한") : native;
        auto* row = new QHBoxLayout;
        row->addStretch();
        for (const char* action : {"toEn", "fromEn"}) {
            const bool toEn = qstrcmp(action, "toEn") == 0;
            // In a Korean UI the two captions become "EI 번역 한 → EN" and "EI 번역 EN → 한"; in a third
            // language the native language name takes the place of 한.
            auto* b = new QPushButton(QStringLiteral("EI ") + word + u' ' +
                                          (toEn ? mark + QStringLiteral(" → EN") : QStringLiteral("EN → ") + mark),
                                      box);
            b->setObjectName(toEn ? QStringLiteral("rsInsightToEn") : QStringLiteral("rsInsightFromEn"));
            connect(b, &QPushButton::clicked, this, [this, a = QString::fromLatin1(action)] { (void)translateInsight(a); });
            _insightButtons << b;
            row->addWidget(b);
        }
        col->addLayout(row);
    }
    _insightEn = eeNote(2, box);
    _insightEn->setObjectName(QStringLiteral("rsInsightEn"));
    bindNote(_insightEn, _w->insightEn);
    col->addWidget(eeLabel(eeKE(u"통찰 (영문)", "Insight (English)"), box));
    col->addWidget(_insightEn);
    return box;
}

// The dialog's buttons only close the panel with a result, and _eventDialog acts on it: true
// saves, false deletes, no value drops the edits. The inline form has no such waiting caller, so
// its one button saves directly and the form stays open.
QList<QWidget*> RsEventEditor::_buildFooter() {
    QList<QWidget*> out;
    if (_form == Form::inline_) {
        auto* save = new QPushButton(eeTr("aiChatPdfSave"));
        save->setObjectName(QStringLiteral("rsSave"));
        save->setDefault(true);
        connect(save, &QPushButton::clicked, this, [this] { (void)saveInline(); });
        out << save;
        return out;
    }
    // A new event is not in the store yet, so there is nothing to delete.
    if (!_w->isNew) {
        auto* del = new QPushButton(eeTr("commonDelete"));
        del->setObjectName(QStringLiteral("rsDelete"));
        del->setStyleSheet(QStringLiteral("color:#C62828;"));
        connect(del, &QPushButton::clicked, this, [this] { rsClosePanel(this, false); });
        out << del;
    }
    auto* cancel = new QPushButton(eeTr("commonCancel"));
    cancel->setObjectName(QStringLiteral("rsCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { rsClosePanel(this); });
    out << cancel;
    auto* save = new QPushButton(_w->isNew ? eeTr("aiChatAddSnippet") : eeTr("aiChatPdfSave"));
    save->setObjectName(QStringLiteral("rsSave"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] {
        // The check runs before closing because the form disappears with the panel, and a missing
        // title could then no longer be typed in.
        if (readyToSave()) rsClosePanel(this, true);
    });
    out << save;
    return out;
}

// Refills the list only when the chosen track or the number of choices has changed; with track
// "war" and 5 choices the key is "war_5". Code that changes the choices in another way has to
// alter one of the two for the list to follow. A track missing from the choices shows the first
// entry, since indexOf gives -1 and qMax lifts it to 0.
void RsEventEditor::_fillTrackCombo() {
    const QString key = _w->track + u'_' + QString::number(_w->trackChoices.size());
    if (key == _trackKey) return;
    _trackKey = key;
    _filling = true;
    _track->clear();
    for (const QString& t : _w->trackChoices) _track->addItem(tavirTrackLabel(t), t);
    _track->addItem(eeKE(u"+ 새 칸…", "+ New column…"), QString::fromLatin1(kRsNewTrackValue));
    _track->setCurrentIndex(qMax(0, _w->trackChoices.indexOf(_w->track)));
    _filling = false;
}

// The current phase is appended when the choices lack it, so indexOf below always finds it. The
// items are rebuilt when the counts differ: with 2 phases listed and a third as the current one,
// the choices grow to 3, the list is refilled and index 2 is selected.
void RsEventEditor::_fillEraCombo() {
    if (!_w->phaseChoices.contains(_w->phase)) _w->phaseChoices << _w->phase;
    if (_era->count() != _w->phaseChoices.size()) {
        _era->clear();
        for (const QString& p : _w->phaseChoices) _era->addItem(rsPhaseShown(p), p);
    }
    _era->setCurrentIndex(_w->phaseChoices.indexOf(_w->phase));
}

// The last entry carries a marker value instead of a track and opens the name dialog; other
// entries go into the working copy. The refill afterwards runs because the chosen track is part of
// the key.
void RsEventEditor::_onTrackActivated(int index) {
    if (_filling) return;
    const QString value = _track->itemData(index).toString();
    if (value == QLatin1String(kRsNewTrackValue)) {
        // The list shows the old track again until a name comes back.
        _track->setCurrentIndex(qMax(0, _w->trackChoices.indexOf(_w->track)));
        (void)_askNewTrack();
        return;
    }
    rsWorkingChooseTrack(*_w, value);
    _fillTrackCombo();
}

QCoro::Task<> RsEventEditor::_askNewTrack() {
    QPointer<RsEventEditor> self(this);
    auto asked = rsAskNewTrack(this);
    const std::optional<QString> name = co_await std::move(asked);
    // The editor may be destroyed while the dialog waits, so self is tested before any member is
    // used. An empty name means that nothing was chosen and the old track stays.
    if (!self || !name) co_return;
    rsWorkingAddTrack(*_w, *name);
    _fillTrackCombo();
}

// A hidden editor shows no message. With ms at 0 or below, the duration that TimedSnackBarOptions
// starts with is kept.
void RsEventEditor::_message(const QString& text, int ms) {
    if (!isVisible()) return;
    TimedSnackBarOptions options;
    if (ms > 0) options.duration = std::chrono::milliseconds(ms);
    SnackBarHost::showMessage(this, text, options);
}

void RsEventEditor::_showKoreanTitleNeeded() {
    _message(eeTr("rsEventTitleNeeded"));
    // Outside the Korean UI the title sits in the fold, which has to open first: a hidden field
    // can neither take the focus nor be scrolled into view. In the Korean UI there is no fold,
    // hence the null test.
    if (_koreanSection && !_koreanSection->isChecked()) _koreanSection->setChecked(true);
    _titleKo->setFocus(Qt::OtherFocusReason);
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("rsEditorScroll"))) scroll->ensureWidgetVisible(_titleKo);
}

// More than a test: on failure it shows a message and, for a missing title, moves the focus. The
// Korean title is required in every UI language, and spaces alone do not count. A stored event is
// also looked up by id, because it may have been removed while the editor was open. Each path that
// saves asks here first.
bool RsEventEditor::readyToSave() {
    if (_w->titleKo.trimmed().isEmpty()) {
        _showKoreanTitleNeeded();
        return false;
    }
    if (!_w->isNew) {
        bool present = false;
        for (const auto& e : *researchStore().events)
            if (e->id == _w->event->id) {
                present = true;
                break;
            }
        if (!present) {
            _message(eeTr("rsEventGone"));
            return false;
        }
    }
    return true;
}

// Leaves for a neighbouring event by closing the panel. With 5 events and navPos 4, a step of 1
// gives 5, which is outside the list, so nothing happens. Unsaved changes close with true, which
// makes _eventDialog commit before it opens the target; without changes the store is not written.
void RsEventEditor::navigate(int step) {
    const int to = _w->navPos + step;
    if (_w->navPos < 0 || to < 0 || to >= _w->navList.size()) return;
    const bool changed = rsWorkingDirty(*_w);
    if (changed && !readyToSave()) return;
    // Set only after the check, so a refused save leaves no target behind that a later cancel
    // would open.
    _w->navTarget = _w->navList.at(to);
    if (changed)
        rsClosePanel(this, true);
    else
        rsClosePanel(this);
}

// Saves while the form stays open. Both the commit and the page's rebuild may destroy the editor,
// so self is tested after each before a member is touched. An outcome other than saved ends
// without the message.
QCoro::Task<> RsEventEditor::saveInline() {
    if (!readyToSave()) co_return;
    QPointer<RsEventEditor> self(this);
    const RsCommitOutcome out = rsWorkingCommit(*_w);
    if (!self) co_return;
    if (out.kind != RsCommitOutcome::Kind::saved) co_return;
    if (_state) _state->rebuild();
    if (!self) co_return;
    _message(eeTr("rsSaved"), 900);
}

// Translates the insight between English and the UI's language, in the direction named by action.
// One run at a time: a non-empty runningInsight turns further calls away and disables both
// buttons. The answer replaces the target field's whole text, and bindNote's connection carries it
// into the working copy.
QCoro::Task<> RsEventEditor::translateInsight(QString action) {
    if (!_w->runningInsight.isEmpty()) co_return;
    const bool ko = eeKo();
    const bool toEn = action == u"toEn";
    // In a Korean UI "toEn" reads insightKo and in a third language insightLoc; "fromEn" reads
    // insightEn in both. A blank source ends the call before the running flag is set.
    const QString source = (toEn ? (ko ? _w->insightKo : _w->insightLoc) : _w->insightEn).trimmed();
    if (source.isEmpty()) co_return;
    QPointer<RsEventEditor> self(this);
    // This share keeps the copy alive through the wait, so the flag can be cleared even if the
    // editor has been destroyed meanwhile.
    auto working = _w;
    working->runningInsight = action;
    redraw();
    const QString lang = l10n().uiLanguage();
    try {
        QString answer;
        if (toEn && ko) {
            auto task = DeepSeekService::instance().translateKoreanToEnglish(source);
            answer = co_await std::move(task);
        } else if (toEn) {
            auto task = DeepSeekService::instance().translateToLanguage(source, QStringLiteral("English"));
            answer = co_await std::move(task);
        } else {
            auto task = TranslationPrompt::translateEnglishToTarget(source, ko ? QStringLiteral("ko") : lang);
            answer = co_await std::move(task);
        }
        answer = answer.trimmed();
        // The fields belong to the editor, so an answer that arrives after it has gone is dropped.
        // An empty answer leaves the existing text in place.
        if (self && !answer.isEmpty()) {
            QPlainTextEdit* target = toEn ? _insightEn : (ko ? _insightKo : _insightLoc);
            if (target) target->setPlainText(answer);
        }
    } catch (const std::exception& e) {
        if (self) _message(eeKE(u"EI 번역 실패", "EI translation failed") + QStringLiteral(": ") + SnackBarHost::messageFor(e));
    }
    // Reached after success and after a caught error alike; without it the buttons would stay
    // disabled. It goes through working because this may no longer exist.
    working->runningInsight.clear();
    if (self) redraw();
}

// Translates the English note into Korean, whatever the UI language, and adds the result below the
// Korean note instead of replacing it. noteRunning blocks a second run and lets redraw() show the
// progress text on the button.
QCoro::Task<> RsEventEditor::translateNote() {
    if (_w->noteRunning) co_return;
    const QString source = _w->noteEn.trimmed();
    if (source.isEmpty()) co_return;
    QPointer<RsEventEditor> self(this);
    auto working = _w;
    working->noteRunning = true;
    redraw();
    try {
        auto task = TranslationPrompt::translateEnglishToTarget(source, QStringLiteral("ko"));
        QString answer = co_await std::move(task);
        answer = answer.trimmed();
        if (self && !answer.isEmpty()) {
            // The note is read after the wait, so text typed meanwhile is kept. Trailing white
            // space is cut and one blank line put between: "abc " and the answer "def" give "abc",
            // an empty line and "def", while an empty note takes the answer alone.
            QString kept = _w->noteKo;
            while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
            _noteKo->setPlainText(kept.isEmpty() ? answer : kept + QStringLiteral("\n\n") + answer);
        }
    } catch (const std::exception& e) {
        if (self) _message(eeKE(u"EI 번역 실패", "EI translation failed") + QStringLiteral(": ") + SnackBarHost::messageFor(e));
    }
    working->noteRunning = false;
    if (self) redraw();
}

// Brings everything that is not a plain text field into line with the working copy. It destroys
// and recreates the widgets in most boxes, so no pointer to a chip or row may be kept across it,
// and the remove buttons call it through a zero timer to let their own click finish first.
void RsEventEditor::redraw() {
    for (QToolButton* chip : _gradeChips) {
        const bool on = chip->property("rsGrade").toInt() == _w->grade;
        const QColor c = chip->property("rsColor").value<QColor>();
        chip->setChecked(on);
        // The chosen chip is tinted with its own colour at alpha 36 of 255, about 14 percent, with
        // the full colour for its text. For grade 0 this gives rgba(176,176,176,36) and #b0b0b0.
        chip->setStyleSheet(on ? QStringLiteral("QToolButton{background:rgba(%1,%2,%3,36);color:%4;border-radius:10px;padding:2px 8px;}")
                                     .arg(c.red())
                                     .arg(c.green())
                                     .arg(c.blue())
                                     .arg(c.name())
                               : QStringLiteral("QToolButton{border-radius:10px;padding:2px 8px;}"));
    }
    for (QPushButton* b : _insightButtons) b->setEnabled(_w->runningInsight.isEmpty());
    if (_noteButton) {
        _noteButton->setEnabled(!_w->noteRunning);
        _noteButton->setText(_w->noteRunning ? eeKE(u"번역 중…", "Translating…")
                                             : eeKE(u"EI 번역 → 내용·메모에 추가 (타비르 용어집)",
                                                    "EI translate → add to note (Tavir glossary)"));
    }
    _fillTrackCombo();
    _fillEraCombo();
    _redrawPeople();
    _redrawSources();
    _redrawBooks();
    _redrawImages();
    _redrawVideos();
    _redrawLinks();
    _redrawMaps();
}

// Chips have two modes. Normally a place chip points the maps at its place and a person chip does
// nothing; in edit mode chips carry a remove mark and no longer move the maps.
void RsEventEditor::_redrawPeople() {
    eeClear(_people);
    auto* col = static_cast<QVBoxLayout*>(_people->layout());
    auto* headRow = new QHBoxLayout;
    auto* head = new QLabel(eeT("rsPeoplePlaces", {{QStringLiteral("a0"), _w->people.size()},
                                                    {QStringLiteral("a1"), _w->places.size()}}),
                            _people);
    head->setObjectName(QStringLiteral("rsPeopleHead"));
    headRow->addWidget(head);
    headRow->addStretch();
    auto* toggle = new QToolButton(_people);
    toggle->setObjectName(QStringLiteral("rsPeopleEdit"));
    toggle->setText(_w->peopleEdit ? eeKE(u"편집 끝", "Done") : eeKE(u"편집", "Edit"));
    connect(toggle, &QToolButton::clicked, this, [this] {
        _w->peopleEdit = !_w->peopleEdit;
        QTimer::singleShot(0, this, [this] { redraw(); });
    });
    headRow->addWidget(toggle);
    auto* headBox = new QWidget(_people);
    headBox->setLayout(headRow);
    col->addWidget(headBox);
    auto* chips = new QWidget(_people);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    // The pointer leads into the working copy, so a remove slot changes the real list there. It
    // stays valid as long as the editor holds its share of the copy.
    auto addChips = [&](QStringList* list, bool place) {
        for (const QString& name : *list) {
            std::function<void()> press;
            if (place && !_w->peopleEdit) press = [this, name] { _w->placeFocus->setValue(name); };
            std::function<void()> remove;
            if (_w->peopleEdit)
                remove = [this, list, name] {
                    // Removal goes by name and not by position, so a chip drawn before another
                    // removal cannot take out the wrong entry.
                    list->removeOne(name);
                    QTimer::singleShot(0, this, [this] { redraw(); });
                };
            // rsName gives the text on the chip, while the slots above keep the stored name, which
            // is what the list and the maps work with.
            row->addWidget(eeChip(rsName(name), press, remove, chips,
                                  place ? eeKE(u"아래 지도에서 보기", "Show on the map below") : QString()));
        }
    };
    addChips(&_w->people, false);
    addChips(&_w->places, true);
    auto* add = new QToolButton(chips);
    add->setObjectName(QStringLiteral("rsPeopleAdd"));
    add->setText(eeKE(u"추가", "Add"));
    add->setToolTip(eeKE(u"인물·장소 추가", "Add person or place"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(add);
    auto pick = [this](bool people) {
        QPointer<RsEventEditor> self(this);
        auto working = _w;
        const QString label = people ? eeKE(u"인물", "People") : eeTr("rsPlaces");
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, whereas captures live in the lambda object, which
        // is gone once the menu action returns and the picker is still open.
        auto run = [](TavirResearchPageState* state, std::shared_ptr<EventWorkingCopy> w, bool people,
                      QString label, QPointer<RsEventEditor> self) -> QCoro::Task<> {
            // The picker gets a function that looks up the list instead of the list itself. It
            // returns null once the editor is gone, so a late choice has no list to go into.
            auto task = _pickTranslitInto(
                state, [w, people, self]() -> QStringList* { return self ? (people ? &w->people : &w->places) : nullptr; },
                label);
            co_await std::move(task);
            if (self) self->redraw();
        };
        (void)run(_state, working, people, label, self);
    };
    menu->addAction(eeKE(u"인물 추가", "Add person"), this, [pick] { pick(true); });
    menu->addAction(eeKE(u"장소 추가", "Add place"), this, [pick] { pick(false); });
    add->setMenu(menu);
    row->addWidget(add);
    row->addStretch();
    col->addWidget(chips);
}

// A Korean UI shows the Korean and the English block side by side in the column. Other languages
// show the English block and keep the Korean one behind a button with its count; as the box is
// rebuilt by each redraw, that fold starts closed again each time.
void RsEventEditor::_redrawSources() {
    eeClear(_sourcesBox);
    auto& build = rsEventEditorSections().sources;
    if (!build) return;
    auto* col = static_cast<QVBoxLayout*>(_sourcesBox->layout());
    auto redrawFn = [this] { redraw(); };
    if (eeKo()) {
        if (QWidget* k = build(*_w, true, QStringLiteral("한글"), redrawFn, _sourcesBox)) col->addWidget(k);
        if (QWidget* e = build(*_w, false, QStringLiteral("영문"), redrawFn, _sourcesBox)) col->addWidget(e);
        return;
    }
    if (QWidget* e = build(*_w, false, l10n().tE(QStringLiteral("English")), redrawFn, _sourcesBox)) col->addWidget(e);
    auto* section = new QToolButton(_sourcesBox);
    section->setObjectName(QStringLiteral("rsKoreanSourcesSection"));
    section->setCheckable(true);
    section->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section->setArrowType(Qt::RightArrow);
    section->setText(l10n().tE(QStringLiteral("Korean sources (original)")) + QStringLiteral("  ") +
                     QString::number(_w->sources.size()));
    col->addWidget(section);
    QWidget* k = build(*_w, true, l10n().tE(QStringLiteral("Korean")), redrawFn, _sourcesBox);
    if (k) {
        k->setVisible(false);
        connect(section, &QToolButton::toggled, k, &QWidget::setVisible);
        col->addWidget(k);
    }
}

void RsEventEditor::_redrawBooks() {
    eeClear(_books_);
    auto* col = static_cast<QVBoxLayout*>(_books_->layout());
    auto* button = new QPushButton(eeT("rsLinkedBooks", {{QStringLiteral("a0"), _w->bookIds.size()}}), _books_);
    button->setObjectName(QStringLiteral("rsLinkBook"));
    connect(button, &QPushButton::clicked, this, [this] {
        // As with the people picker, the editor and the books are passed as parameters so that
        // they outlive the lambda object while the picker waits.
        auto run = [](QPointer<RsEventEditor> self, QList<Book> books) -> QCoro::Task<> {
            auto task = _pickBookForEvent(self, books);
            const std::optional<Book> chosen = co_await std::move(task);
            if (!self || !chosen) co_return;
            // A book that is already linked is not added twice, so the ids stay unique here and
            // one removeOne on a chip is enough.
            if (!self->working().bookIds.contains(chosen->id)) self->working().bookIds << chosen->id;
            self->redraw();
        };
        (void)run(QPointer<RsEventEditor>(this), _books);
    });
    col->addWidget(button);
    for (qint64 id : _w->bookIds)
        col->addWidget(eeChip(_bookLabel(_books, id), {},
                              [this, id] {
                                  _w->bookIds.removeOne(id);
                                  QTimer::singleShot(0, this, [this] { redraw(); });
                              },
                              _books_));
}

// An error from the file dialog is shown and leaves the working copy as it was. Paths go to
// rsTakeFiles as strings, while a drop hands it URLs, so it has to handle both kinds of QVariant.
void RsEventEditor::_pickFiles(const QStringList& extensions) {
    QStringList picked;
    try {
        picked = eeFileDialogs().pickOpenFiles(extensions, true);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    QList<QVariant> items;
    for (const QString& p : picked) items << p;
    rsTakeFiles(*_w, items);
    redraw();
}

// Each image becomes a fixed 132 by 94 cell in a grid three wide; index 4 lands in row 4 / 3 = 1
// and column 4 % 3 = 1. The remove mark takes the path out of the working copy and does nothing to
// the file itself.
void RsEventEditor::_redrawImages() {
    eeClear(_images);
    auto* col = static_cast<QVBoxLayout*>(_images->layout());
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(new QLabel(eeT("rsImages", {{QStringLiteral("a0"), _w->images.size()}}), _images));
    headRow->addStretch();
    auto* add = new QPushButton(eeTr("rsAddImage"), _images);
    add->setObjectName(QStringLiteral("rsAddImage"));
    connect(add, &QPushButton::clicked, this, [this] { _pickFiles(rsImageExtensions()); });
    headRow->addWidget(add);
    auto* headBox = new QWidget(_images);
    headBox->setLayout(headRow);
    col->addWidget(headBox);
    auto* grid = new QWidget(_images);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    constexpr int kPerRow = 3;
    for (int i = 0; i < _w->images.size(); ++i) {
        const QString file = _w->images.at(i);
        auto* cell = new QFrame(grid);
        cell->setObjectName(QStringLiteral("rsImageCell"));
        cell->setFixedSize(132, 94);
        cell->setStyleSheet(QStringLiteral("#rsImageCell{background:#EEEEEE;border-radius:6px;}"));
        // The pictures follow the first paint; each decodes on a worker.
        QTimer::singleShot(0, cell, [this, cell, file] {
            auto* pic = rsFitImage(
                file, 94, 132.0,
                [](QWidget* parent) -> QWidget* {
                    auto* broken = new QLabel(QStringLiteral("⊘"), parent);
                    broken->setObjectName(QStringLiteral("rsBrokenImage"));
                    broken->setAlignment(Qt::AlignCenter);
                    broken->setStyleSheet(QStringLiteral("background:#EEEEEE;color:#9E9E9E;"));
                    return broken;
                },
                cell);
            pic->setGeometry(0, 0, 132, 94);
            // A child added to a parent that is already visible stays hidden until shown. As it
            // also lands on top of the buttons made earlier, lower() puts it beneath them so that
            // they still receive the clicks.
            pic->show();
            pic->lower();
        });
        auto* tap = new QToolButton(cell);
        tap->setObjectName(QStringLiteral("rsImageOpen"));
        tap->setAutoRaise(true);
        tap->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"));
        tap->setGeometry(0, 0, 132, 94);
        connect(tap, &QToolButton::clicked, this, [this, file] { (void)rsShowFullImage(this, file); });
        auto* x = new QToolButton(cell);
        x->setObjectName(QStringLiteral("rsImageRemove"));
        x->setText(QStringLiteral("×"));
        // The mark starts at 132 - 22 = 110 and is 20 wide, which leaves 2 pixels to the right
        // edge. Made after the button that covers the whole cell, it lies above it and gets its
        // own clicks.
        x->setGeometry(132 - 22, 2, 20, 20);
        connect(x, &QToolButton::clicked, this, [this, file] {
            _w->images.removeOne(file);
            QTimer::singleShot(0, this, [this] { redraw(); });
        });
        cells->addWidget(cell, i / kPerRow, i % kPerRow);
    }
    // Column 3 holds no cell and takes up the spare width, which keeps the pictures together on
    // the left.
    cells->setColumnStretch(kPerRow, 1);
    col->addWidget(grid);
}

void RsEventEditor::_redrawVideos() {
    eeClear(_videos);
    auto* col = static_cast<QVBoxLayout*>(_videos->layout());
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(new QLabel(eeT("rsVideos", {{QStringLiteral("a0"), _w->videos.size()}}), _videos));
    headRow->addStretch();
    auto* add = new QPushButton(eeTr("rsInsertVideo"), _videos);
    add->setObjectName(QStringLiteral("rsAddVideo"));
    connect(add, &QPushButton::clicked, this, [this] { _pickFiles(rsVideoExtensions()); });
    headRow->addWidget(add);
    auto* headBox = new QWidget(_videos);
    headBox->setLayout(headRow);
    col->addWidget(headBox);
    for (const QString& v : _w->videos) {
        auto* line = new QWidget(_videos);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(line);
        // The path is cut to 380 pixels for display; the tooltip and the remove slot keep the
        // whole of it.
        text->setText(text->fontMetrics().elidedText(v, Qt::ElideRight, 380));
        text->setToolTip(v);
        row->addWidget(text, 1);
        auto* x = new QToolButton(line);
        x->setObjectName(QStringLiteral("rsVideoRemove"));
        x->setText(QStringLiteral("×"));
        connect(x, &QToolButton::clicked, this, [this, v] {
            _w->videos.removeOne(v);
            QTimer::singleShot(0, this, [this] { redraw(); });
        });
        row->addWidget(x);
        col->addWidget(line);
    }
}

// In edit mode every link is listed. Otherwise only those that rsUnmatchedLinks returns for the
// sources of both languages are, and the heading says how many were left out: with 5 links of
// which 3 are returned, it still counts 5 and adds that 2 stand beside the sources. The input
// field lies outside the cleared box, so a link being typed survives the redraw.
void RsEventEditor::_redrawLinks() {
    eeClear(_links);
    auto* col = static_cast<QVBoxLayout*>(_links->layout());
    QStringList shown = _w->links;
    QString head = eeT("rsLinks", {{QStringLiteral("a0"), _w->links.size()}});
    if (!_w->sourcesState.editMode) {
        shown = rsUnmatchedLinks(_w->sources + _w->sourcesEn, _w->links);
        const qsizetype hidden = _w->links.size() - shown.size();
        if (hidden > 0)
            head += eeKo() ? QStringLiteral("  ·  근거 옆에 ") + QString::number(hidden)
                           : QStringLiteral("  ·  ") + l10n().tF(QStringLiteral("{0} beside sources"), {hidden});
    }
    _linksHead->setText(head);
    for (int i = 0; i < shown.size(); ++i) {
        const QString link = shown.at(i);
        // A link without a name of its own is shown as its address.
        const QString name = rsLinkName(link).value_or(link);
        auto* line = new QWidget(_links);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* open = new QToolButton(line);
        open->setObjectName(QStringLiteral("rsLinkOpen"));
        open->setText(name);
        open->setToolTip(link);
        open->setAutoRaise(true);
        open->setStyleSheet(QStringLiteral("color:#1565C0;text-decoration:underline;"));
        connect(open, &QToolButton::clicked, this, [this, link] { rsOpenLink(this, link); });
        row->addWidget(open, 1);
        auto* x = new QToolButton(line);
        x->setObjectName(QStringLiteral("rsLinkRemove"));
        x->setText(QStringLiteral("×"));
        connect(x, &QToolButton::clicked, this, [this, link] {
            _w->links.removeOne(link);
            QTimer::singleShot(0, this, [this] { redraw(); });
        });
        row->addWidget(x);
        col->addWidget(line);
    }
}

// Maps are rebuilt only when the list of places changes, so the many redraws caused by other edits
// leave them standing. A changed focus needs no rebuild either, as it reaches them through
// placeFocus. A change of links alone does not refresh them.
void RsEventEditor::_redrawMaps() {
    auto& build = rsEventEditorSections().placeMaps;
    const QString key = QStringLiteral("rsmaps_") + _w->places.join(u'|');
    if (key == _mapsKey) return;
    _mapsKey = key;
    eeClear(_maps);
    if (!build) return;
    if (QWidget* m = build(_w->places, _w->links, *_w, _maps)) _maps->layout()->addWidget(m);
}

// The early return avoids setting the same style sheet again, which would make Qt restyle the
// whole form.
void RsEventEditor::_setDragHover(bool on) {
    if (_w->dragHover == on) return;
    _w->dragHover = on;
    _body->setStyleSheet(on ? QStringLiteral("#rsEditorBody{border:2px solid #4A148C;border-radius:8px;}") : QString());
}

// Takes over drags on the form's body, while events of other objects go to the base class.
// Returning true keeps an event from the widget itself, and false lets a drag without URLs take
// its usual course.
bool RsEventEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _body) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (!e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        _setDragHover(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Qt asks again on each move, so the drag has to be accepted here as well as on entering.
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        _setDragHover(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // No DragLeave follows a drop, so the highlight is taken off here.
        _setDragHover(false);
        QList<QVariant> items;
        for (const QUrl& url : e->mimeData()->urls()) items << url;
        rsTakeFiles(*_w, items);
        e->acceptProposedAction();
        redraw();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

namespace {

// The editor for `target` once the closing one is gone.
void eeOpenLater(QPointer<TavirResearchPageState> state, std::shared_ptr<ResearchEvent> target, QList<Book> books) {
    // The timer has no context object, so it fires even when the page has gone; the QPointer and
    // mounted() are therefore tested inside the lambda before the next dialog starts.
    QTimer::singleShot(0, [state, target, books] {
        if (!state || !state->mounted()) return;
        RsEventDialogArgs args;
        args.edit = target;
        args.books = books;
        (void)_eventDialog(state, std::move(args));
    });
}

} // namespace

// Opens the editor for args.edit or for a new event, waits for it to close and carries out the
// result. An invalid QVariant drops the edits, false deletes the event and true commits the
// working copy; after the first and the last, navTarget may open a further event. args is taken by
// value because the coroutine still needs it after the caller's own object may be gone.
QCoro::Task<> _eventDialog(TavirResearchPageState* rawState, RsEventDialogArgs args) {
    QPointer<TavirResearchPageState> state(rawState);
    const bool inlineForm = bool(args.inline_);
    RsEventList navList;
    // Only a stored event in the dialog form can be stepped from, so a new or an inline one gets
    // an empty list.
    if (args.edit && !inlineForm) navList = _rsNavList();
    auto working = std::make_shared<EventWorkingCopy>(rsWorkingCopy(args.edit, args.phase, args.track, navList));
    const QList<Book> books = args.books;
    if (inlineForm) {
        // The host receives a builder and this call ends at once. There is no result to wait for,
        // as the form saves through saveInline. The builder holds the working copy, so the edits
        // do not depend on this coroutine.
        args.inline_([state, working, books]() -> QWidget* {
            return new RsEventEditor(state, working, RsEventEditor::Form::inline_, books);
        });
        co_return;
    }
    // A shared box around the QPointer: the hook below is made before the editor exists, and it
    // sees the editor once the panel's builder has filled the box.
    auto editor = std::make_shared<QPointer<RsEventEditor>>();
    RsEditorGlobals& g = rsEditorGlobals();
    const QString id = working->event->id;
    std::shared_ptr<std::function<void(std::shared_ptr<ResearchEvent>)>> hook;
    if (!working->isNew) {
        g._rsEditingId = id;
        if (g._rsPageOpen) {
            // Called with another event while this one is being edited. If the docked editor is
            // alive, the target is noted and the panel closed, saving first when there are
            // changes, and the code after the wait opens the target. If it is gone, the hook
            // removes itself and opens the target directly.
            hook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
                [state, working, editor, books](std::shared_ptr<ResearchEvent> target) {
                    if (!target || target->id == working->event->id) return;
                    RsDockStack* dock = rsDock().rsDockPanel();
                    if (*editor && dock && dock->hasPanel()) {
                        working->navTarget = target;
                        const bool changed = rsWorkingDirty(*working);
                        if (changed && !(*editor)->readyToSave()) {
                            // The user stays in this editor to fix what is missing. Without the
                            // reset, a later cancel would open the target noted here.
                            working->navTarget.reset();
                            return;
                        }
                        rsClosePanel(*editor, changed ? QVariant(true) : QVariant());
                        return;
                    }
                    rsEditorGlobals()._rsDockEventHook.reset();
                    if (state && state->mounted()) {
                        RsEventDialogArgs next;
                        next.edit = target;
                        next.books = books;
                        (void)_eventDialog(state, std::move(next));
                    }
                });
            g._rsDockEventHook = hook;
        }
    }
    QWidget* from = state ? state->page() : nullptr;
    auto shown = rsShowSidePanel(from, [state, working, editor, books]() -> QWidget* {
        auto* e = new RsEventEditor(state, working, RsEventEditor::Form::dialog, books);
        *editor = e;
        return e;
    });
    const QVariant result = co_await std::move(shown);
    // Cleared only if it is still this dialog's hook, since another dialog may have installed its
    // own meanwhile. This comes before the page check, so that the global does not keep the hook
    // when the page has closed.
    if (hook && g._rsDockEventHook == hook) g._rsDockEventHook.reset();
    // A page that closed during the wait ends the work here, before anything is committed or
    // deleted.
    if (!state || !state->mounted()) co_return;
    const auto target = working->navTarget;
    if (!result.isValid()) {
        if (!target) {
            // The id is cleared only if it is still this event's. When a target follows, it is
            // left alone, as the next dialog sets its own.
            if (g._rsEditingId == id) g._rsEditingId.clear();
        } else {
            eeOpenLater(state, target, books);
        }
        co_return;
    }
    if (!result.toBool()) {
        g._rsEditingId.clear();
        rsDeleteEvent(id);
        state->rebuild();
        co_return;
    }
    if (!target) g._rsEditingId.clear();
    const RsCommitOutcome out = rsWorkingCommit(*working);
    // Tested again because the commit may have effects that close the page, and the lines below
    // use it.
    if (!state || !state->mounted()) co_return;
    if (out.kind == RsCommitOutcome::Kind::gone) {
        SnackBarHost::showMessage(state->page(), eeTr("rsEventGone"));
        co_return;
    }
    if (out.kind != RsCommitOutcome::Kind::saved) co_return;
    state->rebuild();
    // yearShown is set when the commit took the year from the text instead of from the field, so
    // the user is told for 3 seconds what was filled in, for example "Year 1920 found in the text"
    // followed by the era of the stored event.
    if (out.yearShown && state->page() && state->page()->isVisible()) {
        const QString era = rsEraOf(*out.stored);
        const QString text = eeKo() ? QStringLiteral("글에서 연도 ") + *out.yearShown +
                                          QStringLiteral(" 를 찾아 넣었습니다 → ") + era
                                    : l10n().tF(QStringLiteral("Year {0} found in the text → {1}"), {*out.yearShown, era});
        TimedSnackBarOptions options;
        options.duration = std::chrono::seconds(3);
        SnackBarHost::showMessage(state->page(), text, options);
    }
    // Reached only after a successful save, so the next event does not open when this one could
    // not be stored.
    if (target && state && state->mounted()) eeOpenLater(state, target, books);
}

} // namespace zelvora
