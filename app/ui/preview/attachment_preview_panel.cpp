/*
 * Shows an attached file inside the application, with a header above a preview frame. The
 * constructor resolves the stored path and settles the display name first, since the header, the
 * frame and the open-outside action all use them. Both header buttons that close, and Escape, end
 * in the callback given by the owner; the panel does not hide or delete itself. The header labels
 * cut their text again whenever their width changes.
 */
#include "ui/preview/attachment_preview_panel.h"

#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/pdf/pdf_floating_viewer.h"
#include "ui/theme/scaled_font.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

constexpr QRgb kPanelBorder = 0xFFE0E0E0;

QString panelText(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// The header's lines, cut with an ellipsis to the width they get.
class PanelElidedLabel : public QLabel {
  public:
    // The label starts with no text: the full text is kept aside and the first resize writes the
    // cut version. The tooltip always holds the whole text.
    PanelElidedLabel(const QString& text, int lines, QWidget* parent) : QLabel(parent), _full(text), _lines(lines) {
        setWordWrap(lines > 1);
        setToolTip(text);
        setMinimumWidth(40);
        // Ignored makes the layout disregard the width of the current text. Otherwise each cut
        // text would change the width asked for, and a long name would push the buttons aside.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString fullText() const { return _full; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QFontMetrics fm(font());
        if (_lines <= 1) {
            // The cut starts from the full text and not from what is shown, so a label that grows
            // wider gets its characters back.
            setText(fm.elidedText(_full, Qt::ElideRight, width()));
            return;
        }
        // Two lines: as much as fits before the last line, which is cut.
        QString rest = _full, out;
        for (int line = 0; line < _lines && !rest.isEmpty(); ++line) {
            if (line == _lines - 1) {
                out += fm.elidedText(rest, Qt::ElideRight, width());
                break;
            }
            // Takes the longest start of the text that fits, breaking at a character and not at a
            // word, which suits file names without spaces. If 20 of 30 characters fit, the first
            // line gets 20 and the last line the other 10. At least one character is taken, so the
            // loop moves on even when the width is too small for one.
            int n = rest.size();
            while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width()) --n;
            out += rest.left(n) + QLatin1Char('\n');
            rest = rest.mid(n);
        }
        // A text that fits whole on an early line leaves a line break at its end, which is trimmed
        // here.
        setText(out.trimmed());
    }

  private:
    QString _full;
    int _lines;
};

} // namespace

void AttachmentPreviewPanel::openExternally(QWidget* context, const QString& displayName, const QString& path) {
    // One road to the desktop for every preview: it says so when no application took the file.
    openAttachmentExternally(context, displayName, path);
}

AttachmentPreviewPanel::AttachmentPreviewPanel(const QString& storedPath, const QString& displayName, std::function<void()> onClose,
                                               QWidget* parent)
    : AttachmentPreviewPanel(storedPath, displayName, std::move(onClose), NativeDocumentPreviewFrame::Options{}, parent) {}

AttachmentPreviewPanel::AttachmentPreviewPanel(const QString& storedPath, const QString& displayName, std::function<void()> onClose,
                                               const NativeDocumentPreviewFrame::Options& options, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("attachmentPreviewPanel"));
    setFocusPolicy(Qt::StrongFocus);
    // The path is resolved once; the frame and the open-outside action get this result and not the
    // stored form.
    _path = DatabaseWorkspaceService::instance().resolveWorkspaceFile(storedPath);
    _name = displayName.trimmed();
    // A blank display name, or one of spaces only, falls back to the file name.
    if (_name.isEmpty()) _name = QFileInfo(_path).fileName();

    // Shared by the back and close buttons. Without a callback they do nothing.
    auto close = [this] {
        if (_onClose) _onClose();
    };
    const QString path = _path, name = _name;
    // Holds its own copies of path and name, since the same function serves the header button and
    // the preview frame. The panel itself is passed as the context for messages.
    auto openOutside = [this, path, name] { openExternally(this, name, path); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // the left border line
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("attachmentPreviewHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the background and bottom line on the header alone,
    // off its labels and buttons.
    header->setStyleSheet(QStringLiteral("#attachmentPreviewHeader { background: %1; border-bottom: 1px solid %2; }")
                              .arg(palette().color(QPalette::AlternateBase).name(), QColor::fromRgba(kPanelBorder).name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 12, 8, 10);
    row->setSpacing(6);
    auto* back = nativePreviewButton(header, QStringLiteral("attachmentPreviewBack"), QStringLiteral("arrow_back"), "commonClose", 20);
    auto* icon = new QLabel(header);
    icon->setPixmap(nativePreviewIcon(QStringLiteral("preview"), palette().color(QPalette::Highlight), 22).pixmap(22, 22));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new PanelElidedLabel(panelText("tocQuickLookShow"), 1, header);
    heading->setObjectName(QStringLiteral("attachmentPreviewHeading"));
    QFont hf = heading->font();
    scaleFontSize(hf, hf, 1, 2);
    hf.setBold(true);
    heading->setFont(hf);
    auto* nameLabel = new PanelElidedLabel(_name, 2, header);
    nameLabel->setObjectName(QStringLiteral("attachmentPreviewName"));
    QFont nf = nameLabel->font();
    scaleFontSize(nf, nf, 1, -1);
    nameLabel->setFont(nf);
    QPalette np = nameLabel->palette();
    np.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    nameLabel->setPalette(np);
    texts->addWidget(heading);
    texts->addWidget(nameLabel);
    auto* open = nativePreviewButton(header, QStringLiteral("attachmentPreviewOpen"), QStringLiteral("open_in_new"), "previewOpenExternal", 20);
    auto* closeButton = nativePreviewButton(header, QStringLiteral("attachmentPreviewClose"), QStringLiteral("close"), "commonClose", 20);
    row->addWidget(back);
    row->addWidget(icon);
    // The texts take all the width the icon and buttons leave over, which is the width the labels
    // cut to.
    row->addLayout(texts, 1);
    row->addWidget(open);
    row->addWidget(closeButton);
    connect(back, &QToolButton::clicked, this, close);
    connect(closeButton, &QToolButton::clicked, this, close);
    connect(open, &QToolButton::clicked, this, openOutside);
    column->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    _frame = new NativeDocumentPreviewFrame(_path, _name, openOutside, options, this);
    body->addWidget(_frame);
    column->addLayout(body, 1);
}

void AttachmentPreviewPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The media view asks for the focus itself; it hands Escape on to here.
    if (!_frame || !_frame->mediaPreview()) setFocus(Qt::OtherFocusReason);
}

void AttachmentPreviewPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key stops it from travelling on to the parent widgets, where it could
        // close something else as well.
        event->accept();
        if (_onClose) _onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AttachmentPreviewPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    // The line lies in the one-pixel left margin of the column, the only strip on that side that
    // the header does not cover.
    p.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(kPanelBorder));
}

} // namespace zelvora
