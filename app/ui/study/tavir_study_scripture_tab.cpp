// The study page's personal scripture library (tab 10): the sidebar of categories and rows, the
// list panel of one category, and the opened scripture.
#include "ui/study/tavir_study_page.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "repositories/scripture_repository.h"
#include "services/library/book_images_service.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/pdf/pdf_tab_viewer.h"
#include "ui/study/study_dialogs.h"
#include "ui/study/study_four_col_view.h"
#include "ui/theme/palette.h"
#include "util/iso_time.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

// Known English titles (as `_normScripKey` gives them) and their Korean titles.
const QHash<QString, QString>& scriptureTitleTable() {
    // Keys have to be spelled the way the normaliser leaves them: lower-case a to z and digits,
    // with no space, mark or hyphen; another spelling here would not be found. It keeps a leading
    // "the", so a title used with and without the article needs two rows.
    static const QHash<QString, QString> table = {
        {QStringLiteral("thekitabiaqdas"), QStringLiteral("키타비 아크다스")},
        {QStringLiteral("kitabiaqdas"), QStringLiteral("키타비 아크다스")},
        {QStringLiteral("thekitabiiqan"), QStringLiteral("키타비 이칸")},
        {QStringLiteral("kitabiiqan"), QStringLiteral("키타비 이칸")},
        {QStringLiteral("thehiddenwords"), QStringLiteral("숨겨진 말씀")},
        {QStringLiteral("hiddenwords"), QStringLiteral("숨겨진 말씀")},
        {QStringLiteral("thesevenvalleys"), QStringLiteral("일곱 계곡")},
        {QStringLiteral("prayersandmeditations"), QStringLiteral("기도와 명상")},
        {QStringLiteral("someansweredquestions"), QStringLiteral("질의응답")},
        {QStringLiteral("paristalks"), QStringLiteral("파리 강연")},
        {QStringLiteral("paristalks2"), QStringLiteral("파리 강연 2")},
        {QStringLiteral("godpassesby"), QStringLiteral("신은 지나가신다")},
        {QStringLiteral("theadventofdivinejustice"), QStringLiteral("신성한 정의의 도래")},
        {QStringLiteral("thepromiseddayiscome"), QStringLiteral("약속된 날이 왔도다")},
        {QStringLiteral("epistletothesonofthewolf"), QStringLiteral("늑대의 아들에게 보내는 서한")},
        {QStringLiteral("selectionsfromthewritingsofthebab"), QStringLiteral("바브 말씀 선집")},
        {QStringLiteral("gleaningsfromthewritingsofbahaullah"), QStringLiteral("바하올라 말씀 선집")},
        {QStringLiteral("tabletsofbahaullah"), QStringLiteral("바하올라의 서판")},
        {QStringLiteral("thesecretofdivinecivilization"), QStringLiteral("신성한 문명의 비밀")},
    };
    return table;
}

const QHash<QChar, QChar>& accentFolding() {
    // Filled once, at first use. It holds lower-case letters, so text has to be lowered before the
    // lookup. The keys are single characters; a letter followed by a separate combining mark needs
    // no entry, because `_normScripKey` keeps the base letter and drops the mark.
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        const auto add = [&t](QChar plain, const QString& letters) {
            for (QChar c : letters) t.insert(c, plain);
        };
        add(QLatin1Char('a'), QStringLiteral("áàâäåā"));
        add(QLatin1Char('i'), QStringLiteral("íìîïī"));
        add(QLatin1Char('u'), QStringLiteral("úùûüū"));
        add(QLatin1Char('e'), QStringLiteral("éèêëē"));
        add(QLatin1Char('o'), QStringLiteral("óòôöō"));
        add(QLatin1Char('n'), QStringLiteral("ñ"));
        add(QLatin1Char('c'), QStringLiteral("çč"));
        add(QLatin1Char('h'), QStringLiteral("ḥ"));
        add(QLatin1Char('d'), QStringLiteral("ḍ"));
        add(QLatin1Char('t'), QStringLiteral("ṭ"));
        add(QLatin1Char('s'), QStringLiteral("ṣš"));
        add(QLatin1Char('z'), QStringLiteral("ẓž"));
        add(QLatin1Char('g'), QStringLiteral("ġ"));
        return t;
    }();
    return table;
}

QColor studyAccent(const QWidget* w) {
    return w->palette().color(QPalette::Highlight);
}

QString studyRgba(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel* studyHint(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kGrey600)));
    return l;
}

QLabel* studyPdfMark(QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("PDF"), parent);
    l->setObjectName(QStringLiteral("studyPdfMark"));
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 9px;").arg(palette::hex(palette::kRed700)));
    return l;
}

FileDialogPlugin& studyFileDialogs() {
    // The registry is asked at each call, so a plugin registered later serves the next import. The
    // Qt dialogs are made when none is found, and are static because a reference to them is
    // returned.
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// The strip between the sidebar and the content: its button folds the sidebar, dragging it sizes
// the sidebar.
class StudySideHandle : public QWidget {
  public:
    StudySideHandle(TavirStudyPage* page, bool collapsed, QWidget* parent) : QWidget(parent), _page(page), _collapsed(collapsed) {
        setObjectName(QStringLiteral("studySideHandle"));
        setFixedWidth(22);
        setCursor(collapsed ? Qt::PointingHandCursor : Qt::SplitHCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(2);
        auto* fold = new QToolButton(this);
        fold->setObjectName(QStringLiteral("studySideFold"));
        fold->setText(collapsed ? QStringLiteral("›") : QStringLiteral("‹"));
        fold->setToolTip(L10nService::instance().tr(collapsed ? QStringLiteral("tsExpandSidebar") : QStringLiteral("tsCollapseSidebar")));
        fold->setAutoRaise(true);
        fold->setCursor(Qt::PointingHandCursor);
        // Folding rebuilds the page and so replaces this handle; the next one is constructed with
        // the new `collapsed` value.
        QObject::connect(fold, &QToolButton::clicked, page, [page] { page->_toggleSidebar(); });
        column->addWidget(fold, 0, Qt::AlignHCenter);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        column->addWidget(line, 1, Qt::AlignHCenter);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // A folded sidebar has no box to size, so a press starts a drag in the unfolded state
        // alone.
        if (_collapsed || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        // Measured in global coordinates: the handle moves along with the sidebar's edge, so a
        // position local to it would hardly change while the pointer travels.
        _dragX = e->globalPosition().x();
        _startW = _page->state()._scripSideW;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragX) return QWidget::mouseMoveEvent(e);
        // Counted from the start of the drag, not from the last move. From a width of 280, a
        // pointer 500 to the right asks for 780 and gets the limit of 640; coming back to 300 to
        // the right gives 580, so edge and pointer stay together.
        _page->_setSideWidth(_startW + (e->globalPosition().x() - *_dragX));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        _dragX.reset();
        QWidget::mouseReleaseEvent(e);
    }

  private:
    TavirStudyPage* _page;
    bool _collapsed;
    // Set while a drag is running; empty means that moves are none of the handle's business.
    std::optional<qreal> _dragX;
    double _startW = 0;
};

// A category's header: opens its list panel, has its menu and takes rows dropped from another
// category of this page.
class StudyCategoryHeader : public QWidget {
  public:
    StudyCategoryHeader(TavirStudyPage* page, const QString& category, QWidget* parent)
        : QWidget(parent), _page(page), _category(category) {
        setObjectName(QStringLiteral("studyCat:") + category);
        // The name button and the menu button on top do not take drops themselves, so Qt hands a
        // drag over them to this header.
        setAcceptDrops(true);
        _paint(false);
    }
    bool hovered() const { return _hover; }

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override { _consider(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { _consider(e); }
    void dragLeaveEvent(QDragLeaveEvent* e) override {
        _paint(false);
        QWidget::dragLeaveEvent(e);
    }
    void dropEvent(QDropEvent* e) override {
        _paint(false);
        // Asked again at the drop instead of relying on the last move, because the answer depends
        // on live state: the drag's token and the lists loaded at this moment.
        const auto payload = _page->_acceptedDrop(e->mimeData(), e->source(), _category);
        if (!payload) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        (void)_page->_dropOnCategory(payload->first, _category, payload->second);
    }

  private:
    // Serves enter and move alike, since the enter event derives from the move event. An accepted
    // enter is what makes Qt send the moves and the drop that follow.
    void _consider(QDragMoveEvent* e) {
        if (_page->_acceptedDrop(e->mimeData(), e->source(), _category)) {
            e->acceptProposedAction();
            _paint(true);
        } else {
            e->ignore();
            _paint(false);
        }
    }
    // The wash is 0.05 strong at rest and 0.22 under a drop that would be taken. The Window colour
    // shows because the background is filled automatically; the `dropHover` property and
    // `hovered()` report the same state.
    void _paint(bool hover) {
        _hover = hover;
        setProperty("dropHover", hover);
        QPalette p = palette();
        QColor wash = studyAccent(this);
        wash.setAlphaF(hover ? 0.22 : 0.05);
        p.setColor(QPalette::Window, wash);
        setPalette(p);
        setAutoFillBackground(true);
    }

    TavirStudyPage* _page;
    QString _category;
    bool _hover = false;
};

// A scripture row of the sidebar: a tap opens it, a long press or a right click shows its menu,
// and it can be dragged onto another category.
class StudyScriptureRow : public QWidget {
  public:
    StudyScriptureRow(TavirStudyPage* page, const QString& category, const QString& name, QWidget* parent)
        : QWidget(parent), _page(page), _category(category), _name(name) {
        _longPress.setSingleShot(true);
        // Longer than Qt's own drag delay: with its default of 500 ms, the menu comes after 700
        // ms.
        _longPress.setInterval(QApplication::startDragTime() + 200);
        QObject::connect(&_longPress, &QTimer::timeout, this, [this] {
            // Long press, drag and release share `_pressed`, and the first of them clears it.
            // After the menu has opened this way, letting the button go finds no press and does
            // not open the scripture as well.
            _pressed.reset();
            _page->_showScriptureItemMenu(_category, _name, std::nullopt);
        });
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Other buttons set no press point, so neither a tap, a drag nor the long press can follow
        // from them.
        if (e->button() == Qt::LeftButton) {
            _pressed = e->position().toPoint();
            _longPress.start();
        }
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Movement below the platform's drag distance leaves press and timer as they are, so a
        // slightly shaky click still counts as a tap.
        if (!_pressed || (e->position().toPoint() - *_pressed).manhattanLength() < QApplication::startDragDistance()) return;
        _pressed.reset();
        _longPress.stop();
        auto* drag = new QDrag(this);
        // The payload, and with it the drag's token, has to exist before `exec`, since headers ask
        // `_acceptedDrop` while the drag is running.
        drag->setMimeData(_page->_rowDragData(_category, _name));
        drag->setPixmap(_pill());
        // `exec` runs its own event loop, in which a drop can rebuild the page and delete this
        // row. From here on the page is reached through a local weak pointer and no member of the
        // row is touched.
        QPointer<TavirStudyPage> page(_page);
        drag->exec(Qt::MoveAction);
        // Runs after a cancelled drag as well as after a drop, so the token does not outlast the
        // gesture.
        if (page) page->_rowDragEnded();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        _longPress.stop();
        // Worked out before `_pressed` is cleared. Letting go outside the row is a way to back out
        // of the tap.
        const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        _pressed.reset();
        if (tap) (void)_page->_openScripture(_category, _name);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        // Stops a long press that is under way, which would otherwise open a second menu.
        _longPress.stop();
        _pressed.reset();
        _page->_showScriptureItemMenu(_category, _name, e->globalPos());
    }

  private:
    QPixmap _pill() const {
        const QString text = TavirStudyPage::_canonScrip(_name);
        QFont f = font();
        f.setBold(true);
        const QFontMetrics fm(f);
        // The 24 are 12 pixels of padding on either side. A text 300 wide is cut to a pill of 260,
        // with 236 left for the elided name.
        const int w = std::min(260, fm.horizontalAdvance(text) + 24);
        const int h = fm.height() + 10;
        // Twice the pixels with a device ratio of 2: the drawing below keeps using `w` and `h`,
        // while the pill stays sharp on dense screens.
        QPixmap pm(w * 2, h * 2);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(studyAccent(this));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(QRect(12, 0, w - 24, h), Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, w - 24));
        return pm;
    }

    TavirStudyPage* _page;
    QString _category;
    QString _name;
    std::optional<QPoint> _pressed;
    QTimer _longPress;
};

// A line of the list panel: its box ticks the name, its name opens the scripture, the rest of
// the line flips the tick.
class StudyPanelLine : public QWidget {
  public:
    StudyPanelLine(TavirStudyPage* page, const QString& category, const QString& name, QWidget* parent)
        : QWidget(parent), _page(page), _category(category), _name(name) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The box and the name button take their own clicks, so a tick is not flipped twice.
        // Releasing outside the line changes nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _page->_toggleSelection(_name);
    }

  private:
    TavirStudyPage* _page;
    QString _category;
    QString _name;
};

// The import dialog's body: the title, the category and a row that adds a category.
class StudyPdfImportBox : public QWidget {
  public:
    StudyPdfImportBox(const QString& proposed, const QStringList& categories) {
        setObjectName(QStringLiteral("studyPdfImport"));
        setMinimumWidth(380);
        auto& l10n = L10nService::instance();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 12);
        column->setSpacing(10);
        auto* heading = new QLabel(l10n.tr(QStringLiteral("tsImportPdf")), this);
        QFont f = heading->font();
        f.setBold(true);
        f.setPixelSize(16);
        heading->setFont(f);
        column->addWidget(heading);
        auto* note = new QLabel(l10n.tr(QStringLiteral("tsImportPdfAsViewer")), this);
        note->setWordWrap(true);
        column->addWidget(note);
        column->addWidget(new QLabel(l10n.tr(QStringLiteral("hcScriptureName")), this));
        _title = new QLineEdit(proposed, this);
        _title->setObjectName(QStringLiteral("studyImportTitle"));
        column->addWidget(_title);
        auto* catRow = new QHBoxLayout;
        _cats = new QComboBox(this);
        _cats->setObjectName(QStringLiteral("studyImportCategory"));
        _cats->setPlaceholderText(l10n.tr(QStringLiteral("scriptureCategory")));
        catRow->addWidget(_cats, 1);
        auto* newFolder = new QToolButton(this);
        newFolder->setObjectName(QStringLiteral("studyImportNewCategory"));
        newFolder->setText(QStringLiteral("+📁"));
        newFolder->setToolTip(l10n.tr(QStringLiteral("addCategory")));
        // Both ways: a second click hides the row again, and the text typed into it stays.
        connect(newFolder, &QToolButton::clicked, this, [this] { _newRow->setVisible(!_newRow->isVisible()); });
        catRow->addWidget(newFolder);
        column->addLayout(catRow);
        _newRow = new QWidget(this);
        _newRow->setObjectName(QStringLiteral("studyImportNewRow"));
        auto* newLine = new QHBoxLayout(_newRow);
        newLine->setContentsMargins(0, 0, 0, 0);
        _newName = new QLineEdit(_newRow);
        _newName->setObjectName(QStringLiteral("studyImportNewName"));
        _newName->setPlaceholderText(l10n.tr(QStringLiteral("newCategoryHint")));
        newLine->addWidget(_newName, 1);
        auto* add = new QPushButton(l10n.tr(QStringLiteral("commonAdd")), _newRow);
        add->setObjectName(QStringLiteral("studyImportAdd"));
        connect(add, &QPushButton::clicked, this, [this] { (void)_add(); });
        newLine->addWidget(add);
        column->addWidget(_newRow);
        // Said inside the dialog too, beside what is missing: a message at the window's foot
        // goes unseen behind the dialog's ground.
        _missing = new QLabel(this);
        _missing->setObjectName(QStringLiteral("studyImportMissing"));
        _missing->setWordWrap(true);
        _missing->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kFieldError.name()));
        _missing->hide();
        column->addWidget(_missing);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(l10n.tr(QStringLiteral("commonCancel")), this);
        cancel->setObjectName(QStringLiteral("studyDialogCancel"));
        // The empty variant is how `_importPdfAsPdfScripture` recognises a cancelled dialog.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
        buttons->addWidget(cancel);
        auto* save = new QPushButton(l10n.tr(QStringLiteral("commonSave")), this);
        save->setObjectName(QStringLiteral("studyDialogConfirm"));
        connect(save, &QPushButton::clicked, this, [this] { _save(); });
        buttons->addWidget(save);
        column->addLayout(buttons);
        _setCategories(categories, categories.isEmpty() ? QString() : categories.first());
        // With no category to choose from, the row for a new one is open from the start, because
        // saving needs a category and the empty box is hidden.
        _newRow->setVisible(categories.isEmpty());
        // Kept for `_save`, which uses it when the title field has been emptied.
        _proposed = proposed;
    }

  private:
    void _setCategories(const QStringList& categories, const QString& selected) {
        _cats->clear();
        _cats->addItems(categories);
        _cats->setVisible(!categories.isEmpty());
        // `indexOf` gives -1 for a name that is not in the list, an empty one included. Nothing is
        // selected then, and `_save` asks for a category.
        _cats->setCurrentIndex(categories.indexOf(selected));
    }
    QCoro::Task<> _add() {
        const QString name = _newName->text().trimmed();
        if (name.isEmpty()) co_return;
        // The dialog can be closed while the store works. The category is added in the store
        // regardless; the pointer keeps the later steps from touching a box that is gone.
        QPointer<StudyPdfImportBox> self(this);
        try {
            auto adding = tavirScriptureStore().addCategory(name);
            co_await std::move(adding);
            auto listing = tavirScriptureStore().listCategories();
            // Read back from the store instead of appended here, so the box shows the names and
            // the order the store gives.
            const QStringList cats = co_await std::move(listing);
            if (!self) co_return;
            _setCategories(cats, name);
            _newRow->hide();
            _newName->clear();
            _missing->hide();
        } catch (const std::exception& e) {
            if (self) SnackBarHost::showError(this, e);
        }
    }
    void _save() {
        // Without a selection the category counts as empty, which leads to the message below
        // rather than to an import.
        const QString category = _cats->currentIndex() >= 0 ? _cats->currentText().trimmed() : QString();
        if (category.isEmpty()) {
            const QString why = L10nService::instance().tr(QStringLiteral("scriptureCategoryRequired"));
            _missing->setText(why);
            _missing->show();
            // Moves the focus when the row is open; a hidden field could not be typed into.
            if (_newRow->isVisible()) _newName->setFocus();
            SnackBarHost::showMessage(this, why);
            return;
        }
        const QString title = _title->text().trimmed();
        // The keys `cat` and `title` are read back by `_importPdfAsPdfScripture`. A title of
        // blanks alone is replaced by the proposed one, so the title is empty only if the proposal
        // was.
        ModalOverlay::finishFrom(this, QVariantMap{{QStringLiteral("cat"), category},
                                                   {QStringLiteral("title"), title.isEmpty() ? _proposed : title}});
    }

    QLineEdit* _title = nullptr;
    QComboBox* _cats = nullptr;
    QWidget* _newRow = nullptr;
    QLineEdit* _newName = nullptr;
    QLabel* _missing = nullptr;
    QString _proposed;
};

} // namespace

// ---- texts -----------------------------------------------------------------------------------

QString TavirStudyPage::_fmtScriptureDate(const QString& text) {
    const QDateTime parsed = parseIsoTime(text);
    // Text that cannot be read as a time comes back unchanged, so the row still shows what was
    // stored.
    if (!parsed.isValid()) return text;
    const QDateTime local = parsed.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Month, day, hour and minute are padded to two digits: month 3 and minute 7 become 03 and 07.
    // The time is the local one, so the day can differ from the day in the stored text.
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString TavirStudyPage::_normScripKey(const QString& text) {
    // Lowered first, because both the folding table and the range test below know small letters
    // alone.
    const QString lower = text.toLower();
    const auto& folding = accentFolding();
    QString key;
    key.reserve(lower.size());
    for (QChar c : lower) {
        const auto folded = folding.constFind(c);
        if (folded != folding.constEnd()) c = *folded;
        // Whatever is neither a to z nor a digit after folding is dropped. "The Kitáb-i-Aqdas"
        // becomes "thekitabiaqdas", the first key of the title table. A title written wholly in
        // Hangul gives an empty key, which the table does not hold.
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) key.append(c);
    }
    return key;
}

QString TavirStudyPage::_canonScrip(const QString& name) {
    // For display: the callers keep the stored name for the store's own calls, because the Korean
    // title would not find the entry there. An unknown title falls back to the name itself.
    if (L10nService::instance().uiLanguage() != QLatin1String("ko")) return name;
    return scriptureTitleTable().value(_normScripKey(name), name);
}

bool TavirStudyPage::_isValidPdf(const QString& path) {
    // A pipe or a device would block the read: only a regular file is opened.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(5);
    // Looks at the signature alone, and it has to stand at the very start. A file of three bytes
    // or fewer fails; a damaged file that begins correctly passes, and the viewer has to cope with
    // it.
    return head.size() >= 4 && head.startsWith("%PDF");
}

QString TavirStudyPage::_bridgeKey(const QString& title) {
    // Removes blanks and the three kinds of bracket, then lowers: "Hidden Words (Part 1)" becomes
    // "hiddenwordspart1". Accents, hyphens and Hangul stay, unlike in `_normScripKey`, so Korean
    // titles can be compared too.
    static const QRegularExpression drop(QStringLiteral("[\\s()\\[\\]{}]+"));
    return QString(title).remove(drop).toLower();
}

// ---- the tab ---------------------------------------------------------------------------------

QWidget* TavirStudyPage::_tavirScriptureTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("studyScriptureTab"));
    // An empty optional means the list is not read yet; a list without entries is a library
    // without categories. The first shows the progress bar, the second the normal layout with an
    // empty sidebar.
    if (!_s._scripCats) {
        auto* column = new QVBoxLayout(tab);
        auto* busy = new QProgressBar(tab);
        busy->setObjectName(QStringLiteral("studyScriptureLoading"));
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        column->addWidget(busy, 0, Qt::AlignCenter);
        if (!_reloading) {
            // Started from the build, which the load's own rebuild may run again.
            QPointer<TavirStudyPage> self(this);
            QTimer::singleShot(0, this, [self] {
                // Tested again here, because two builds in one turn of the event loop queue two
                // calls: the first sets `_reloading` and the second then does nothing.
                if (self && !self->_s._scripCats && !self->_reloading) (void)self->_reloadScriptureList();
            });
        }
        return tab;
    }
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!_s._scripSideCollapsed) {
        auto* box = _scriptureSidebar();
        box->setParent(tab);
        box->setFixedWidth(int(_s._scripSideW));
        _sidebarBox = box;
        row->addWidget(box);
    } else {
        // The old box may still be waiting for its deletion; without this, `_setSideWidth` would
        // go on sizing it.
        _sidebarBox = nullptr;
    }
    row->addWidget(new StudySideHandle(this, _s._scripSideCollapsed, tab));
    QWidget* content = _contentArea();
    content->setParent(tab);
    row->addWidget(content, 1);
    return tab;
}

QWidget* TavirStudyPage::_scriptureSidebar() {
    auto& l10n = L10nService::instance();
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("studySidebar"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(6, 6, 4, 6);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(l10n.tr(QStringLiteral("tsTabTavirScripture")), side);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(studyAccent(this).name()));
    head->addWidget(title, 1);
    const auto tool = [&](const QString& name, const QString& glyph, const QString& tipKey, auto run) {
        auto* b = new QToolButton(side);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(l10n.tr(tipKey));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, run);
        head->addWidget(b);
    };
    tool(QStringLiteral("studyAddCategory"), QStringLiteral("+📁"), QStringLiteral("tsAddCategory"),
         [this] { (void)_addScriptureCategory(); });
    tool(QStringLiteral("studyImportPdf"), QStringLiteral("PDF"), QStringLiteral("tsImportPdf"),
         [this] { (void)_importPdfAsScripture(); });
    // Drops the loaded list instead of calling the store: the rebuild that follows finds no list,
    // shows the progress bar and queues the reload.
    tool(QStringLiteral("studyRefresh"), QStringLiteral("⟳"), QStringLiteral("commonRefresh"), [this] { _markListNotLoaded(); });
    column->addLayout(head);

    auto* scroll = new QScrollArea(side);
    scroll->setObjectName(QStringLiteral("studySideList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const QString& category : *_s._scripCats) {
        rows->addWidget(_categoryHeader(category));
        // A category missing from the map gives an empty list, as after a reload that failed
        // half-way. It then shows the same line as a category without scriptures.
        const auto entries = _s._scripMeta.value(category);
        if (entries.isEmpty()) {
            auto* empty = new QLabel(l10n.tr(QStringLiteral("tsScriptureEmpty")), list);
            empty->setObjectName(QStringLiteral("studyCatEmpty"));
            empty->setContentsMargins(18, 2, 4, 6);
            empty->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kGrey600)));
            rows->addWidget(empty);
        }
        for (const auto& entry : entries) rows->addWidget(_scriptureItem(category, entry));
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return side;
}

QWidget* TavirStudyPage::_categoryHeader(const QString& category) {
    auto& l10n = L10nService::instance();
    auto* header = new StudyCategoryHeader(this, category, nullptr);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 4, 2, 4);
    auto* name = new QPushButton(category, header);
    name->setObjectName(QStringLiteral("studyCatName"));
    name->setFlat(true);
    name->setCursor(Qt::PointingHandCursor);
    name->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-weight: bold; color: %1; border: none; }")
                            .arg(studyAccent(this).name()));
    connect(name, &QPushButton::clicked, this, [this, category] { _openListPanel(category); });
    row->addWidget(name, 1);
    auto* menuBtn = new QToolButton(header);
    menuBtn->setObjectName(QStringLiteral("studyCatMenu"));
    menuBtn->setText(QStringLiteral("⋮"));
    menuBtn->setAutoRaise(true);
    auto* menu = new QMenu(menuBtn);
    menu->setObjectName(QStringLiteral("studyCatMenuList"));
    // The actions carry a fixed word as data, which `_onCategoryMenuAction` compares. The labels
    // are translated and could not serve for that.
    menu->addAction(l10n.tr(QStringLiteral("tsRenameCategory")))->setData(QStringLiteral("rename"));
    menu->addAction(l10n.tr(QStringLiteral("commonDelete")))->setData(QStringLiteral("delete"));
    connect(menu, &QMenu::triggered, this, [this, category](QAction* a) { (void)_onCategoryMenuAction(a->data().toString(), category); });
    menuBtn->setMenu(menu);
    menuBtn->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(menuBtn);
    return header;
}

QWidget* TavirStudyPage::_scriptureItem(const QString& category, const TavirScriptureStore::MetaEntry& entry) {
    auto& l10n = L10nService::instance();
    // An empty optional equals no string, so with nothing open no row is marked. Category and name
    // are both compared, since two categories may hold the same name.
    const bool open = _s._openCat == category && _s._openName == entry.name;
    auto* rowWidget = new StudyScriptureRow(this, category, entry.name, nullptr);
    rowWidget->setObjectName(QStringLiteral("studyRow:%1/%2").arg(category, entry.name));
    rowWidget->setProperty("open", open);
    if (open) {
        QPalette p = rowWidget->palette();
        QColor wash = studyAccent(this);
        wash.setAlphaF(0.10);
        p.setColor(QPalette::Window, wash);
        rowWidget->setPalette(p);
        rowWidget->setAutoFillBackground(true);
    }
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(18, 2, 2, 2);
    row->setSpacing(4);
    if (entry.type == QLatin1String("pdf")) row->addWidget(studyPdfMark(rowWidget), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(rowWidget);
    name->setObjectName(QStringLiteral("studyRowName"));
    const QString shown = _canonScrip(entry.name);
    // Cut by arithmetic, as the row has no width before the layout runs. A sidebar of 280 leaves
    // 210 for the name and one of 120 leaves 50; 40 is the lower bound. The tooltip carries the
    // whole title.
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(40, int(_s._scripSideW) - 70)));
    name->setToolTip(shown);
    QFont f = name->font();
    f.setBold(open);
    name->setFont(f);
    texts->addWidget(name);
    if (entry.savedAt && !entry.savedAt->isEmpty()) {
        auto* date = new QLabel(l10n.tr(QStringLiteral("tsImportedAt")) + QStringLiteral(": ") + _fmtScriptureDate(*entry.savedAt),
                                rowWidget);
        date->setObjectName(QStringLiteral("studyRowDate"));
        QFont small = date->font();
        small.setPixelSize(10);
        date->setFont(small);
        date->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kGrey600)));
        texts->addWidget(date);
    }
    row->addLayout(texts, 1);
    auto* menuBtn = new QToolButton(rowWidget);
    menuBtn->setObjectName(QStringLiteral("studyRowMenu"));
    menuBtn->setText(QStringLiteral("⋮"));
    menuBtn->setAutoRaise(true);
    const QString rowName = entry.name;
    QPointer<QToolButton> btn(menuBtn);
    connect(menuBtn, &QToolButton::clicked, this, [this, category, rowName, btn] {
        // The button's lower left corner, so the menu drops down from it.
        if (btn) _showScriptureItemMenu(category, rowName, btn->mapToGlobal(QPoint(0, btn->height())));
    });
    row->addWidget(menuBtn, 0, Qt::AlignTop);
    return rowWidget;
}

QMenu* TavirStudyPage::_showScriptureItemMenu(const QString& category, const QString& name, std::optional<QPoint> position) {
    auto& l10n = L10nService::instance();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("studyRowMenuList"));
    // The menu deletes itself when it closes, so the returned pointer is good no longer than that.
    // `popup` returns at once, and the choice arrives later through `triggered`.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(l10n.tr(QStringLiteral("commonOpen")))->setData(QStringLiteral("open"));
    menu->addAction(l10n.tr(QStringLiteral("tsRename")))->setData(QStringLiteral("rename"));
    menu->addAction(l10n.tr(QStringLiteral("commonDelete")))->setData(QStringLiteral("delete"));
    // Category and name are captured by value, because a rebuild can remove the row they came from
    // while the menu is open.
    connect(menu, &QMenu::triggered, this, [this, category, name](QAction* a) {
        (void)_onScriptureMenuAction(a->data().toString(), category, name);
    });
    QPoint at;
    if (position) {
        at = *position;
    } else {
        const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
        // A long press passes no position. The menu then stands at a fixed offset on the page's
        // own screen: where that screen begins at x = 1920, it opens at x = 2040.
        at = area.topLeft() + QPoint(120, 200);
    }
    menu->popup(at);
    return menu;
}

QWidget* TavirStudyPage::_contentArea() {
    auto& l10n = L10nService::instance();
    // The list panel comes before an opened scripture, whose fields stay set and show again once
    // the panel closes. Its viewer is not adopted meanwhile, so `rebuild` drops it and a new one
    // is made afterwards.
    if (_s._listPanelCat) return _categoryListPanel(*_s._listPanelCat);
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("studyContent"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    if (!_s._scripData) {
        auto* hint = studyHint(l10n.tr(QStringLiteral("tsSelectBook")), area);
        hint->setObjectName(QStringLiteral("studySelectHint"));
        column->addWidget(hint, 1);
        return area;
    }
    const QJsonObject& data = *_s._scripData;
    const bool isPdf = data.value(QStringLiteral("type")).toString() == QLatin1String("pdf");
    // A PDF scripture in text mode falls through to the text view further down, as does a
    // scripture of another type.
    if (isPdf && _s._scripPdfPath && !_s._scripTextMode) {
        // The same open keeps its viewer (and its page); another open or path makes a new one.
        const QString pdfKey = QStringLiteral("%1\n%2").arg(_shownGen).arg(*_s._scripPdfPath);
        if (_pdf && _pdfKey == pdfKey) {
            // The new parent tells `rebuild` that the viewer is still in use. `show` is needed
            // because `rebuild` hid it.
            _pdf->setParent(area);
            _pdf->show();
        } else {
            if (_pdf) _pdf->deleteLater();
            const QJsonValue paras = data.value(QStringLiteral("paragraphs"));
            std::function<void()> action;
            // The viewer gets an action for switching to the text when there are paragraphs to
            // show; for a PDF without them the callback stays empty.
            if (paras.isArray() && !paras.toArray().isEmpty()) {
                QPointer<TavirStudyPage> self(this);
                action = [self] {
                    if (self) self->_setTextMode(true);
                };
            }
            _pdf = new PdfTabViewer(*_s._scripPdfPath, _s._openName.value_or(QString()), std::move(action), area);
            _pdfKey = pdfKey;
        }
        column->addWidget(_pdf, 1);
        return area;
    }
    // The name is part of this key, so renaming the open scripture makes a new view under the new
    // title although the open itself is the same. A second open of the same scripture has another
    // number and gets a new view as well.
    const QString key = QStringLiteral("%1\n%2\n%3").arg(_s._openCat.value_or(QString()), _s._openName.value_or(QString())).arg(_shownGen);
    if (_textView && _textViewKey == key) {
        _textView->setParent(area);
        _textView->show();
        column->addWidget(_textView, 1);
        return area;
    }
    if (_textView) _textView->deleteLater();
    _textView = nullptr;
    // The view takes the page's column choices, so hidden columns and widths carry to the next file.
    StudyFourColView* view = studyFourColView(data, _s._openName.value_or(QString()), _s._scripPdfPath.value_or(QString()), this);
    view->setParent(area);
    // The view gets the images as a hash, so the page's map is copied over entry by entry; a key
    // is the paragraph at which its images start.
    QHash<QString, QStringList> images;
    for (auto it = _s._bridgeImgs.cbegin(); it != _s._bridgeImgs.cend(); ++it) images.insert(it.key(), it.value());
    view->setBridgeImages(std::move(images));
    QPointer<TavirStudyPage> self(this);
    // The way back from text mode: the next build goes to the PDF branch if the scripture is a PDF
    // with a path.
    view->onShowPdf = [self] {
        if (self) self->_setTextMode(false);
    };
    _textView = view;
    _textViewKey = key;
    column->addWidget(_textView, 1);
    return area;
}

QWidget* TavirStudyPage::_categoryListPanel(const QString& category) {
    auto& l10n = L10nService::instance();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("studyListPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Folded is not closed: `_listPanelCat` and the ticks stay, and unfolding brings back the same
    // panel.
    if (_s._listPanelCollapsed) {
        auto* expand = new QToolButton(panel);
        expand->setObjectName(QStringLiteral("studyPanelExpand"));
        expand->setText(QStringLiteral("›"));
        expand->setToolTip(l10n.tr(QStringLiteral("tsExpandSidebar")));
        connect(expand, &QToolButton::clicked, this, [this] {
            _s._listPanelCollapsed = false;
            rebuild();
        });
        column->addWidget(expand, 0, Qt::AlignLeft | Qt::AlignTop);
        column->addStretch(1);
        return panel;
    }
    const QList<TavirScriptureStore::MetaEntry> entries = _s._scripMeta.value(category);
    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("studyPanelTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#studyPanelTitleBar { background: %1; }").arg(studyRgba(studyAccent(this), 0.06)));
    auto* barRow = new QHBoxLayout(bar);
    auto* title = new QLabel(l10n.t(QStringLiteral("tsListPanelTitle"), {{QStringLiteral("cat"), category}}), bar);
    title->setObjectName(QStringLiteral("studyPanelTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(studyAccent(this).name()));
    barRow->addWidget(title, 1);
    auto* fold = new QToolButton(bar);
    fold->setObjectName(QStringLiteral("studyPanelFold"));
    fold->setText(QStringLiteral("‹"));
    fold->setToolTip(l10n.tr(QStringLiteral("tsClosePanel")));
    connect(fold, &QToolButton::clicked, this, [this] {
        _s._listPanelCollapsed = true;
        rebuild();
    });
    barRow->addWidget(fold);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("studyPanelClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(l10n.tr(QStringLiteral("tsClosePanel")));
    connect(close, &QToolButton::clicked, this, [this] { _closeListPanel(); });
    barRow->addWidget(close);
    column->addWidget(bar);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(8, 4, 8, 4);
    // Compares two counts. The test for entries matters, because in an empty category zero ticks
    // would equal zero entries and the button would offer to deselect.
    const bool all = !entries.isEmpty() && _s._scripSel.size() == entries.size();
    auto* selectAll = new QPushButton((all ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) +
                                          l10n.tr(all ? QStringLiteral("tsDeselectAll") : QStringLiteral("tsSelectAll")),
                                      panel);
    selectAll->setObjectName(QStringLiteral("studySelectAll"));
    selectAll->setEnabled(!entries.isEmpty());
    connect(selectAll, &QPushButton::clicked, this, [this, category] { _selectAll(category); });
    tools->addWidget(selectAll);
    tools->addStretch(1);
    // The count and the buttons for moving and deleting exist only while something is ticked, so
    // neither action is offered for an empty selection.
    if (!_s._scripSel.isEmpty()) {
        auto* count = new QLabel(l10n.t(QStringLiteral("tsSelCount"), {{QStringLiteral("n"), int(_s._scripSel.size())}}), panel);
        count->setObjectName(QStringLiteral("studySelCount"));
        count->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(palette::hex(palette::kGrey600)));
        tools->addWidget(count);
        auto* move = new QPushButton(l10n.tr(QStringLiteral("tsMoveSel")), panel);
        move->setObjectName(QStringLiteral("studyMoveSel"));
        connect(move, &QPushButton::clicked, this, [this, category] { (void)_moveSelectedScriptures(category); });
        tools->addWidget(move);
        auto* del = new QPushButton(l10n.tr(QStringLiteral("tsDeleteSel")), panel);
        del->setObjectName(QStringLiteral("studyDeleteSel"));
        del->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(palette::hex(palette::kRed700)));
        connect(del, &QPushButton::clicked, this, [this, category] { (void)_deleteSelectedScriptures(category); });
        tools->addWidget(del);
    }
    column->addLayout(tools);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    if (entries.isEmpty()) {
        auto* empty = studyHint(l10n.tr(QStringLiteral("tsPanelEmpty")), panel);
        empty->setObjectName(QStringLiteral("studyPanelEmpty"));
        column->addWidget(empty, 1);
        return panel;
    }
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("studyPanelList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(8, 4, 8, 4);
    lines->setSpacing(0);
    for (const auto& entry : entries) {
        auto* line = new StudyPanelLine(this, category, entry.name, list);
        line->setObjectName(QStringLiteral("studyPanelLine:") + entry.name);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        auto* tick = new QCheckBox(line);
        tick->setObjectName(QStringLiteral("studyPanelTick"));
        // The boxes mirror `_scripSel`, which is where the selection lives. A click changes the
        // set, and the rebuild after it draws fresh boxes from there.
        tick->setChecked(_s._scripSel.contains(entry.name));
        const QString name = entry.name;
        connect(tick, &QCheckBox::clicked, this, [this, name] { _toggleSelection(name); });
        row->addWidget(tick);
        if (entry.type == QLatin1String("pdf")) row->addWidget(studyPdfMark(line));
        auto* open = new QPushButton(_canonScrip(entry.name), line);
        open->setObjectName(QStringLiteral("studyPanelName"));
        open->setFlat(true);
        open->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
        connect(open, &QPushButton::clicked, this, [this, category, name] {
            // The panel has to go first, since `_contentArea` shows it as long as a category is
            // set. The rebuild below brings up the content at once, and `_openScripture` builds
            // again when its load is done.
            _s._listPanelCat.reset();
            (void)_openScripture(category, name);
            rebuild();
        });
        row->addWidget(open);
        row->addStretch(1);
        lines->addWidget(line);
    }
    lines->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return panel;
}

// ---- state changes ---------------------------------------------------------------------------

void TavirStudyPage::_markListNotLoaded() {
    if (!StillShownGuard(this).alive()) return;
    // Emptying the optional is the whole signal: the rebuild finds no list and queues a reload
    // when the library tab is the one shown. `_scripMeta` keeps its old rows until then, but
    // `_acceptedDrop` takes no drop while the categories are missing.
    _s._scripCats.reset();
    rebuild();
}

void TavirStudyPage::_clearOpen() {
    // The fields describe one open scripture and go together. PDF data left without its path, for
    // instance, would be shown by the text view.
    _s._openCat.reset();
    _s._openName.reset();
    _s._scripData.reset();
    _s._scripPdfPath.reset();
    _s._scripTextMode = false;
}

void TavirStudyPage::_openListPanel(const QString& category) {
    _s._listPanelCat = category;
    _s._listPanelCollapsed = false;
    // Ticks are bare names without a category. Left over from another panel, they would tick rows
    // here that happen to have the same name.
    _s._scripSel.clear();
    rebuild();
}

void TavirStudyPage::_closeListPanel() {
    _s._listPanelCat.reset();
    _s._scripSel.clear();
    rebuild();
}

void TavirStudyPage::_setSideWidth(double width) {
    // Keeps the width within the page's limits, so 90 becomes 120 and 700 becomes 640. The box is
    // sized directly: a rebuild at each move would replace the very handle that is being dragged.
    _s._scripSideW = std::clamp(width, kMinSideW, kMaxSideW);
    if (_sidebarBox) _sidebarBox->setFixedWidth(int(_s._scripSideW));
}

void TavirStudyPage::_toggleSidebar() {
    _s._scripSideCollapsed = !_s._scripSideCollapsed;
    rebuild();
}

void TavirStudyPage::_toggleSelection(const QString& name) {
    if (_s._scripSel.contains(name)) _s._scripSel.remove(name);
    else _s._scripSel.insert(name);
    rebuild();
}

void TavirStudyPage::_selectAll(const QString& category) {
    const auto entries = _s._scripMeta.value(category);
    if (entries.isEmpty()) return;
    // With five entries and three ticks the click ticks all five, and the next one clears them.
    // The set is emptied before it is filled, which also drops names the category no longer lists.
    if (_s._scripSel.size() == entries.size()) {
        _s._scripSel.clear();
    } else {
        _s._scripSel.clear();
        for (const auto& e : entries) _s._scripSel.insert(e.name);
    }
    rebuild();
}

void TavirStudyPage::_setTextMode(bool on) {
    // The open and its data stay the same. The viewer that is not shown is dropped by the rebuild,
    // so switching back makes a new one.
    _s._scripTextMode = on;
    rebuild();
}

// ---- store work ------------------------------------------------------------------------------

QCoro::Task<> TavirStudyPage::_reloadScriptureList() {
    StillShownGuard guard(this);
    // Numbers this run. When a later one has started, this one throws its result away below and
    // leaves `_reloading` to the later run.
    const quint64 generation = ++_listGen;
    _reloading = true;
    // Collected in locals while the store is awaited, so a rebuild in between does not show a list
    // that is half read.
    QStringList categories;
    QMap<QString, QList<TavirScriptureStore::MetaEntry>> meta;
    try {
        auto listing = tavirScriptureStore().listCategories();
        categories = co_await std::move(listing);
        for (const QString& category : categories) {
            if (!guard.alive()) co_return;
            auto entries = tavirScriptureStore().listScripturesMeta(category);
            meta.insert(category, co_await std::move(entries));
        }
    } catch (const std::exception& e) {
        if (!guard.alive()) co_return;
        // The failure does not end the run: what was read so far is shown, and categories not
        // reached appear empty. Setting the list also ends the progress bar, which would otherwise
        // start one reload after another.
        std::fprintf(stdout, "[STUDY] scripture list: error=%s\n", e.what());
    }
    if (!guard.alive() || generation != _listGen) co_return;
    _reloading = false;
    // Both fields change without an await between them, so the sidebar does not pair new
    // categories with old rows. The signal follows the rebuild, and its receivers find the new
    // widgets in place.
    _s._scripCats = categories;
    _s._scripMeta = meta;
    rebuild();
    Q_EMIT scriptureListLoaded();
}

// The strings come by value and live in the coroutine's frame. Callers pass members of rows that a
// rebuild may delete while the load is still running.
QCoro::Task<> TavirStudyPage::_openScripture(QString category, QString name) {
    StillShownGuard guard(this);
    // Taken before the load starts: of two quick taps the second has the higher number, and the
    // first finds itself outdated whichever load finishes first.
    const quint64 generation = ++_openGen;
    std::optional<QJsonObject> content;
    try {
        auto loading = _loader(category, name);
        content = co_await std::move(loading);
    } catch (const std::exception& e) {
        // Not a scripture file: the tab stays as it was.
        if (guard.alive() && generation == _openGen) {
            std::fprintf(stdout, "[STUDY] open: error=%s\n", e.what());
            // Sent after a failed open too, so that a receiver waiting for the end of the load is
            // not left hanging.
            Q_EMIT scriptureOpened();
        }
        co_return;
    }
    // A newer open has started meanwhile: it wins.
    if (!guard.alive() || generation != _openGen) co_return;
    if (content && content->value(QStringLiteral("type")).toString() == QLatin1String("pdf")) {
        const std::optional<QString> path = tavirScriptureStore().scripturePdfPath(category, *content);
        // Settled before a field is changed: if the file is missing or is no PDF, the scripture
        // opened earlier stays on screen together with its own path.
        const bool usable = path && _isValidPdf(*path);
        if (!usable) {
            SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("studyPdfMissing")));
            Q_EMIT scriptureOpened();
            co_return;
        }
        _s._openCat = category;
        _s._openName = name;
        _s._scripData = content;
        _s._scripPdfPath = path;
        _s._scripTextMode = false;
        // Follows `_openGen` only once there is something to show. A load that fails leaves this
        // number alone, and the viewer on screen keeps matching its key.
        _shownGen = generation;
        rebuild();
        Q_EMIT scriptureOpened();
        co_return;
    }
    _s._openCat = category;
    _s._openName = name;
    // The loader may have returned nothing. The name is set all the same, and `_contentArea` shows
    // its hint because there is no data.
    _s._scripData = content;
    _s._scripPdfPath.reset();
    _s._scripTextMode = false;
    _shownGen = generation;
    rebuild();
    // The title in the file need not be a string: the number 19 gives "19" and a boolean its word.
    // For a missing title, null, a list or an object, the scripture's name stands in.
    const QJsonValue title = content ? content->value(QStringLiteral("title")) : QJsonValue();
    QString titleText = name;
    if (title.isString()) titleText = title.toString();
    else if (title.isDouble()) titleText = QString::number(title.toDouble());
    else if (title.isBool()) titleText = title.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    Q_EMIT scriptureOpened();
    // After the open is on screen.
    QPointer<TavirStudyPage> self(this);
    QTimer::singleShot(0, this, [self, titleText, generation] {
        if (self) self->_loadBridgeImages(titleText, generation);
    });
}

void TavirStudyPage::_loadBridgeImages(const QString& title, quint64 generation) {
    QMap<QString, QStringList> result;
    const QString key = _bridgeKey(title);
    // An empty key would match books whose title is empty as well, so nothing is searched for
    // then.
    if (!key.isEmpty()) {
        try {
            const QList<Book> books = scriptureRepository().getAllBooks();
            const QString trimmed = title.trimmed();
            std::optional<Book> found;
            // The first pass wants the same title apart from outer blanks, in English or Korean.
            // Among several matches the highest id wins: of books 4 and 9 it is 9, whatever order
            // they come in.
            for (const Book& b : books)
                if ((b.titleEn.trimmed() == trimmed || b.titleKo.trimmed() == trimmed) && (!found || b.id > found->id)) found = b;
            // The looser comparison runs when no title matched exactly, so a book that differs in
            // brackets or case cannot displace an exact match.
            if (!found)
                for (const Book& b : books)
                    if ((_bridgeKey(b.titleEn) == key || _bridgeKey(b.titleKo) == key) && (!found || b.id > found->id)) found = b;
            if (found) {
                BookImagesService& images = BookImagesService::instance();
                images.ensureLoaded();
                for (const BookImage& image : images.imagesOf(found->id)) {
                    // An image without a start paragraph has no place in the text, and one whose
                    // file is gone could not be shown. Several images of the same paragraph keep
                    // the order the service gives.
                    if (image.startParagraph.isEmpty() || !QFileInfo(image.filePath).isFile()) continue;
                    result[image.startParagraph].append(image.filePath);
                }
            }
        } catch (const std::exception&) {
            // What was matched so far stays.
        }
    }
    // The open scripture's own match wins over an earlier one's.
    if (!StillShownGuard(this).alive() || generation != _openGen) return;
    // Replaces the whole map, also with an empty one, so images of an earlier scripture do not
    // stay in it.
    _s._bridgeImgs = result;
}

QMimeData* TavirStudyPage::_rowDragData(const QString& category, const QString& name) {
    // A new token for each drag: a payload from an earlier one no longer matches, even if it names
    // the same row.
    _dragToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto* data = new QMimeData;
    const QJsonObject payload{{QStringLiteral("cat"), category}, {QStringLiteral("name"), name}, {QStringLiteral("token"), _dragToken}};
    data->setData(QString::fromLatin1(kRowMime), QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // The caller takes over the object; `StudyScriptureRow` passes it on to its QDrag, which owns
    // it from then on.
    return data;
}

void TavirStudyPage::_rowDragEnded() {
    _dragToken.clear();
}

std::optional<QPair<QString, QString>> TavirStudyPage::_acceptedDrop(const QMimeData* data, const QObject* source,
                                                                     const QString& category) const {
    // Runs at each movement over a header, so the cheap tests come first and the JSON is parsed
    // only when a drag is under way and the format fits.
    if (!data || _dragToken.isEmpty() || !data->hasFormat(QString::fromLatin1(kRowMime))) return std::nullopt;
    // A drag of this process comes from one of this page's rows; one from another program has no
    // source here and cannot know the drag's token.
    if (const auto* w = qobject_cast<const QWidget*>(source); source && (!w || !isAncestorOf(w))) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(data->data(QString::fromLatin1(kRowMime)));
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue cat = o.value(QStringLiteral("cat")), name = o.value(QStringLiteral("name"));
    // The types are tested as well as the token, because `toString` turns a missing or numeric
    // value into an empty string without complaint.
    if (o.value(QStringLiteral("token")).toString() != _dragToken || !cat.isString() || !name.isString()) return std::nullopt;
    const QString from = cat.toString(), scripture = name.toString();
    // Nothing to move within one category; the header stays unlit and the drop is ignored.
    if (from == category) return std::nullopt;
    // A name is taken only if `_sanitize` leaves it exactly as it is, so one the store would alter
    // does not get as far as a move. The source category has to pass the same test.
    if (scripture.isEmpty() || TavirScriptureStore::_sanitize(scripture) != scripture) return std::nullopt;
    if (TavirScriptureStore::_sanitize(from) != from || !_s._scripCats || !_s._scripCats->contains(from)) return std::nullopt;
    // The row also has to be in the list as loaded now, so a scripture that a reload has meanwhile
    // removed is refused here and not by the store.
    const auto entries = _s._scripMeta.value(from);
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == scripture; })) return std::nullopt;
    return QPair<QString, QString>{from, scripture};
}

QCoro::Task<> TavirStudyPage::_dropOnCategory(QString fromCategory, QString toCategory, QString name) {
    StillShownGuard guard(this);
    // Forgotten before the store is awaited, so the same payload cannot be accepted a second time
    // while the move is running.
    _rowDragEnded();
    try {
        auto moving = tavirScriptureStore().moveScripture(fromCategory, toCategory, name);
        co_await std::move(moving);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    // The lists are read again instead of patched, so the sidebar shows what the store holds after
    // the move.
    if (guard.alive()) _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_onScriptureMenuAction(QString action, QString category, QString name) {
    // The words are those `_showScriptureItemMenu` puts into its actions; another word does
    // nothing.
    if (action == QLatin1String("open")) {
        auto t = _openScripture(category, name);
        co_await std::move(t);
    } else if (action == QLatin1String("rename")) {
        auto t = _renameScripture(category, name);
        co_await std::move(t);
    } else if (action == QLatin1String("delete")) {
        auto t = _deleteScripture(category, name);
        co_await std::move(t);
    }
}

QCoro::Task<> TavirStudyPage::_onCategoryMenuAction(QString action, QString category) {
    // Matches the data set in `_categoryHeader`; a new menu entry there needs a branch here.
    if (action == QLatin1String("rename")) {
        auto t = _renameCategory(category);
        co_await std::move(t);
    } else if (action == QLatin1String("delete")) {
        auto t = _deleteCategory(category);
        co_await std::move(t);
    }
}

QCoro::Task<> TavirStudyPage::_addScriptureCategory() {
    StillShownGuard guard(this);
    auto asking = studyAskText(this, QStringLiteral("tsAddCategory"), QStringLiteral("tsCategoryName"), QString(),
                               QStringLiteral("commonAdd"));
    const std::optional<QString> answer = co_await std::move(asking);
    // A cancelled dialog and a name of blanks alone both end here without a message, and the store
    // is not called.
    if (!guard.alive() || !answer || answer->trimmed().isEmpty()) co_return;
    try {
        auto adding = tavirScriptureStore().addCategory(answer->trimmed());
        co_await std::move(adding);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    // Needs no check of its own, since `_markListNotLoaded` first asks whether the page is still
    // shown.
    _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_renameScripture(QString category, QString name) {
    StillShownGuard guard(this);
    auto asking = studyAskText(this, QStringLiteral("tsRename"), QStringLiteral("tsNewName"), name, QStringLiteral("commonSave"));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!guard.alive() || !answer) co_return;
    const QString to = answer->trimmed();
    // Saving the proposed name unchanged, or with blanks around it, is no rename and does not
    // reach the store.
    if (to.isEmpty() || to == name) co_return;
    try {
        auto renaming = tavirScriptureStore().renameScripture(category, name, to);
        co_await std::move(renaming);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    // Carries the new name over to the open scripture. `_scriptureItem` compares names, so the row
    // would otherwise lose its mark after the reload.
    if (_s._openCat == category && _s._openName == name) _s._openName = to;
    _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_renameCategory(QString category) {
    StillShownGuard guard(this);
    auto asking = studyAskText(this, QStringLiteral("tsRenameCategory"), QStringLiteral("tsCategoryName"), category,
                               QStringLiteral("commonSave"));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!guard.alive() || !answer) co_return;
    const QString to = answer->trimmed();
    if (to.isEmpty() || to == category) co_return;
    try {
        auto renaming = tavirScriptureStore().renameCategory(category, to);
        co_await std::move(renaming);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    // The open scripture and the list panel refer to a category independently of each other, so
    // each is moved on by itself. With the old name, the panel would look up rows that are no
    // longer listed and appear empty.
    if (_s._openCat == category) _s._openCat = to;
    if (_s._listPanelCat == category) _s._listPanelCat = to;
    _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_deleteScripture(QString category, QString name) {
    StillShownGuard guard(this);
    auto& l10n = L10nService::instance();
    auto asking = studyConfirm(this, l10n.tr(QStringLiteral("commonDelete")), l10n.tr(QStringLiteral("tsDeleteScriptureConfirm")),
                               l10n.tr(QStringLiteral("commonDelete")), true);
    const bool yes = co_await std::move(asking);
    if (!guard.alive() || !yes) co_return;
    try {
        auto deleting = tavirScriptureStore().deleteScripture(category, name);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    // Compared after the waits, with what is open by then: if another scripture was opened while
    // the question stood on screen, it stays.
    if (_s._openCat == category && _s._openName == name) _clearOpen();
    _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_deleteCategory(QString category) {
    StillShownGuard guard(this);
    auto& l10n = L10nService::instance();
    auto asking = studyConfirm(this, l10n.tr(QStringLiteral("commonDelete")), l10n.tr(QStringLiteral("tsDeleteCategoryConfirm")),
                               l10n.tr(QStringLiteral("commonDelete")), true);
    const bool yes = co_await std::move(asking);
    if (!guard.alive() || !yes) co_return;
    try {
        auto deleting = tavirScriptureStore().deleteCategory(category);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    // Whatever was open from this category went with it, so the name does not matter here.
    if (_s._openCat == category) _clearOpen();
    // The panel's ticks name scriptures of the deleted category and go together with it.
    if (_s._listPanelCat == category) {
        _s._listPanelCat.reset();
        _s._scripSel.clear();
    }
    _markListNotLoaded();
}

QCoro::Task<> TavirStudyPage::_moveSelectedScriptures(QString category) {
    StillShownGuard guard(this);
    // Copied before the first wait, as the ticks may change while the dialog is open. Sorted
    // because a set has no fixed order, so the moves run in a predictable one.
    QStringList names(_s._scripSel.begin(), _s._scripSel.end());
    names.sort();
    if (names.isEmpty() || !_s._scripCats) co_return;
    QStringList choices;
    for (const QString& c : *_s._scripCats)
        if (c != category) choices << c;
    // With a single category there is nowhere to move to, so no dialog opens.
    if (choices.isEmpty()) co_return;
    auto picking = studyPickOne(this, QStringLiteral("tsMovePickCat"), choices);
    const std::optional<QString> to = co_await std::move(picking);
    if (!guard.alive() || !to) co_return;
    try {
        // One after the other, and a failure ends the loop. If the third of five fails, the first
        // two stay moved and the last two are not tried.
        for (const QString& name : names) {
            auto moving = tavirScriptureStore().moveScripture(category, *to, name);
            co_await std::move(moving);
            if (!guard.alive()) co_return;
        }
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
    }
    if (!guard.alive()) co_return;
    // Also reached after an error, together with the reload: some names may have moved already,
    // and their ticks would point to nothing.
    _s._scripSel.clear();
    // Called directly, without marking the list as not loaded: the old list stays on screen until
    // the new one is there, and no progress bar comes in between.
    auto reload = _reloadScriptureList();
    co_await std::move(reload);
}

QCoro::Task<> TavirStudyPage::_deleteSelectedScriptures(QString category) {
    StillShownGuard guard(this);
    auto& l10n = L10nService::instance();
    // The copy is what the question counts and what the loop deletes, so both agree even if the
    // ticks change meanwhile.
    QStringList names(_s._scripSel.begin(), _s._scripSel.end());
    names.sort();
    if (names.isEmpty()) co_return;
    auto asking = studyConfirm(this, QString(), l10n.t(QStringLiteral("tsDeleteConfirm"), {{QStringLiteral("n"), int(names.size())}}),
                               l10n.tr(QStringLiteral("tsDeleteSel")), true);
    const bool yes = co_await std::move(asking);
    if (!guard.alive() || !yes) co_return;
    try {
        for (const QString& name : names) {
            auto deleting = tavirScriptureStore().deleteScripture(category, name);
            co_await std::move(deleting);
            if (!guard.alive()) co_return;
            // Done after each deletion and not at the end, so the open scripture's data goes even
            // when a later deletion fails. Without the data, the content area shows its hint at
            // the next build.
            if (_s._openCat == category && _s._openName == name) {
                _s._scripData.reset();
                _s._scripPdfPath.reset();
            }
        }
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
    }
    if (!guard.alive()) co_return;
    // As in `_moveSelectedScriptures`, ticks and list are renewed after a failure too, since part
    // of the names may be gone.
    _s._scripSel.clear();
    auto reload = _reloadScriptureList();
    co_await std::move(reload);
}

QCoro::Task<> TavirStudyPage::_importPdfAsScripture() {
    StillShownGuard guard(this);
    QStringList picked;
    try {
        picked = studyFileDialogs().pickOpenFiles({QStringLiteral("pdf")}, false);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    // An empty list is a cancelled dialog. The page is tested as well, because it may have been
    // left while the dialog was open.
    if (picked.isEmpty() || picked.first().isEmpty() || !guard.alive()) co_return;
    const QString path = picked.first();
    QString proposed = QFileInfo(path).fileName();
    // Cuts one ending, in either case: "Letters.PDF" proposes "Letters", and "a.pdf.pdf" proposes
    // "a.pdf".
    if (proposed.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) proposed.chop(4);
    auto importing = _importPdfAsPdfScripture(path, proposed);
    co_await std::move(importing);
}

QCoro::Task<> TavirStudyPage::_importPdfAsPdfScripture(QString path, QString proposedTitle) {
    StillShownGuard guard(this);
    auto& l10n = L10nService::instance();
    // A file named ".pdf" that is no PDF would only fail later in the viewer.
    if (!_isValidPdf(path)) {
        SnackBarHost::showMessage(this, l10n.t(QStringLiteral("tsImportNotPdf"), {{QStringLiteral("name"), QFileInfo(path).fileName()}}));
        co_return;
    }
    QStringList categories;
    try {
        // Asked from the store and not taken from `_scripCats`, which is empty while the list is
        // being reloaded.
        auto listing = tavirScriptureStore().listCategories();
        categories = co_await std::move(listing);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    auto opened = ModalOverlay::open(this, new StudyPdfImportBox(proposedTitle, categories));
    const QVariant answer = co_await std::move(opened);
    // An invalid answer means the dialog was cancelled. A valid one has a category, because
    // `_save` does not finish without one.
    if (!guard.alive() || !answer.isValid()) co_return;
    const QVariantMap chosen = answer.toMap();
    const QString category = chosen.value(QStringLiteral("cat")).toString();
    const QString title = chosen.value(QStringLiteral("title")).toString();
    try {
        auto importing = tavirScriptureStore().importPdfScripture(category, title, path);
        co_await std::move(importing);
    } catch (const std::exception& e) {
        if (guard.alive()) SnackBarHost::showError(this, e);
        co_return;
    }
    if (!guard.alive()) co_return;
    // The rebuild comes before the message; the new row itself appears when the reload queued by
    // it has finished.
    _markListNotLoaded();
    SnackBarHost::showMessage(this, title + QStringLiteral(" ✓"));
}

} // namespace zelvora
