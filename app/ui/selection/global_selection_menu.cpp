/*
 * Builds the rows of the menu over a text selection and the popup that shows them.
 * buildGlobalSelectionMenu settles the position, creates the popup and shows it without waiting;
 * the constructor gets its rows from globalSelectionRows and makes one button per row. The
 * selected text and the web addresses are read while the rows are built, so a later change of
 * selection doesn't reach these actions. A click first runs the close callback (the caller's
 * onHide, then the popup's close) and then the row's work, which relies on copies and a guarded
 * pointer to the context widget.
 */
#include "ui/selection/global_selection_menu.h"

#include "models/app_database.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/settings/l10n_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/pdf/external_link_opener.h"
#include "ui/reader/formatted_text.h"
#include "ui/selection/global_selection_menu_format.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "util/debug_log.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {


void openWeb(const QPointer<QWidget>& context, const QUrl& url) { wqmOpenLookup(context.data(), url); }

// Does nothing once the context widget is destroyed or when no snack bar host is found for it, so
// a late action can call this without a check.
void showSnack(const QPointer<QWidget>& context, const QString& message, const TimedSnackBarOptions& options = {}) {
    if (!context) return;
    if (SnackBarHost* host = SnackBarHost::of(context.data())) host->show(message, options);
}

// Records a highlight change that the caller has already stored. Without a session database the
// record is skipped, and database() is reached only after that check.
void recordHighlightChange(qint64 paragraphId, const QString& note) {
    ParagraphExtrasService& extras = ParagraphExtrasService::instance();
    const QString userNote = extras.userNoteOf(paragraphId);
    if (!hasSessionDatabase()) return;
    KqzBridge::recordDirect(database(), paragraphId, userNote, note, userNote);
}

} // namespace

// One opener for the whole program, created at the first call and handed out by reference, so
// assigning to the result changes what later clicks on the analysis row open.
RevTalkOpener& revTalkOpener() {
    static RevTalkOpener opener = [](QWidget* context, qint64 paragraphId, std::optional<QString> initial) {
        RevTalkOptions options;
        options.initial = std::move(initial);
        auto task = showRevTalk(context, paragraphId, std::move(options));
        // Nothing here waits for the talk or reads its outcome; the opener returns at once.
        Q_UNUSED(task);
    };
    return opener;
}

// A state wins over selText even when nothing is selected in it: the result is then empty, and
// selText is not used as a fallback.
QString globalSelectionText(const std::optional<EditableTextState>& state, const std::optional<QString>& selText) {
    if (state) return state->selectedText().trimmed();
    return selText.value_or(QString()).trimmed();
}

// Qt already leaves letters, digits and "-._~" alone; the second argument adds the five other
// marks to keep. The text is encoded as UTF-8, so "a b&c" gives "a%20b%26c", and the result is
// plain ASCII, which makes the Latin-1 conversion lossless.
QString uriComponentEncode(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!'()*")));
}

// The length counts QChar units. A text of 16 comes back unchanged, one of 17 becomes its first 16
// plus the ellipsis, and an empty text gives the ellipsis alone, so the row's label doesn't end up
// with a gap.
QString selectionPreview(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("\u2026");
    if (text.size() <= 16) return text;
    return text.left(16) + QStringLiteral("\u2026");
}

// The selection is put between double quotes after the lead sentence, for example: Please verify
// this part: "abc". An empty selection gives no message instead of an empty pair of quotes.
std::optional<QString> analysisFirstMessage(const QString& selected, bool talkEn) {
    if (selected.isEmpty()) return std::nullopt;
    const QString lead = talkEn ? koOrE("이 원문 구절의 번역을 검증해 줘: ",
                                              "Please verify the translation of this source passage: ")
                                : koOrE("이 부분을 검증해 줘: ", "Please verify this part: ");
    return lead + u'"' + selected + u'"';
}

QList<GlobalMenuRow> globalSelectionRows(QWidget* contextWidget, const std::optional<EditableTextState>& state,
                                         const GlobalSelectionMenuOptions& options, std::function<void()> close) {
    // The actions may run after the widget is gone; the guarded pointer then reads as null, where
    // a raw one would dangle.
    const QPointer<QWidget> context(contextWidget);
    const QString text = globalSelectionText(state, options.selText);
    const bool hasText = !text.isEmpty();
    const QString encoded = uriComponentEncode(text);
    // Remove-colours works on the whole field as it was when the menu opened.
    const QString fieldText = state ? state->text() : QString();
    // Read once per build, so the addresses below share the same hosts and a changed preference
    // shows up in the next menu.
    const WqmLookupHosts hosts = WqmLookupHosts::fromPreferences();

    QList<GlobalMenuRow> rows;
    // Appends one row. A disabled row keeps an empty action, so whoever runs a row's action has to
    // test it first, as the popup's click handler does.
    const auto add = [&](QString id, QString label, QString icon, bool enabled, std::function<void()> action,
                         bool dividerAfter = false) {
        GlobalMenuRow row;
        row.id = std::move(id);
        row.label = std::move(label);
        row.icon = std::move(icon);
        row.enabled = enabled;
        row.dividerAfter = dividerAfter;
        if (enabled && action) {
            // Closing comes first, so the menu is out of the way before an action opens a dialog,
            // a web page or a message. The callback and the action are held by value and don't
            // depend on this function's locals.
            row.action = [close, action = std::move(action)] {
                if (close) close();
                action();
            };
        }
        rows.append(row);
    };
    const auto tr = [](const char* key) { return l10n().tr(QString::fromLatin1(key)); };

    // A talkPid that is present wins even when it is unusable: talkPid 0 with hlPid 7 gives no
    // analysis row, because 0 fails the check for 1 or more and hlPid is no longer considered.
    const std::optional<qint64> talkPid = options.talkPid ? options.talkPid : options.hlPid;
    if (talkPid && *talkPid >= 1) {
        const qint64 pid = *talkPid;
        const std::optional<QString> first = analysisFirstMessage(text, options.talkEn);
        // Enabled without a selection too; the talk then opens with no first message.
        add(QStringLiteral("analysis"), koOrE("분석 검증", "Analysis check"), QStringLiteral("fact_check"), true,
            [context, pid, first] {
                // The opener is looked up at the click, so a replacement made after the menu was
                // built still counts. An empty function put there is skipped.
                if (const RevTalkOpener& open = revTalkOpener()) open(context.data(), pid, first);
            },
            true);
    }
    // Rows added with false and no action keep their place in the menu but are drawn greyed and
    // can't be clicked.
    add(QStringLiteral("similar"), koOrE("문장 비교 찾기", "Find similar sentences"),
        QStringLiteral("compare"), false, {});
    add(QStringLiteral("names"), koOrE("인물 지명 찾기", "Find names & places"),
        QStringLiteral("person_search"), false, {});
    add(QStringLiteral("multiDb"), tr("hpTabMultiDbSearch"), QStringLiteral("storage"), false, {}, true);
    add(QStringLiteral("rp"), tr("rpMenu"), QStringLiteral("edit_note"), hasText,
        [context] { showSnack(context, l10n().tr(QStringLiteral("rpNoCell"))); }, true);
    add(QStringLiteral("searchSelection"),
        l10n().t(QStringLiteral("readerSearchSelectedText"), {{QStringLiteral("text"), selectionPreview(text)}}),
        QStringLiteral("search"), false, {});
    // Copies the trimmed text taken when the rows were built, not what is selected at the time of
    // the click.
    add(QStringLiteral("copy"), tr("readerContextCopy"), QStringLiteral("content_copy"), hasText,
        [text] {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
        },
        true);
    // The address is computed here, while the row is built, and stored in the action. This happens
    // for an empty selection as well, but the row is then disabled and the address goes unused.
    add(QStringLiteral("google"), tr("ctxSearchGoogle"), QStringLiteral("travel_explore"), hasText,
        [context, url = wqmLookupAddress(WqmLookup::google, encoded, QString(), hosts)] { openWeb(context, url); });
    add(QStringLiteral("naver"), tr("ctxSearchNaver"), QStringLiteral("search"), hasText,
        [context, url = wqmLookupAddress(WqmLookup::naver, encoded, QString(), hosts)] {
            openWeb(context, url);
        });
    // Brand names of the three sites; they stay as they are in every language.
    add(QStringLiteral("tavirLib"), QStringLiteral("Tavir Library"), QStringLiteral("menu_book"), true,
        [context, url = wqmLookupAddress(WqmLookup::tavirLib, QString(), QString(), hosts)] { openWeb(context, url); });
    // Like the row before and the one after, this lookup gets no search text, so it stays enabled
    // without a selection.
    add(QStringLiteral("tavirOrg"), QStringLiteral("Tavir.org"), QStringLiteral("public"), true,
        [context, url = wqmLookupAddress(WqmLookup::tavirOrg, QString(), QString(), hosts)] { openWeb(context, url); });
    add(QStringLiteral("ocean"), QStringLiteral("Lumora"), QStringLiteral("water"), true,
        [context, url = wqmLookupAddress(WqmLookup::ocean, QString(), QString(), hosts)] { openWeb(context, url); });
    add(QStringLiteral("translate"), tr("ctxGoogleTranslate"), QStringLiteral("translate"), hasText,
        [context, url = wqmLookupAddress(WqmLookup::translate, encoded, QStringLiteral("ko"), hosts)] {
            openWeb(context, url);
        },
        true);
    add(QStringLiteral("termGuard"), tr("readerCtxAddTermGuard"), QStringLiteral("shield"), false, {});
    add(QStringLiteral("rewrite"), tr("readerCtxAddRewrite"), QStringLiteral("auto_fix_high"), false, {});
    add(QStringLiteral("memo"), tr("ctxMemoEditor"), QStringLiteral("sticky_note_2"), hasText,
        [text] { MemoStripService::instance().add(text); });
    add(QStringLiteral("memoFix"), tr("ctxMemoFix"), QStringLiteral("find_replace"), hasText,
        [text] { MemoStripService::findReplace().add(text); });
    add(QStringLiteral("memoFixAuto"), tr("ctxMemoFixAuto"), QStringLiteral("find_replace"), hasText,
        [text] { MemoStripService::findReplace().add(text); });
    // Enabled in every case; whether the field can be edited is checked at the click, and the user
    // gets a short message when it can't. The last argument draws a divider below only when the
    // highlight rows follow.
    add(QStringLiteral("uncolor"), tr("ctxUncolor"), QStringLiteral("format_color_reset"), true,
        [context, state, fieldText] {
            // Qt doesn't support exceptions that leave a slot, so they are caught inside the
            // action and logged.
            try {
                if (!state || state->readOnly()) {
                    TimedSnackBarOptions brief;
                    brief.duration = std::chrono::milliseconds(1800);
                    showSnack(context, l10n().tr(QStringLiteral("ctxUncolorNoCell")), brief);
                    return;
                }
                const QString stripped = stripColorMarkers(fieldText);
                // The field is left alone when stripping changes nothing, which spares it a change
                // signal and an undo step that would do nothing.
                if (stripped != fieldText) state->replaceTextAsUserEdit(stripped);
            } catch (const std::exception& e) {
                debugLog("WQM-SEL", QStringLiteral("uncolor failed: %1").arg(QString::fromUtf8(e.what())));
            }
        },
        options.hlPid.has_value());

    // These rows need a paragraph to store the highlight under, so they are left out without
    // hlPid.
    if (options.hlPid) {
        const qint64 pid = *options.hlPid;
        for (const HighlightRowColour& colour : kHighlightRowColours) {
            // The code serves twice: code "y" gives the row id "hl-y" and is also passed on to the
            // stored highlight.
            const QString code = QString::fromLatin1(colour.code);
            const QString colourLabel = tr(colour.labelKey);
            add(QStringLiteral("hl-") + code, tr("readerHighlight") + QStringLiteral(" · ") + colourLabel,
                QStringLiteral("circle"), hasText, [context, pid, text, code, colourLabel] {
                    try {
                        // The highlight is stored before the change is recorded. If storing
                        // throws, no record is made and the user sees the error. With the label
                        // "Yellow" and the text "abc", the recorded note ends in " + [Yellow]
                        // abc".
                        ParagraphExtrasService::instance().addHighlight(pid, WqmHighlight::make(text, code));
                        recordHighlightChange(pid, l10n().tr(QStringLiteral("wqmHighlights")) +
                                                       QStringLiteral(" + [") + colourLabel +
                                                       QStringLiteral("] ") + text);
                    } catch (const std::exception& e) {
                        SnackBarHost::showError(context.data(), e);
                    }
                });
            // add() takes no colour, so it is set on the row just appended; this has to stay
            // directly after that call. QColor ignores the alpha bits of a QRgb, so these
            // six-digit values come out opaque.
            rows.last().color = QColor(colour.color);
        }
        add(QStringLiteral("erase"), tr("wqmHlErase"), QStringLiteral("format_color_reset_outlined"), hasText,
            [context, pid, text] {
                try {
                    // The highlight is found by its text, so the selection has to be passed on
                    // just as it was trimmed for adding.
                    ParagraphExtrasService::instance().removeHighlight(pid, text);
                    recordHighlightChange(pid, l10n().tr(QStringLiteral("wqmHighlights")) +
                                                   QStringLiteral(" \u2212 ") + text);
                } catch (const std::exception& e) {
                    SnackBarHost::showError(context.data(), e);
                }
            });
    }
    if (options.includeFormat) {
        // The list can't be empty here, since rows such as "similar" are appended without a
        // condition. The format rows get the same close callback and so shut the menu in the same
        // way.
        rows.last().dividerAfter = true;
        rows.append(globalFormatRows(context.data(), state, close));
    }
    return rows;
}

// ---------------------------------------------------------------- the menu widget

namespace {

// One row of the popup, painted by hand: icon on the left, then the label, cut with an ellipsis
// when there is too little room. It keeps its own copy of the row.
class MenuRowButton : public QAbstractButton {
  public:
    MenuRowButton(const GlobalMenuRow& row, QWidget* parent) : QAbstractButton(parent), _row(row) {
        // rowButton() finds the button by this name.
        setObjectName(row.id);
        setText(row.label);
        setAccessibleName(row.label);
        setEnabled(row.enabled);
        setCursor(row.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Reached by the Tab key but not focused by a mouse click.
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(GlobalSelectionMenu::kLabelPx);
        setFont(f);
        _iconFont = f;
        _iconFont.setPixelSize(GlobalSelectionMenu::kIconPx);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The width is 50 pixels (14 + 14 padding, 14 icon, 8 gap) plus the label, so a label of 100
    // needs 150. The height is 14 of padding plus the taller of icon and font: a font 17 high
    // gives 31.
    QSize sizeHint() const override {
        const int w = GlobalSelectionMenu::kPadX * 2 + GlobalSelectionMenu::kIconPx + GlobalSelectionMenu::kGap +
                      fontMetrics().horizontalAdvance(_row.label);
        const int h = GlobalSelectionMenu::kPadY * 2 + std::max(GlobalSelectionMenu::kIconPx, fontMetrics().height());
        return {w, h};
    }
    // A minimum width of 0 lets the column shrink to the popup's width, so a long label is elided;
    // the height may not shrink.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A light shade under the pointer and a darker one while pressed; disabled rows get
        // neither.
        if (isEnabled() && (isDown() || underMouse())) p.fillRect(rect(), QColor(0, 0, 0, isDown() ? 30 : 14));
        const QColor text = palette().color(QPalette::WindowText);
        const QColor iconColour =
            !isEnabled() ? GlobalSelectionMenu::kDisabledIcon : _row.color.value_or(text);
        const QColor labelColour = isEnabled() ? text : GlobalSelectionMenu::kDisabledLabel;
        const QRectF icon(GlobalSelectionMenu::kPadX, (height() - GlobalSelectionMenu::kIconPx) / 2.0,
                          GlobalSelectionMenu::kIconPx, GlobalSelectionMenu::kIconPx);
        wqmPaintIcon(p, icon, _row.icon, iconColour, _iconFont, 1);
        // QRectF's right edge is x plus width, here 28, so the label starts at 36. In a row 210
        // wide it gets 210 - 36 - 14 = 160 pixels, and the max() keeps a very narrow row from
        // producing a negative width.
        const int left = int(icon.right()) + GlobalSelectionMenu::kGap;
        const QRect label(left, 0, std::max(0, width() - left - GlobalSelectionMenu::kPadX), height());
        p.setPen(labelColour);
        p.setFont(font());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(_row.label, Qt::ElideRight, label.width()));
    }

  private:
    GlobalMenuRow _row;
    QFont _iconFont;
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("globalSelectionDivider"));
    line->setFixedHeight(1);
    // Without this the frame wouldn't paint its Window colour, and the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, GlobalSelectionMenu::kDivider);
    line->setPalette(pal);
    return line;
}

} // namespace

// Create it with new: it deletes itself when closed. As a Qt::Popup it also closes on a click
// outside, and that path doesn't call onHide, which belongs to the row actions.
GlobalSelectionMenu::GlobalSelectionMenu(QWidget* context, std::optional<EditableTextState> state,
                                         GlobalSelectionMenuOptions options)
    : QFrame(context, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("globalSelectionMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);

    const auto onHide = options.onHide;
    // onHide is the caller's code and may destroy the context widget, and this popup as its child.
    // The guarded pointer makes the close afterwards harmless in that case.
    QPointer<GlobalSelectionMenu> self(this);
    _rows = globalSelectionRows(context, state, options, [self, onHide] {
        if (onHide) onHide();
        if (self) self->close();
    });

    // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it along
    // with the buttons and dividers.
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(column);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setSpacing(0);
    for (const GlobalMenuRow& row : std::as_const(_rows)) {
        auto* button = new MenuRowButton(row, column);
        // The handler keeps its own copy of the action, so running it doesn't depend on the row
        // list.
        const auto action = row.action;
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action) action();
        });
        rowsLayout->addWidget(button);
        _buttons.append(button);
        if (row.dividerAfter) rowsLayout->addWidget(divider(column));
    }

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column follows the viewport's width, which, with the horizontal bar off, makes long
    // labels elide instead of running out of view.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(scroll);

    // Tall enough for every row when the screen allows.
    int wanted = 0;
    // A scroll area caps its own size hint, so the full height is added up from the layout's
    // items, dividers included. The layout's spacing is 0; if that changes, the gaps have to be
    // added here.
    for (int i = 0; i < rowsLayout->count(); ++i)
        wanted += rowsLayout->itemAt(i)->sizeHint().height();
    wanted += rowsLayout->contentsMargins().top() + rowsLayout->contentsMargins().bottom();
    const QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen();
    // Without a screen the room equals the wanted height, so nothing limits it.
    const int room = screen ? screen->availableGeometry().height() - 16 : wanted;
    // A wanted height of 700 on a screen with 600 available gives room 584, and the rest scrolls.
    // The limit doesn't drop below 120, but a menu that needs less than that stays smaller.
    scroll->setMinimumHeight(std::min(wanted, std::max(120, room)));
    int wide = kMinWidth;
    for (QAbstractButton* b : std::as_const(_buttons))
        wide = std::max(wide, b->sizeHint().width());
    // The 2 makes up for the outer layout's margin of 1 on each side. A widest row of 250 gives
    // 252, and one of 400 is held at 340.
    resize(std::min(wide + 2, kMaxWidth), std::min(wanted, std::max(120, room)) + 2);
}

// Dividers aren't in the button list, so only rows can be found.
QAbstractButton* GlobalSelectionMenu::rowButton(const QString& id) const {
    for (QAbstractButton* b : _buttons)
        if (b->objectName() == id) return b;
    return nullptr;
}

// Relies on the size set at the end of the constructor; resizing the popup afterwards would call
// for placing it again.
void GlobalSelectionMenu::placeAt(const WqmMenuAnchors& anchors) {
    move(wqmPopupTopLeft(size(), anchors));
}

// Returns while the menu is still open. The popup deletes itself on closing, so a caller that
// keeps the pointer should hold it in a QPointer.
GlobalSelectionMenu* buildGlobalSelectionMenu(QWidget* context, std::optional<EditableTextState> state,
                                              GlobalSelectionMenuOptions options) {
    // The explicit anchors win, then those of the selection, then the mouse position. They have to
    // be read before the state and the options are moved into the constructor below.
    WqmMenuAnchors anchors{QCursor::pos(), std::nullopt};
    if (options.anchors)
        anchors = *options.anchors;
    else if (state)
        anchors = state->anchors();
    auto* menu = new GlobalSelectionMenu(context, std::move(state), std::move(options));
    menu->placeAt(anchors);
    menu->show();
    return menu;
}

// Call it once per widget: each call adds a connection, and a second one would open two menus for
// one request.
void useGlobalSelectionMenu(QWidget* textDisplay) {
    if (!textDisplay) return;
    textDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    // The widget is also the connection's context object, so the connection ends with it and the
    // raw pointer in the handler can't outlive it. The requested point is ignored, because the
    // menu opens at the selection. For a widget of an unsupported kind there is no state, and the
    // menu opens at the mouse without a selection.
    QObject::connect(textDisplay, &QWidget::customContextMenuRequested, textDisplay, [textDisplay](const QPoint&) {
        buildGlobalSelectionMenu(textDisplay, EditableTextState::of(textDisplay));
    });
}

} // namespace zelvora
