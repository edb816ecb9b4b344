#include "ui/chat/chat_transcript.h"

#include "services/settings/l10n_service.h"
#include "ui/pdf/external_link_opener.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextTable>
#include <QTimer>
#include <QVariantAnimation>

namespace zelvora {

namespace {

const QString kMenuScheme = QStringLiteral("zelvora-chat-message");

// A document that loads nothing an answer names.
class InertDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Transparent colours mixed onto white: the document paints cell backgrounds opaque.
QColor onWhite(const QColor& c, double alpha) {
    return QColor(int(255 - (255 - c.red()) * alpha), int(255 - (255 - c.green()) * alpha),
                  int(255 - (255 - c.blue()) * alpha));
}

QTextBlockFormat bodyBlock() {
    QTextBlockFormat f;
    f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    return f;
}

} // namespace

ChatTranscript::ChatTranscript(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new InertDocument(this));
    // Nothing is edited here: an undo record of every streamed re-render would only cost.
    document()->setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(12);
    connect(this, &QTextBrowser::anchorClicked, this, &ChatTranscript::_onAnchor);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == verticalScrollBar()->minimum() && _first > 0) QTimer::singleShot(0, this, &ChatTranscript::_loadEarlier);
    });
    connect(this, &QTextEdit::selectionChanged, this,
            [this] { _selectedText = textCursor().selection().toPlainText(); });
}

QVariant ChatTranscript::loadResource(int, const QUrl&) {
    return {};
}

QTextDocumentFragment ChatTranscript::markdownFragment(const QString& markdown, double fontSize) {
    InertDocument doc;
    doc.setUndoRedoEnabled(false);
    QFont base = doc.defaultFont();
    base.setPointSizeF(fontSize);
    doc.setDefaultFont(base);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    struct Change {
        int start;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    QList<std::pair<QTextBlock, QTextBlockFormat>> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        const int level = bf.headingLevel();
        const bool codeBlock = bf.nonBreakableLines() || bf.hasProperty(QTextFormat::BlockCodeFence);
        bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        blocks.append({b, bf});
        double size = fontSize;
        if (level == 1) size = fontSize + 5;
        else if (level == 2) size = fontSize + 3;
        else if (level >= 3) size = fontSize + 1;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QTextCharFormat cf = frag.charFormat();
            if (cf.isImageFormat()) continue;
            const bool mono = codeBlock || cf.fontFixedPitch();
            // Body text takes the documents' default font of the chat's size as it is.
            if (level == 0 && !mono && !cf.hasProperty(QTextFormat::FontSizeAdjustment) && !cf.hasProperty(QTextFormat::FontPointSize))
                continue;
            cf.clearProperty(QTextFormat::FontSizeAdjustment);
            cf.setFontPointSize(mono ? fontSize - 1 : size);
            if (level > 0) cf.setFontWeight(QFont::Bold);
            changes.append({frag.position(), frag.length(), cf});
        }
    }
    for (const auto& [block, format] : blocks)
        QTextCursor(block).setBlockFormat(format);
    for (const Change& c : changes) {
        QTextCursor cursor(&doc);
        cursor.setPosition(c.start);
        cursor.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    return QTextDocumentFragment(&doc);
}

void ChatTranscript::showSession(const std::shared_ptr<AiChatSession>& session, double fontSize) {
    const QString id = session ? session->id : QString();
    bool rebuild = id != _sessionId || fontSize != _fontSize || !session || session->messages.size() < _first + _bubbles.size();
    if (!rebuild)
        for (int i = 0; i < _bubbles.size(); ++i)
            if (_bubbles[i].message.lock() != session->messages[_first + i]) {
                rebuild = true;
                break;
            }
    _sessionId = id;
    _fontSize = fontSize;
    if (rebuild) {
        _rebuild(session);
        return;
    }
    _lastRenderCount = 0;
    QTextCursor block(document());
    block.beginEditBlock();
    for (Bubble& b : _bubbles) {
        const auto m = b.message.lock();
        if (m && (m->content != b.content || m->isError != b.isError)) {
            _fill(b, *m);
            ++_lastRenderCount;
        }
    }
    for (int i = _first + int(_bubbles.size()); i < session->messages.size(); ++i) {
        _append(session->messages[i], i, false);
        ++_lastRenderCount;
    }
    block.endEditBlock();
}

void ChatTranscript::_rebuild(const std::shared_ptr<AiChatSession>& session) {
    _bubbles.clear();
    _session = session;
    _first = 0;
    document()->clear();
    QFont base = font();
    base.setPointSizeF(_fontSize);
    document()->setDefaultFont(base);
    _lastRenderCount = 0;
    if (!session) return;
    // One edit block: the layout runs once at its end, not after every bubble.
    QTextCursor block(document());
    block.beginEditBlock();
    // The newest bubbles only; older ones are built when the reader scrolls up to them.
    _first = std::max(0, int(session->messages.size()) - kWindow);
    for (int i = _first; i < session->messages.size(); ++i)
        _append(session->messages[i], i, false);
    block.endEditBlock();
    _lastRenderCount = int(_bubbles.size());
}

void ChatTranscript::_loadEarlier() {
    const auto session = _session.lock();
    if (!session || _first <= 0 || _first > session->messages.size()) return;
    QScrollBar* bar = verticalScrollBar();
    const int fromEnd = bar->maximum() - bar->value();
    const int from = std::max(0, _first - kBatch);
    QTextCursor block(document());
    block.beginEditBlock();
    for (int i = _first - 1; i >= from; --i)
        _append(session->messages[i], i, true);
    block.endEditBlock();
    _first = from;
    document()->documentLayout()->documentSize();
    bar->setValue(bar->maximum() - fromEnd);
}

void ChatTranscript::_append(const std::shared_ptr<AiChatMessage>& message, int index, bool atStart) {
    const bool user = message->role == QLatin1String("user");
    QTextCursor cursor(document());
    cursor.movePosition(atStart ? QTextCursor::Start : QTextCursor::End);
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    tf.setTopMargin(4);
    tf.setBottomMargin(4);
    tf.setAlignment(user ? Qt::AlignRight : Qt::AlignLeft);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, user ? 80 : 94));
    if (user) tf.setRightMargin(30);
    const int columns = user ? 1 : 3;
    if (!user)
        // No column sized by its content: that would lay a long answer out twice at every update.
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 36), QTextLength(QTextLength::PercentageLength, 88),
                                      QTextLength(QTextLength::FixedLength, 28)});
    QTextTable* table = cursor.insertTable(1, columns, tf);
    if (!user) {
        // The avatar and, after the bubble, the place of the message's export menu.
        QTextCursor avatar = table->cellAt(0, 0).firstCursorPosition();
        QTextCharFormat af;
        af.setForeground(kAccent);
        af.setFontPointSize(_fontSize + 1);
        avatar.insertText(QStringLiteral("✦"), af);
        QTextCursor menu = table->cellAt(0, 2).firstCursorPosition();
        QTextCharFormat mf;
        mf.setAnchor(true);
        mf.setAnchorHref(kMenuScheme + QLatin1Char(':') + QString::number(index));
        mf.setForeground(QColor(0x94, 0xA3, 0xB8));
        menu.insertText(QStringLiteral("⋮"), mf);
    }
    if (atStart) {
        _bubbles.prepend({message, QString(), false, table});
        _fill(_bubbles.first(), *message);
    } else {
        _bubbles.append({message, QString(), false, table});
        _fill(_bubbles.last(), *message);
    }
}

void ChatTranscript::_fill(Bubble& bubble, const AiChatMessage& message) {
    const bool user = message.role == QLatin1String("user");
    QTextTableCell cell = bubble.table->cellAt(0, user ? 0 : 1);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    QColor fill = user ? onWhite(kAccent, 0.10) : QColor(0xF3, 0xF4, 0xF6);
    if (message.isError) fill = QColor(0xFE, 0xE2, 0xE2);
    cf.setBackground(fill);
    cf.setPadding(10);
    cell.setFormat(cf);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    if (!user && !message.isError) {
        // Replaces the old content in the same step, so the cell is laid out once.
        c.insertFragment(markdownFragment(message.content, _fontSize));
    } else {
        c.removeSelectedText();
        QTextCharFormat tf;
        tf.setFontPointSize(_fontSize);
        tf.setForeground(message.isError ? QColor(0xB9, 0x1C, 0x1C) : QColor(0x33, 0x33, 0x33));
        c.setBlockFormat(bodyBlock());
        c.insertText(message.content, tf);
    }
    bubble.content = message.content;
    bubble.isError = message.isError;
}

void ChatTranscript::_onAnchor(const QUrl& url) {
    if (url.scheme() == kMenuScheme) {
        emit messageMenuRequested(url.path().toInt(), QCursor::pos());
        return;
    }
    ExternalLinkOpener::instance().open(this, url);
}

std::unique_ptr<QMenu> ChatTranscript::buildChatSelMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(pos));
    const QString selected = _selectedText.trimmed();
    if (!selected.isEmpty()) {
        QAction* send = menu->addAction(L10nService::instance().tr(QStringLiteral("aiChatSendToChat")));
        connect(send, &QAction::triggered, this, [this, selected] { emit sendToInput(selected); });
    }
    return menu;
}

void ChatTranscript::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = buildChatSelMenu(event->pos());
    menu->exec(event->globalPos());
}

void ChatTranscript::scrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    if (!_scroll) {
        _scroll = new QVariantAnimation(this);
        _scroll->setDuration(250);
        _scroll->setEasingCurve(QEasingCurve::OutCubic);
        connect(_scroll, &QVariantAnimation::valueChanged, this, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    }
    _scroll->stop();
    _scroll->setStartValue(bar->value());
    _scroll->setEndValue(bar->maximum());
    _scroll->start();
}

} // namespace zelvora
