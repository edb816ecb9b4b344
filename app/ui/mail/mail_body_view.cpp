#include "ui/mail/mail_body_view.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "services/mail/mail_body_text.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/external_link_opener.h"

#include <QBuffer>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

void openMailLink(QWidget* context, const std::optional<QString>& url) {
    if (!url) return;
    const QString trimmed = url->trimmed();
    if (trimmed.isEmpty()) return;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid()) return;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto") return;
    ExternalLinkOpener::instance().open(context, parsed);
}

MailTextBrowser::MailTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
}

void MailTextBrowser::setBody(const QString& html, qreal fontPx) {
    // Filled apart from the editor, which would follow every insertion of the parse, then handed
    // over whole. The document's resources still come through this browser.
    auto* doc = new QTextDocument(this);
    // No style sheet: matching one against every element of a large body costs more than its
    // parse. Margin, size and line height are the document's, links take the palette's link
    // colour, images their own width.
    doc->setDocumentMargin(0);
    QFont font = doc->defaultFont();
    font.setPixelSize(qRound(fontPx));
    doc->setDefaultFont(font);
    doc->setHtml(html);
    QTextBlockFormat spaced;
    spaced.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spaced);
    // The editor deletes the document it had made itself.
    setDocument(doc);
    connect(doc, &QTextDocument::contentsChanged, this, [this] { _fitHeight(); });
    _fitHeight();
}

QImage MailTextBrowser::dataImage(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return {};
    const QByteArray whole = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0) return {};
    const QByteArray meta = whole.left(comma).toLower();
    const QByteArray payload = whole.mid(comma + 1);
    QByteArray bytes;
    if (meta.endsWith(";base64")) {
        // Base64 is four characters for three bytes: anything longer is over the cap anyway.
        if (payload.size() > kMaxImageBytes / 3 * 4 + 4 + payload.count('%') * 2) return {};
        bytes = QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload));
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.isEmpty() || bytes.size() > kMaxImageBytes) return {};
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) return {};
    QImage image = reader.read();
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide) return {};
    return image;
}

QVariant MailTextBrowser::loadResource(int type, const QUrl& name) {
    // Remote and local addresses are never followed: a mail that loads something tells its sender
    // that it was read, and a file: address would show the reader's own files.
    // A refusal must be a value: for an empty answer the document would read file: and data:
    // addresses by itself, past these caps.
    if (type != QTextDocument::ImageResource) return QVariant(QByteArray());
    return QVariant(dataImage(name));
}

QSize MailTextBrowser::sizeHint() const {
    // The height is the fitted one: asking the document here would lay it out at any passing width.
    return QSize(QTextBrowser::sizeHint().width(), height());
}

void MailTextBrowser::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    _fitHeight();
}

void MailTextBrowser::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    _fitHeight();
}

void MailTextBrowser::_fitHeight() {
    // One layout once the widths have settled: every layout at a passing width would be thrown away.
    if (_fitPending) return;
    _fitPending = true;
    QTimer::singleShot(0, this, [this] {
        _fitPending = false;
        if (!isVisible()) return;
        // Setting the width lays the whole document out again, even at the width it has.
        if (document()->textWidth() != viewport()->width()) document()->setTextWidth(viewport()->width());
        const int h = int(document()->size().height()) + 2 * frameWidth() + 2;
        if (h != height()) setFixedHeight(h);
    });
}

std::optional<bool> MailBodyView::_rememberedPlain;

MailBodyView::MailBodyView(std::optional<QString> text, std::optional<QString> html, QList<QWidget*> leading,
                           std::function<void(int)> onScroll, QWidget* parent)
    : MailBodyView(std::move(text), std::move(html), std::nullopt, false, _movedIn(std::move(leading)), std::move(onScroll), parent) {}

MailBodyView::MailBodyView(const MailBody& body, const LeadingMaker& leading, std::function<void(int)> onScroll, QWidget* parent)
    : MailBodyView(body.plain, body.html, body.readable, body.partsCut, leading, std::move(onScroll), parent) {}

MailBodyView::LeadingMaker MailBodyView::_movedIn(QList<QWidget*> leading) {
    return [leading = std::move(leading)](QWidget* column) {
        for (QWidget* w : leading) w->setParent(column);
        return leading;
    };
}

MailBodyView::MailBodyView(std::optional<QString> text, std::optional<QString> html, std::optional<QString> readable,
                           bool partsCut, const LeadingMaker& leading, std::function<void(int)> onScroll, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _wholeHtml(std::move(html).value_or(QString())), _html(mailtext::trimmedOn(_wholeHtml)), _asText(std::move(readable)),
      _onScroll(std::move(onScroll)), _partsCut(partsCut) {
    setObjectName(QStringLiteral("mail-body-view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("mail-body-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In the viewport from the start: setWidget would move it there with all it holds.
    auto* content = new QWidget(_scroll->viewport());
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(0);
    if (leading)
        for (QWidget* w : leading(content)) _column->addWidget(w);
    if (!_html.isEmpty() && _htmlFits()) {
        _switch = new QToolButton(content);
        _switch->setObjectName(QStringLiteral("mail-view-mode"));
        _switch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        _switch->setAutoRaise(true);
        connect(_switch, &QToolButton::clicked, this, [this] { _toggle(); });
        _column->addWidget(_switch, 0, Qt::AlignRight);
    }
    _column->addStretch(1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);
    if (_onScroll) {
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
            if (_onScroll) _onScroll(v);
        });
    }
    _initState();
    _build();
}

MailBodyView::~MailBodyView() = default;

bool MailBodyView::showsHtml() const { return !_html.isEmpty() && !_plain && _htmlFits(); }

bool MailBodyView::_htmlFits() const {
    if (!_fits) _fits = _html.size() <= kMaxHtmlChars && mailHtmlBlockDepth(_html, kMaxHtmlDepth + 1) <= kMaxHtmlDepth;
    return *_fits;
}

const QString& MailBodyView::_readable() {
    if (!_asText) _asText = mailBodyAsText(_text, _html);
    return *_asText;
}

void MailBodyView::_initState() {
    if (!_rememberedPlain) {
        try {
            _rememberedPlain = Preferences::instance().getBool(kPlainKey).value_or(false);
        } catch (const std::exception&) {
            // The mode in memory stays: HTML until the user switches.
        }
    }
    _plain = _rememberedPlain.value_or(false);
}

void MailBodyView::_toggle() {
    _plain = !_plain;
    _rememberedPlain = _plain;
    try {
        Preferences::instance().setBool(kPlainKey, _plain);
    } catch (const std::exception&) {
        // The choice holds for this run; the next switch tries to store it again.
    }
    _build();
}

void MailBodyView::_updateSwitch() {
    if (!_switch) return;
    const auto& l10n = L10nService::instance();
    const QColor ink = palette().color(QPalette::Link);
    if (showsHtml()) {
        _switch->setText(l10n.tr(QStringLiteral("mailViewAsText")));
        _switch->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("description"), ink, 16));
    } else {
        _switch->setText(l10n.tr(QStringLiteral("mailViewAsHtml")));
        _switch->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("language"), ink, 16));
    }
}

void MailBodyView::_build() {
    _updateSwitch();
    _flowBody();
}

void MailBodyView::_flowBody() {
    if (_body) {
        _column->removeWidget(_body);
        delete _body;
    }
    delete _notice;
    _body = new MailTextBrowser(_column->parentWidget());
    _body->setObjectName(QStringLiteral("mail-body-text"));
    _column->insertWidget(_column->count() - 1, _body);
    if (showsHtml()) {
        if (!_viewHtml) _viewHtml = mailHtmlForView(_html);
        _body->setBody(*_viewHtml, 14);
        connect(_body, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { openMailLink(this, url.toString()); });
        _showNotice(false);
        return;
    }
    // A text too large to show whole is shown in short lines: the reader lays out its first line
    // whole at whatever width it has before it is placed.
    const QString& text = _readable();
    const MailTextPiece piece =
        mailTextPiece(text, kMaxShownChars, kMaxShownLines, kMaxShownRun, text.size() > kMaxShownChars ? kMaxShownLine : 0);
    _plainBody(piece.text);
    _showNotice(piece.cut || (!_html.isEmpty() && !_htmlFits()));
}

void MailBodyView::_showNotice(bool cut) {
    if (!cut && !_partsCut) return;
    const auto& l10n = L10nService::instance();
    auto* notice = new QFrame(_column->parentWidget());
    notice->setObjectName(QStringLiteral("mail-body-limit"));
    notice->setStyleSheet(QStringLiteral("QFrame#mail-body-limit { background: #FFF3E0; border-radius: 6px; }"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(10, 6, 10, 6);
    auto* line = new QLabel(l10n.tr(cut ? QStringLiteral("mailBodyTooLarge") : QStringLiteral("mailBodyPartsCut")), notice);
    line->setObjectName(QStringLiteral("mail-body-limit-text"));
    line->setWordWrap(true);
    row->addWidget(line, 1);
    auto* save = new QPushButton(l10n.tr(QStringLiteral("mailBodySaveText")), notice);
    save->setObjectName(QStringLiteral("mail-body-save"));
    connect(save, &QPushButton::clicked, this, [this] { _saveText(); });
    row->addWidget(save);
    // Above the body: a cut body's end is far below.
    _column->insertWidget(_column->indexOf(_body), notice);
    _notice = notice;
}

void MailBodyView::_saveText() {
    const QString title = L10nService::instance().tr(QStringLiteral("mailBodySaveText"));
    const QString name = QStringLiteral("message.txt");
    QString target;
    if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
        target = dialogs->pickSaveFile(name, title);
    else
        target = QtFileDialogPlugin().pickSaveFile(name, title);
    if (!target.isEmpty()) _saveTextTo(target);
}

void MailBodyView::_saveTextTo(const QString& path) {
    const QString text = _readable();
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, path] {
        const auto& l10n = L10nService::instance();
        SnackBarHost::showMessage(this, watcher->result() ? l10n.tr(QStringLiteral("mailAttachmentSaved")).replace(QStringLiteral("{path}"), path)
                                                          : l10n.tr(QStringLiteral("mailBodySaveError")));
        watcher->deleteLater();
    });
    // The text may be tens of megabytes: encoded and written away from the UI thread.
    watcher->setFuture(QtConcurrent::run([text, path] {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return false;
        const QByteArray bytes = text.toUtf8();
        return out.write(bytes) == bytes.size() && out.commit();
    }));
}

void MailBodyView::_plainBody(const QString& t) {
    _links.clear();
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
    qsizetype last = 0;
    for (qsizetype i = t.indexOf(QLatin1String("http")); i >= 0; i = t.indexOf(QLatin1String("http"), i + 1)) {
        qsizetype j = i + 4;
        if (j < t.size() && t[j] == u's') ++j;
        if (t.mid(j, 3) != QLatin1String("://")) continue;
        j += 3;
        const qsizetype start = j;
        while (j < t.size()) {
            const char16_t c = t[j].unicode();
            if (mailtext::isPatternSpace(c) || c == '<' || c == '>' || c == '"' || c == ')' || c == ']') break;
            ++j;
        }
        if (j == start) continue;
        const QString linkText = t.mid(i, j - i);
        const QUrl parsed(linkText, QUrl::TolerantMode);
        const QString host = (parsed.isValid() && !parsed.host().isEmpty()) ? parsed.host() : linkText;
        html += t.mid(last, i - last).toHtmlEscaped();
        html += QStringLiteral("<a href=\"#mlink-%1\" style=\"color: %2; text-decoration: underline;\">\U0001F517 %3</a>")
                    .arg(_links.size())
                    .arg(palette().color(QPalette::Link).name(), host.toHtmlEscaped());
        _links << linkText;
        last = j;
        i = j - 1;
    }
    html += t.mid(last).toHtmlEscaped();
    html += QStringLiteral("</div>");
    _body->setBody(html, 13.5);
    connect(_body, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString f = url.fragment();
        if (!f.startsWith(QLatin1String("mlink-"))) return;
        bool ok = false;
        const int n = f.mid(6).toInt(&ok);
        if (ok && n >= 0 && n < _links.size()) openMailLink(this, _links[n]);
    });
}

} // namespace zelvora
