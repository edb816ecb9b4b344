#include "ui/preview/mobile_epub_view.h"

#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// Twice what a 40-megapixel picture takes at four bytes a pixel, in MiB: a lying header costs no more.
constexpr int kEpubImageAllocationMb = 2 * 160;

QString epubViewFamily() {
    const QString font = ViewerPrefs::i().font();
    if (font == QLatin1String("dotum")) return QStringLiteral("NotoSansKR");
    if (font == QLatin1String("sans")) return QStringLiteral("NotoSans");
    if (font == QLatin1String("garamond")) return QStringLiteral("EBGaramond");
    return QStringLiteral("NotoSerifKR");
}

// The chrome's hooks as types of their own, so the view can tell on its way out which are still its.
struct EpubSeekHook {
    QPointer<MobileEpubView> view;
    void operator()(double f) const {
        if (view) view->_seek(f);
    }
};
struct EpubLeadingHook {
    QPointer<MobileEpubView> view;
    QWidget* operator()(QWidget* context) const { return view ? view->_leading(context) : nullptr; }
};
struct EpubLabelHook {
    QPointer<MobileEpubView> view;
    QString operator()() const { return view ? view->positionLabel() : QString(); }
};

} // namespace

EpubChapterDocument::EpubChapterDocument(QObject* parent) : QTextDocument(parent) {}

QString EpubChapterDocument::chapterStyleSheet() {
    const bool dark = ViewerPrefs::i().isDark();
    const double size = AppSettings::instance().readerFontSize() + 3;
    return QStringLiteral("body { margin: 0; padding: 0; color: %1; font-family: '%2'; font-size: %3px; "
                          "line-height: 165%; }\n"
                          "p { margin-bottom: 10px; }\n"
                          "a { color: %4; }\n")
        .arg(dark ? QStringLiteral("#ECECEC") : QStringLiteral("#1F2A2E"), epubViewFamily(),
             QString::number(size), dark ? QStringLiteral("#8AB4F8") : QStringLiteral("#1D6073"));
}

QImage EpubChapterDocument::decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kEpubImageAllocationMb);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

QImage EpubChapterDocument::_image(const QString& src) {
    const auto cached = _images.constFind(src);
    if (cached != _images.constEnd()) return *cached;
    QImage out;
    if (_book) {
        if (const auto bytes = _book->resource(_chapter, src)) {
            QImage image = decodeImage(*bytes);
            if (!image.isNull()) {
                if (_width > 0 && image.width() > _width)
                    image = image.scaledToWidth(_width, Qt::SmoothTransformation);
                // The space above and below is part of the picture: inline images have no margins.
                out = QImage(image.width(), image.height() + 2 * kImageSpace, QImage::Format_ARGB32_Premultiplied);
                out.fill(Qt::transparent);
                QPainter p(&out);
                p.drawImage(0, kImageSpace, image);
            }
        }
    }
    _images.insert(src, out);
    return out;
}

QVariant EpubChapterDocument::loadResource(int type, const QUrl& name) {
    // Never the file system, never the network: only pictures inside the book.
    if (type != QTextDocument::ImageResource) return {};
    const QImage image = _image(name.toString());
    if (image.isNull()) return {};
    return image;
}

void EpubChapterDocument::showChapter(const EpubBook* book, const QString& chapterPath, const QString& html,
                                      int width) {
    _book = book;
    _chapter = chapterPath;
    _width = std::max(1, width);
    _images.clear();
    setDocumentMargin(0);
    // Qt's rich text does not pass the body's font on to the blocks: the default font carries it.
    QFont font(epubViewFamily());
    font.setPixelSize(qRound(AppSettings::instance().readerFontSize() + 3));
    setDefaultFont(font);
    setDefaultStyleSheet(chapterStyleSheet());
    setHtml(html);
    // Pictures the book does not have leave no gap; the others take their scaled size.
    QList<QPair<int, QTextImageFormat>> images;
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                for (int i = 0; i < fragment.length(); ++i)
                    images.append({fragment.position() + i, fragment.charFormat().toImageFormat()});
        }
    // From the end, so removing one keeps the positions before it.
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        QTextCursor cursor(this);
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        const QImage image = _image(it->second.name());
        if (image.isNull()) {
            cursor.removeSelectedText();
            continue;
        }
        QTextImageFormat format = it->second;
        format.setWidth(image.width());
        format.setHeight(image.height());
        cursor.setCharFormat(format);
    }
    QTextFrameFormat frame = rootFrame()->frameFormat();
    frame.setLeftMargin(MobileEpubView::kSideMargin);
    frame.setRightMargin(MobileEpubView::kSideMargin);
    frame.setTopMargin(MobileEpubView::kTopMargin + _topInset);
    frame.setBottomMargin(MobileEpubView::kBottomMargin);
    rootFrame()->setFrameFormat(frame);
}

void MobileEpubView::setTopInset(int pixels) {
    _doc->setTopInset(pixels);
    if (state() == State::showing) _render();
}

MobileEpubView::MobileEpubView(const QString& path, WqmReaderChrome* chrome, QWidget* parent)
    : QWidget(parent), _path(path), _chrome(chrome) {
    _clock = [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
    auto* content = new QWidget;
    _stack = new QStackedLayout(content);
    _busy = new QWidget(content);
    auto* busyLayout = new QVBoxLayout(_busy);
    auto* spinner = new QProgressBar(_busy);
    spinner->setObjectName(QStringLiteral("epubLoading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_busy);

    _message = new QLabel(content);
    _message->setObjectName(QStringLiteral("epubMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _stack->addWidget(_message);

    _doc = new EpubChapterDocument(this);
    _text = new QTextEdit(content);
    _text->setObjectName(QStringLiteral("epubChapter"));
    _text->setDocument(_doc);
    _text->setReadOnly(true);
    // Links are drawn but lead nowhere: no interaction but selecting.
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setFrameShape(QFrame::NoFrame);
    _text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text->viewport()->installEventFilter(this);
    _text->installEventFilter(this);
    _stack->addWidget(_text);

    auto* wake = new WqmTapWake(chrome, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wake);

    connect(_text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _report(); });
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, [this] { _render(); });
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] { _render(); });

    if (_chrome) {
        QPointer<MobileEpubView> self(this);
        _chrome->setOnSeek(EpubSeekHook{self});
        _chrome->setLeadingBuilder(EpubLeadingHook{self});
        _chrome->setLabelBuilder(EpubLabelHook{self});
    }
    _sync();
    _load();
}

MobileEpubView::~MobileEpubView() {
    if (!_chrome) return;
    // Only the hooks no one has replaced since are taken back.
    if (const auto* h = _chrome->onSeek().target<EpubSeekHook>(); h && (!h->view || h->view == this))
        _chrome->setOnSeek({});
    if (const auto* h = _chrome->leadingBuilder().target<EpubLeadingHook>(); h && (!h->view || h->view == this))
        _chrome->setLeadingBuilder({});
    if (const auto* h = _chrome->labelBuilder().target<EpubLabelHook>(); h && (!h->view || h->view == this))
        _chrome->setLabelBuilder({});
}

MobileEpubView::State MobileEpubView::state() const {
    if (!_error.isEmpty()) return State::failed;
    return _book ? State::showing : State::loading;
}

void MobileEpubView::setClock(Clock clock) { _clock = std::move(clock); }

QString MobileEpubView::_prefKey() const {
    return QStringLiteral("wqm_epub_pos:") + QFileInfo(_path).fileName();
}

QString MobileEpubView::positionLabel() const {
    if (!_book) return {};
    return QStringLiteral("%1 / %2").arg(_index + 1).arg(_book->chapters().size());
}

void MobileEpubView::_load() {
    // A watcher owned by the view: it reports even a parse that ended before it was watched, and
    // nothing once the view is gone.
    auto* watcher = new QFutureWatcher<EpubParsed>(this);
    connect(watcher, &QFutureWatcher<EpubParsed>::finished, this, [this, watcher] {
        _loaded(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(parseEpubOnWorker(_path));
}

void MobileEpubView::_loaded(const EpubParsed& parsed) {
    if (!parsed.book) {
        _error = parsed.error;
        _sync();
        Q_EMIT loaded();
        return;
    }
    // A value of another type counts as missing.
    const qint64 saved = Preferences::instance().getInt(_prefKey()).value_or(0);
    _book = parsed.book;
    const qint64 n = _book->chapters().size();
    _index = saved < 0 || saved >= n ? 0 : int(saved);
    _sync();
    QTimer::singleShot(0, this, [this] { _report(); });
    if (_chrome) Q_EMIT _chrome->changed();
    Q_EMIT loaded();
}

void MobileEpubView::_sync() {
    if (!_error.isEmpty()) {
        QFont f = _message->font();
        f.setPixelSize(13);
        _message->setFont(f);
        _message->setText(L10nService::instance().tr(QStringLiteral("wqmErrorLabel")) + QStringLiteral(": ") + _error);
        _stack->setCurrentWidget(_message);
        return;
    }
    if (!_book) {
        _stack->setCurrentWidget(_busy);
        return;
    }
    if (_book->chapters().isEmpty()) {
        _message->setText(L10nService::instance().tr(QStringLiteral("wqmNoContent")));
        _stack->setCurrentWidget(_message);
        return;
    }
    _stack->setCurrentWidget(_text);
    _render();
}

void MobileEpubView::_render() {
    if (!_book || _book->chapters().isEmpty()) return;
    QScrollBar* bar = _text->verticalScrollBar();
    const double place = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
    QPalette pal = _text->palette();
    pal.setColor(QPalette::Base, ViewerPrefs::i().bgColor());
    // Nor its colour: text without one of its own is drawn in the palette's.
    pal.setColor(QPalette::Text, ViewerPrefs::i().isDark() ? QColor(0xEC, 0xEC, 0xEC) : QColor(0x1F, 0x2A, 0x2E));
    _text->setPalette(pal);
    const int index = std::clamp(_index, 0, int(_book->chapters().size()) - 1);
    const QString chapter = _book->chapters().at(index).path;
    QString html = _book->chapterHtml(chapter);
    if (html.isEmpty()) html = QStringLiteral("<p></p>");
    const int width = std::max(1, _text->viewport()->width() - 2 * kSideMargin);
    {
        const QSignalBlocker quiet(bar);
        _doc->showChapter(&*_book, chapter, html, width);
        _doc->setTextWidth(_text->viewport()->width());
        (void)_doc->documentLayout()->documentSize();
    }
    _jumpTo(place);
}

void MobileEpubView::_jumpTo(double place) {
    QScrollBar* bar = _text->verticalScrollBar();
    // The whole chapter laid out first, so the range is its real one.
    (void)_doc->documentLayout()->documentSize();
    bar->setValue(int(std::lround(std::clamp(place, 0.0, 1.0) * bar->maximum())));
}

void MobileEpubView::_go(int index) {
    if (!_book || index < 0 || index >= _book->chapters().size()) return;
    _index = index;
    _render();
    _jumpTo(0);
    Preferences::instance().setInt(_prefKey(), index);
    QTimer::singleShot(0, this, [this] { _report(); });
    Q_EMIT chapterChanged(index);
    if (_chrome) _chrome->wake();
}

void MobileEpubView::_seek(double fraction) {
    if (!_book || _book->chapters().isEmpty()) return;
    const int n = int(_book->chapters().size());
    const double x = fraction * n;
    const int target = std::clamp(int(std::floor(x)), 0, n - 1);
    const double place = std::clamp(x - target, 0.0, 1.0);
    if (target == _index) {
        _jumpTo(place);
        return;
    }
    _index = target;
    _render();
    Preferences::instance().setInt(_prefKey(), target);
    Q_EMIT chapterChanged(target);
    QTimer::singleShot(0, this, [this, place] { _jumpTo(place); });
}

void MobileEpubView::_report() {
    if (!_book || _book->chapters().isEmpty() || !_chrome) return;
    const double n = double(_book->chapters().size());
    const QScrollBar* bar = _text->verticalScrollBar();
    const double place = bar->maximum() > 0 ? std::clamp(double(bar->value()) / bar->maximum(), 0.0, 1.0) : 0.0;
    _chrome->setProgress((_index + place) / n);
}

QWidget* MobileEpubView::_leading(QWidget* context) {
    auto* row = new QWidget(context);
    row->setObjectName(QStringLiteral("epubLeading"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor primary = row->palette().color(QPalette::Highlight);
    auto button = [row, layout](const QString& name, const QString& glyph, const QString& tip) {
        auto* b = new QToolButton(row);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    L10nService& l10n = L10nService::instance();
    QToolButton* contents = button(QStringLiteral("epubContents"), QStringLiteral("☰"), l10n.tr(QStringLiteral("wqmContents")));
    QFont cf = contents->font();
    cf.setPixelSize(22);
    contents->setFont(cf);
    contents->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name()));
    QToolButton* prev = button(QStringLiteral("epubPrev"), QStringLiteral("‹"), l10n.tr(QStringLiteral("epubPrevChapter")));
    QToolButton* next = button(QStringLiteral("epubNext"), QStringLiteral("›"), l10n.tr(QStringLiteral("epubNextChapter")));
    for (QToolButton* chevron : {prev, next}) {
        QFont f = chevron->font();
        f.setPixelSize(24);
        chevron->setFont(f);
    }
    QPointer<MobileEpubView> self(this);
    connect(contents, &QToolButton::clicked, row, [self] {
        if (self) self->_openToc();
    });
    connect(prev, &QToolButton::clicked, row, [self] {
        if (self) self->_go(self->chapterIndex() - 1);
    });
    connect(next, &QToolButton::clicked, row, [self] {
        if (self) self->_go(self->chapterIndex() + 1);
    });
    auto refresh = [self, prev, next, primary] {
        const bool hasBook = self && self->book();
        const int n = hasBook ? int(self->book()->chapters().size()) : 0;
        const int i = self ? self->chapterIndex() : 0;
        prev->setEnabled(hasBook && i >= 1);
        next->setEnabled(hasBook && i < n - 1);
        for (QToolButton* b : {prev, next})
            b->setStyleSheet(QStringLiteral("color: %1;").arg(b->isEnabled() ? primary.name() : QStringLiteral("#BDBDBD")));
    };
    refresh();
    connect(this, &MobileEpubView::chapterChanged, row, refresh);
    connect(this, &MobileEpubView::loaded, row, refresh);
    return row;
}

void MobileEpubView::_openToc() {
    if (!_book || _book->chapters().isEmpty()) return;
    const QString current = _book->chapters().at(_index).path;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("epubToc"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#epubToc { background: white; border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }"));
    sheet->setFixedHeight(int(window()->height() * 0.7));
    auto* column = new QVBoxLayout(sheet);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("wqmContents")), sheet);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::ExtraBold);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto* close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("epubTocClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    header->addWidget(close);
    column->addLayout(header);
    auto* rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("epubTocList"));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideRight);
    list->setFrameShape(QFrame::NoFrame);
    for (const EpubChapter& entry : _book->toc()) {
        auto* item = new QListWidgetItem(entry.title, list);
        QFont f = list->font();
        f.setPixelSize(14);
        const bool selected = entry.path == current;
        f.setWeight(selected ? QFont::Bold : QFont::Medium);
        item->setFont(f);
        item->setData(Qt::UserRole, entry.path);
        item->setData(Qt::UserRole + 1, selected);
        // Two lines at most.
        item->setSizeHint(QSize(0, std::min(QFontMetrics(f).lineSpacing() * 2, QFontMetrics(f).boundingRect(
            QRect(0, 0, std::max(1, window()->width() - 48), 10000), Qt::TextWordWrap, entry.title).height()) + 12));
    }
    column->addWidget(list, 1);
    auto* overlay = new BottomSheet(window(), sheet);
    connect(close, &QToolButton::clicked, overlay, [overlay] { overlay->finish(); });
    connect(list, &QListWidget::itemClicked, overlay, [overlay](QListWidgetItem* item) {
        overlay->finish(item->data(Qt::UserRole).toString());
    });
    QPointer<MobileEpubView> self(this);
    connect(overlay, &ModalOverlay::finished, this, [self](const QVariant& result) {
        if (!self || !self->_book || !result.isValid()) return;
        const QString target = result.toString();
        const auto& chapters = self->_book->chapters();
        for (int i = 0; i < chapters.size(); ++i)
            if (chapters.at(i).path == target) {
                self->_go(i);
                return;
            }
    });
}

void MobileEpubView::_dragEnded(std::optional<double> velocityX) {
    if (!ViewerPrefs::i().paged()) return;
    const double v = velocityX.value_or(0);
    if (v < -kSwipeVelocity) _go(_index + 1);
    else if (v > kSwipeVelocity) _go(_index - 1);
}

void MobileEpubView::_track(double x) {
    const qint64 now = _clock();
    _dragTrail.append({now, x});
    while (_dragTrail.size() > 2 && now - _dragTrail.front().first > kVelocityWindowMs) _dragTrail.removeFirst();
}

bool MobileEpubView::_pageKey(const QKeyEvent* event) {
    if (!_book || _book->chapters().isEmpty() || event->modifiers() != Qt::NoModifier) return false;
    const QScrollBar* bar = _text->verticalScrollBar();
    const int last = int(_book->chapters().size()) - 1;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Right:
        target = _index + 1;
        break;
    case Qt::Key_Left:
        target = _index - 1;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        if (bar->value() >= bar->maximum()) target = _index + 1;
        break;
    case Qt::Key_PageUp:
        if (bar->value() <= bar->minimum()) target = _index - 1;
        break;
    default:
        break;
    }
    if (target < 0 || target > last) return false;
    _go(target);
    return true;
}

void MobileEpubView::keyPressEvent(QKeyEvent* event) {
    if (_pageKey(event)) event->accept();
    else QWidget::keyPressEvent(event);
}

void MobileEpubView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The reader takes the keyboard, so its keys turn chapters; Esc and the keys it leaves go on
    // to the page that holds it.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

bool MobileEpubView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _text && event->type() == QEvent::KeyPress && _pageKey(static_cast<QKeyEvent*>(event))) return true;
    if (watched == _text->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            _dragTrail.clear();
            _dragging = true;
            _track(e->position().x());
        } else if (type == QEvent::MouseMove && _dragging) {
            _track(static_cast<QMouseEvent*>(event)->position().x());
        } else if (type == QEvent::MouseButtonRelease && _dragging) {
            _dragging = false;
            _track(static_cast<QMouseEvent*>(event)->position().x());
            std::optional<double> v;
            if (_dragTrail.size() >= 2) {
                const auto& [t0, x0] = _dragTrail.front();
                const auto& [t1, x1] = _dragTrail.back();
                if (t1 > t0) v = (x1 - x0) * 1000.0 / double(t1 - t0);
            }
            _dragTrail.clear();
            QTimer::singleShot(0, this, [this, v] { _dragEnded(v); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
