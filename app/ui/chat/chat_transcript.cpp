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
#include <QPainter>
#include <QTimer>
#include <functional>
#include <QVariantAnimation>

namespace zelvora {

namespace {

const QString kMenuScheme = QStringLiteral("zelvora-chat-message");
constexpr int kLiveAnswerObject = QTextFormat::UserObject + 1;
constexpr int kLiveIdProperty = QTextFormat::UserProperty + 1;
// Holds the typing bubble's room open; never part of a selection's text.
constexpr QChar kTypingRoomChar(0x200B);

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
    document()->documentLayout()->registerHandler(kLiveAnswerObject, this);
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
            [this] { _selectedText = textCursor().selection().toPlainText().remove(kTypingRoomChar).remove(QChar::ObjectReplacementCharacter); });
}

QVariant ChatTranscript::loadResource(int, const QUrl&) {
    return {};
}

namespace {

std::shared_ptr<QTextDocument> chatParseMarkdown(const QString& markdown) {
    auto doc = std::make_shared<InertDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    return doc;
}

// The chat's sizes and line height on every block of a parsed answer.
void chatStyleMarkdown(QTextDocument& doc, double fontSize) {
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
}

std::unique_ptr<QTextDocument> chatStyledCopy(const QTextDocumentFragment& parsed, double fontSize) {
    auto doc = std::make_unique<InertDocument>();
    doc->setUndoRedoEnabled(false);
    QTextCursor(doc.get()).insertFragment(parsed);
    chatStyleMarkdown(*doc, fontSize);
    return doc;
}

// Puts a styled answer in place of the cursor's selection, which ends at `lastPosition()` once
// replaced. The block the selection starts in keeps its own format through an insertion, so each
// block is given the document's again (list membership aside, which the insertion carries over).
void chatInsertStyled(QTextCursor& c, const QTextDocument& styled, const std::function<int()>& lastPosition) {
    const int anchor = c.document()->findBlock(c.selectionStart()).blockNumber();
    if (styled.isEmpty())
        c.removeSelectedText();
    else
        c.insertFragment(QTextDocumentFragment(&styled));
    const int last = lastPosition();
    QTextBlock b = c.document()->findBlockByNumber(anchor);
    for (QTextBlock from = styled.begin(); from.isValid() && b.isValid() && b.position() <= last; from = from.next(), b = b.next()) {
        QTextBlockFormat want = from.blockFormat();
        want.clearProperty(QTextFormat::ObjectIndex);
        QTextBlockFormat have = b.blockFormat();
        have.clearProperty(QTextFormat::ObjectIndex);
        if (have != want) QTextCursor(b).mergeBlockFormat(want);
    }
}

void chatInsertStyled(QTextCursor& c, const QTextDocument& styled, const QTextTableCell& cell) {
    chatInsertStyled(c, styled, [&cell] { return cell.lastCursorPosition().position(); });
}

// What a streaming answer shows: its end, from a line start, once it is longer than a screenful
// many times over. Parsing and laying out the whole of a long answer at every frame would stall the
// program and grow its memory with the answer; the finished answer is shown whole.
QString liveWindow(const QString& content) {
    if (content.size() <= ChatTranscript::kLiveChars) return content;
    qsizetype from = content.size() - ChatTranscript::kLiveChars;
    const qsizetype line = content.indexOf(QLatin1Char('\n'), from);
    if (line >= 0 && line + 1 < content.size()) from = line + 1;
    else if (content.at(from).isLowSurrogate()) ++from;
    return QStringLiteral("…\n\n") + content.mid(from);
}

bool chatSameBlock(const QTextBlock& a, const QTextBlock& b) {
    if (a.text() != b.text() || a.blockFormat() != b.blockFormat() || a.charFormat() != b.charFormat()) return false;
    auto i = a.begin();
    auto j = b.begin();
    for (; !i.atEnd() && !j.atEnd(); ++i, ++j)
        if (i.fragment().length() != j.fragment().length() || i.fragment().charFormat() != j.fragment().charFormat())
            return false;
    return i.atEnd() && j.atEnd();
}

// The first block of `now` from which it is rendered again: the first that differs from `before`,
// moved back so that no list and no table is cut (a list cut in two would number its second part
// from one).
int chatFirstChangedBlock(const QTextDocument& before, const QTextDocument& now) {
    int k = 0;
    for (QTextBlock a = before.begin(), b = now.begin(); a.isValid() && b.isValid() && chatSameBlock(a, b);
         a = a.next(), b = b.next())
        ++k;
    if (k == before.blockCount() && k == now.blockCount()) return k;
    QList<std::pair<int, int>> spans;
    QHash<const QTextList*, qsizetype> listAt;
    for (QTextBlock b = now.begin(); b.isValid(); b = b.next()) {
        if (const QTextList* list = b.textList()) {
            const auto it = listAt.constFind(list);
            if (it == listAt.cend()) {
                listAt.insert(list, spans.size());
                spans.append({b.blockNumber(), b.blockNumber()});
            } else {
                spans[*it].second = b.blockNumber();
            }
        }
    }
    for (const QTextFrame* frame : now.rootFrame()->childFrames())
        // From the block before the table: its start lies inside the block the frame opens.
        spans.append({std::max(0, now.findBlock(frame->firstPosition()).blockNumber() - 1),
                      now.findBlock(frame->lastPosition()).blockNumber()});
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [first, last] : spans)
            if (first < k && k <= last) {
                k = first;
                moved = true;
            }
    }
    return k;
}

} // namespace

QTextDocumentFragment ChatTranscript::markdownFragment(const QString& markdown, double fontSize) {
    InertDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    chatStyleMarkdown(doc, fontSize);
    return QTextDocumentFragment(&doc);
}

void ChatTranscript::renderAnswer(QTextDocument& into, const QString& markdown, double fontSize) {
    const std::shared_ptr<QTextDocument> parsed = chatParseMarkdown(markdown);
    const std::unique_ptr<QTextDocument> styled = chatStyledCopy(QTextDocumentFragment(parsed.get()), fontSize);
    QTextCursor c(&into);
    c.select(QTextCursor::Document);
    chatInsertStyled(c, *styled, [&into] { return into.characterCount() - 1; });
}

const QTextDocument* ChatTranscript::liveAnswer() const {
    for (const Bubble& b : _bubbles)
        if (b.live) return b.live.get();
    return nullptr;
}

const ChatTranscript::Bubble* ChatTranscript::_liveBubble(int id) const {
    for (const Bubble& b : _bubbles)
        if (b.live && b.liveId == id) return &b;
    return nullptr;
}

QSizeF ChatTranscript::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const Bubble* b = _liveBubble(format.property(kLiveIdProperty).toInt());
    // One pixel wide: the cell's width decides the line, not the object.
    return b ? QSizeF(1, b->live->size().height()) : QSizeF(1, 1);
}

void ChatTranscript::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) {
    const Bubble* b = _liveBubble(format.property(kLiveIdProperty).toInt());
    if (!b) return;
    painter->save();
    painter->translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (painter->hasClipping()) context.clip = painter->clipBoundingRect();
    b->live->documentLayout()->draw(painter, context);
    painter->restore();
}

double ChatTranscript::_cellWidth(const Bubble& bubble) const {
    const QTextBlock block = bubble.table->cellAt(0, 1).firstCursorPosition().block();
    return document()->documentLayout()->blockBoundingRect(block).width();
}

void ChatTranscript::_goLive(Bubble& bubble, const std::shared_ptr<QTextDocument>& parsed) {
    auto live = std::make_shared<InertDocument>();
    live->setUndoRedoEnabled(false);
    live->setDocumentMargin(0);
    live->setDefaultFont(document()->defaultFont());
    live->setTextWidth(_cellWidth(bubble));
    const std::unique_ptr<QTextDocument> styled = chatStyledCopy(QTextDocumentFragment(parsed.get()), _fontSize);
    QTextCursor all(live.get());
    chatInsertStyled(all, *styled, [&live] { return live->characterCount() - 1; });
    bubble.live = live;
    bubble.liveId = ++_nextLiveId;
    const QTextTableCell cell = bubble.table->cellAt(0, 1);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    c.beginEditBlock();
    c.removeSelectedText();
    c.setBlockFormat(QTextBlockFormat());
    QTextCharFormat object;
    object.setObjectType(kLiveAnswerObject);
    object.setProperty(kLiveIdProperty, bubble.liveId);
    c.insertText(QString(QChar::ObjectReplacementCharacter), object);
    c.endEditBlock();
}

// Replaces the live document's blocks from the first one whose rendering changed; its own layout
// then redoes only those, and the transcript only the one character that stands for it.
void ChatTranscript::_updateLive(Bubble& bubble, const std::shared_ptr<QTextDocument>& parsed) {
    QTextDocument& live = *bubble.live;
    const int k = chatFirstChangedBlock(*bubble.parsed, *parsed);
    if (k == parsed->blockCount() && k == bubble.parsed->blockCount()) return;
    const auto endOf = [](const QTextBlock& b) { return b.position() + b.length() - 1; };
    QTextCursor tail(parsed.get());
    // Nothing kept: a cleared document, since formats merged into its first block would stay.
    if (k == 0) live.clear();
    QTextCursor c(&live);
    if (k > 0) {
        // From the end of the block before, so the first replaced block comes with its own format.
        tail.setPosition(endOf(parsed->findBlockByNumber(k - 1)));
        c.setPosition(endOf(live.findBlockByNumber(k - 1)));
    }
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const std::unique_ptr<QTextDocument> styled = chatStyledCopy(QTextDocumentFragment(tail), _fontSize);
    c.beginEditBlock();
    chatInsertStyled(c, *styled, [&live] { return live.characterCount() - 1; });
    c.endEditBlock();
    document()->markContentsDirty(bubble.table->cellAt(0, 1).firstPosition(), 1);
}

void ChatTranscript::showSession(const std::shared_ptr<AiChatSession>& session, double fontSize, bool streaming) {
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
        _rebuild(session, streaming);
        return;
    }
    _lastRenderCount = 0;
    QTextCursor block(document());
    block.beginEditBlock();
    for (int i = 0; i < int(_bubbles.size()); ++i) {
        Bubble& b = _bubbles[i];
        const auto m = b.message.lock();
        // Only the session's last message streams: an earlier answer still live (no frame came
        // between its end and the next question) is complete.
        const bool streams = streaming && _first + i + 1 == session->messages.size();
        if (m && (m->content != b.content || m->isError != b.isError)) {
            _fill(b, *m, streams);
            ++_lastRenderCount;
        } else if (b.live && m && !streams) {
            // The answer is complete: its text goes into the cell once.
            _fill(b, *m);
            ++_lastRenderCount;
        }
    }
    for (int i = _first + int(_bubbles.size()); i < session->messages.size(); ++i) {
        // An answer that came with its first text in the same frame is live from the start.
        _append(session->messages[i], i, false, streaming && i + 1 == session->messages.size());
        ++_lastRenderCount;
    }
    block.endEditBlock();
}

void ChatTranscript::_rebuild(const std::shared_ptr<AiChatSession>& session, bool streaming) {
    // The bubbles and the typing room first: the clear resizes the document, and what that
    // reaches (resizeEvent, _placeTyping) must not find the tables and blocks it deletes. A live
    // answer whose bubble is gone draws nothing until then.
    _bubbles.clear();
    _typingRoom = QTextBlock();
    document()->clear();
    _session = session;
    _first = 0;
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
        _append(session->messages[i], i, false, streaming && i + 1 == session->messages.size());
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

void ChatTranscript::_append(const std::shared_ptr<AiChatMessage>& message, int index, bool atStart, bool live) {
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
        _bubbles.prepend(Bubble{message, QString(), false, table, nullptr, nullptr, 0});
        _fill(_bubbles.first(), *message);
    } else {
        _bubbles.append(Bubble{message, QString(), false, table, nullptr, nullptr, 0});
        _fill(_bubbles.last(), *message, live && !message->content.isEmpty());
    }
}

void ChatTranscript::_fill(Bubble& bubble, const AiChatMessage& message, bool keepParsed) {
    const bool user = message.role == QLatin1String("user");
    QTextTableCell cell = bubble.table->cellAt(0, user ? 0 : 1);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    QColor fill = user ? onWhite(kAccent, 0.10) : QColor(0xF3, 0xF4, 0xF6);
    if (message.isError) fill = QColor(0xFE, 0xE2, 0xE2);
    // A cell format set again lays the whole cell out again, even when it is the same.
    if (cf.background().color() != fill || cf.topPadding() != 10) {
        cf.setBackground(fill);
        cf.setPadding(10);
        cell.setFormat(cf);
    }
    const bool markdown = !user && !message.isError;
    if (markdown && keepParsed) {
        const std::shared_ptr<QTextDocument> parsed = chatParseMarkdown(liveWindow(message.content));
        if (bubble.live && bubble.parsed)
            _updateLive(bubble, parsed);
        else
            _goLive(bubble, parsed);
        bubble.parsed = parsed;
    } else {
        QTextCursor c = cell.firstCursorPosition();
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        c.beginEditBlock();
        if (markdown) {
            // Replaces the old content in the same step, so the cell is laid out once.
            const std::shared_ptr<QTextDocument> styled = chatParseMarkdown(message.content);
            chatStyleMarkdown(*styled, _fontSize);
            chatInsertStyled(c, *styled, cell);
        } else {
            c.removeSelectedText();
            QTextCharFormat tf;
            tf.setFontPointSize(_fontSize);
            tf.setForeground(message.isError ? QColor(0xB9, 0x1C, 0x1C) : QColor(0x33, 0x33, 0x33));
            c.setBlockFormat(bodyBlock());
            c.insertText(message.content, tf);
        }
        c.endEditBlock();
        bubble.parsed.reset();
        bubble.live.reset();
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

void ChatTranscript::setTypingBubble(QWidget* bubble) {
    _typingBubble = bubble;
    bubble->setParent(viewport());
    bubble->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatTranscript::_placeTyping);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatTranscript::_placeTyping);
}

void ChatTranscript::setTyping(bool on) {
    _typing = on && _typingBubble;
    if (_typingBubble) _typingBubble->setVisible(_typing);
    _keepTypingRoom();
    _placeTyping();
}

void ChatTranscript::_keepTypingRoom() {
    if (!_typingBubble) return;
    // The room is a line of the given height in the block after the last bubble. That block must
    // hold a character: an empty last block after a table takes no room at all.
    const auto setRoom = [](const QTextBlock& b, double height) {
        const bool has = b.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight;
        if (height > 0 && has && b.blockFormat().lineHeight() == height) return;
        if (height <= 0 && !has && b.length() <= 1) return;
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextBlockFormat f = b.blockFormat();
        if (height > 0) {
            f.setLineHeight(height, QTextBlockFormat::FixedHeight);
            c.insertText(QString(kTypingRoomChar));
        } else {
            f.clearProperty(QTextFormat::LineHeight);
            f.clearProperty(QTextFormat::LineHeightType);
            c.removeSelectedText();
        }
        c.setBlockFormat(f);
    };
    const QTextBlock last = document()->lastBlock();
    // A bubble added since stands between the old room and the end.
    if (_typingRoom.isValid() && _typingRoom != last) setRoom(_typingRoom, 0);
    setRoom(last, _typing ? _typingBubble->sizeHint().height() + 8 : 0);
    _typingRoom = last;
}

void ChatTranscript::_placeTyping() {
    if (!_typingBubble || !_typing || !_typingRoom.isValid()) return;
    _typingBubble->resize(_typingBubble->sizeHint());
    const QRectF room = document()->documentLayout()->blockBoundingRect(_typingRoom);
    _typingBubble->move(int(document()->documentMargin()), int(room.top()) + 4 - verticalScrollBar()->value());
}

void ChatTranscript::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    for (const Bubble& b : std::as_const(_bubbles)) {
        if (!b.live) continue;
        const double width = _cellWidth(b);
        if (width == b.live->textWidth()) continue;
        b.live->setTextWidth(width);
        document()->markContentsDirty(b.table->cellAt(0, 1).firstPosition(), 1);
    }
    _placeTyping();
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
