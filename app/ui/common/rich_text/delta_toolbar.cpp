/*
 * Fills a layout with rich-text formatting controls and connects each of them to whichever editor
 * the caller's spec returns at the moment of use. Controls turn a click into one attribute change
 * through RichTextDelta: inline attributes go through setInline and paragraph attributes through
 * setLine, with a null Json meaning that the attribute is removed. After such a change the
 * optional onFormatted callback runs. Undo, redo and the clipboard buttons act on the editor
 * directly and do not run that callback.
 */
#include "ui/common/rich_text/delta_toolbar.h"

#include "services/library/bilingual_text.h"
#include "ui/common/rich_text/rich_text_delta.h"
#include "util/json_text.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

namespace zelvora {

using Json = RichTextDelta::Json;

QToolButton* DeltaToolbar::button(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setText(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A vertical divider separates groups in a horizontal row; the horizontal form uses the same frame
// and colour. The parent owns the result.
QFrame* DeltaToolbar::divider(QWidget* parent, bool vertical) {
    auto* f = new QFrame(parent);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
    return f;
}

// The handlers outlive this call, while spec is only a reference, so everything they need from it
// is copied into them. Widgets join the row in the order of the statements below, so moving a
// statement moves its control. The owner is both the parent of the controls and the context of
// their connections, which end when it is destroyed.
void DeltaToolbar::build(QWidget* owner, QLayout* row, const DeltaToolbarSpec& spec) {
    const auto editorOf = spec.editor;
    const auto formatted = [spec] {
        if (spec.onFormatted) spec.onFormatted();
    };
    // Asks for the editor on every use instead of keeping a pointer, so the target may change
    // between clicks. When there is none, the action does nothing.
    auto withEditor = [editorOf](auto&& f) {
        if (QTextEdit* e = editorOf()) f(e);
    };
    // Captures by reference, as section does, so both may be called only while build runs and must
    // not be stored in a handler. The button is returned so that a caller can give it an object
    // name.
    auto add = [&](const QString& text, const QString& tip, std::function<void()> action) {
        auto* b = button(text, tip, owner);
        QObject::connect(b, &QToolButton::clicked, owner, [action] { action(); });
        row->addWidget(b);
        return b;
    };
    auto section = [&] { row->addWidget(divider(owner, true)); };
    // The key is kept as a bare pointer, so pass string literals. textCursor() returns a copy, and
    // setTextCursor hands it back so that a format set without a selection also applies to the
    // text typed next.
    auto setInlineValue = [withEditor, formatted](const char* key, Json value) {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::setInline(c, key, value);
            e->setTextCursor(c);
            formatted();
        });
    };
    // Presence of the key counts as on, whatever its value. The state is read at click time: with
    // bold present the click passes null, otherwise true.
    auto toggleInline = [withEditor, formatted](const char* key) {
        return [withEditor, formatted, key] {
            withEditor([&](QTextEdit* e) {
                QTextCursor c = e->textCursor();
                const bool on = JsonText::member(RichTextDelta::inlineAt(c), key) != nullptr;
                RichTextDelta::setInline(c, key, on ? Json() : Json(true));
                e->setTextCursor(c);
                formatted();
            });
        };
    };
    // valueOf runs once, before the change, and its single result is what setLine receives, even
    // when the selection covers several lines.
    auto setLine = [withEditor, formatted](const char* key, auto valueOf) {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::setLine(c, key, valueOf(c));
            formatted();
        });
    };
    // Compares the value, not just the presence of the key, so alternatives replace each other. On
    // a centred line, "right" switches to right, while "center" passes null and removes the
    // alignment.
    auto toggleLine = [setLine](const char* key, Json value) {
        return [setLine, key, value] {
            setLine(key, [&](QTextCursor& c) {
                const Json line = RichTextDelta::lineAt(c.block());
                const Json* now = JsonText::member(line, key);
                return now && *now == value ? Json() : value;
            });
        };
    };
    auto indentBy = [setLine](int step) {
        return [setLine, step] {
            setLine("indent", [&](QTextCursor& c) {
                const int now =
                    int(JsonText::saturatedInt(RichTextDelta::lineAt(c.block()).value("indent", Json(0))).value_or(0));
                // Levels stay within 0 to 8, and level 0 is stored as no attribute. From 8, one
                // step more gives 9, clamped to 8; from 1, one step less gives 0, which removes
                // the key.
                const int next = std::clamp(now + step, 0, 8);
                return next == 0 ? Json() : Json(next);
            });
        };
    };

    if (spec.undoRedo) {
        add(QStringLiteral("\u21B6"), koOrE("실행 취소", "Undo"), [withEditor] { withEditor([](QTextEdit* e) { e->undo(); }); });
        add(QStringLiteral("\u21B7"), koOrE("다시 실행", "Redo"), [withEditor] { withEditor([](QTextEdit* e) { e->redo(); }); });
    }
    auto* family = new QComboBox(owner);
    family->setObjectName(QStringLiteral("fontFamily"));
    const QList<QPair<QString, QString>> families{
        {QStringLiteral("명조 Serif KR"), QStringLiteral("NotoSerifKR")}, {QStringLiteral("고딕 Sans KR"), QStringLiteral("NotoSansKR")},
        {QStringLiteral("Noto Sans"), QStringLiteral("NotoSans")},         {QStringLiteral("EB Garamond"), QStringLiteral("EBGaramond")},
        {QStringLiteral("Carlito"), QStringLiteral("Carlito")},            {QStringLiteral("Serif"), QStringLiteral("serif")},
        {QStringLiteral("Sans Serif"), QStringLiteral("sans-serif")},      {QStringLiteral("Monospace"), QStringLiteral("monospace")},
        {koOrE("지우기", "Clear"), QString()}};
    family->addItem(koOrE("글꼴", "Font"), QVariant());
    for (const auto& [label, font] : families) family->addItem(label, font);
    QObject::connect(family, &QComboBox::activated, owner, [=](int i) {
        // Entry 0 is only the caption. Going back to it after a pick lets the box act as a menu,
        // and since activated fires for user choices only, the reset does not call this handler
        // again.
        if (i <= 0) return;
        const QString font = family->itemData(i).toString();
        setInlineValue("font", font.isEmpty() ? Json() : JsonText::str(font));
        family->setCurrentIndex(0);
    });
    row->addWidget(family);
    auto* size = new QComboBox(owner);
    size->setObjectName(QStringLiteral("fontSize"));
    size->addItem(koOrE("크기", "Size"), QVariant());
    for (int s : {10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32, 36, 48}) size->addItem(QString::number(s), s);
    size->addItem(QStringLiteral("\u21BA"), 0);
    QObject::connect(size, &QComboBox::activated, owner, [=](int i) {
        if (i <= 0) return;
        const int s = size->itemData(i).toInt();
        // Sizes are held as ints in the box but written as strings, so 16 becomes "16". The last
        // entry carries 0, which removes the size.
        setInlineValue("size", s == 0 ? Json() : Json(QString::number(s).toStdString()));
        size->setCurrentIndex(0);
    });
    row->addWidget(size);
    add(QStringLiteral("B"), koOrE("굵게", "Bold"), toggleInline("bold"));
    add(QStringLiteral("I"), koOrE("기울임", "Italic"), toggleInline("italic"));
    add(QStringLiteral("U"), koOrE("밑줄", "Underline"), toggleInline("underline"));
    add(QStringLiteral("S"), koOrE("취소선", "Strikethrough"), toggleInline("strike"));
    add(QStringLiteral("</>"), koOrE("인라인 코드", "Inline code"), toggleInline("code"));
    // Both scripts share one key, so choosing subscript on superscript text replaces it, and
    // choosing the active one removes it. setInlineValue already runs the formatted callback.
    auto toggleScript = [withEditor, setInlineValue](const char* value) {
        return [withEditor, setInlineValue, value] {
            withEditor([&](QTextEdit* e) {
                const bool on = JsonText::field(RichTextDelta::inlineAt(e->textCursor()), "script") == QLatin1String(value);
                setInlineValue("script", on ? Json() : Json(value));
            });
        };
    };
    add(QStringLiteral("x\u2082"), koOrE("아래 첨자", "Subscript"), toggleScript("sub"));
    add(QStringLiteral("x\u00B2"), koOrE("위 첨자", "Superscript"), toggleScript("super"));
    if (spec.smallText) add(QStringLiteral("\u1D00"), koOrE("작은 글씨", "Small text"), toggleInline("small"));
    add(QStringLiteral("A"), koOrE("글자 색", "Text colour"), [=] {
        const QColor c = QColorDialog::getColor(Qt::black, owner);
        // A cancelled dialog returns an invalid colour, which leaves the text as it was. name()
        // gives the #rrggbb form, so pure red is written as "#ff0000".
        if (c.isValid()) setInlineValue("color", JsonText::str(c.name()));
    });
    add(QStringLiteral("\u2592"), koOrE("배경 색", "Background colour"), [=] {
        const QColor c = QColorDialog::getColor(Qt::yellow, owner);
        if (c.isValid()) setInlineValue("background", JsonText::str(c.name()));
    });
    add(QStringLiteral("T\u0338"), koOrE("서식 지우기", "Clear formatting"), [withEditor, formatted] {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::clearInline(c);
            e->setTextCursor(c);
            formatted();
        });
    });
    section();
    // Left is the absence of an alignment, so this button removes the key and does not toggle.
    add(QStringLiteral("\u2190"), koOrE("왼쪽 정렬", "Align left"), [setLine] { setLine("align", [](QTextCursor&) { return Json(); }); });
    add(QStringLiteral("\u2194"), koOrE("가운데 정렬", "Align centre"), toggleLine("align", "center"));
    add(QStringLiteral("\u2192"), koOrE("오른쪽 정렬", "Align right"), toggleLine("align", "right"));
    add(QStringLiteral("\u2261"), koOrE("양쪽 정렬", "Justify"), toggleLine("align", "justify"));
    section();
    auto* lineHeight = new QComboBox(owner);
    lineHeight->setObjectName(QStringLiteral("lineHeight"));
    lineHeight->addItem(QStringLiteral("\u2195"), QVariant());
    for (double v : {1.0, 1.15, 1.5, 2.0}) lineHeight->addItem(QString::number(v), v);
    QObject::connect(lineHeight, &QComboBox::activated, owner, [=](int i) {
        if (i <= 0) return;
        const double v = lineHeight->itemData(i).toDouble();
        // Single spacing is stored as no attribute. The exact comparison works because 1.0 comes
        // back from the item data unchanged.
        setLine("line-height", [v](QTextCursor&) { return v == 1.0 ? Json() : Json(v); });
        lineHeight->setCurrentIndex(0);
    });
    row->addWidget(lineHeight);
    auto* heading = new QComboBox(owner);
    heading->setObjectName(QStringLiteral("heading"));
    heading->addItem(koOrE("본문", "Normal"), 0);
    for (int h = 1; h <= 3; ++h) heading->addItem(QStringLiteral("H%1").arg(h), h);
    QObject::connect(heading, &QComboBox::activated, owner, [=](int i) {
        // Unlike the other boxes, entry 0 is a real choice here: it removes the header. So there
        // is no early return, and the box keeps showing the last pick.
        const int h = heading->itemData(i).toInt();
        setLine("header", [h](QTextCursor&) { return h == 0 ? Json() : Json(h); });
    });
    row->addWidget(heading);
    section();
    add(QStringLiteral("1."), koOrE("번호 목록", "Numbered list"), toggleLine("list", "ordered"));
    add(QStringLiteral("\u2022"), koOrE("글머리 목록", "Bulleted list"), toggleLine("list", "bullet"));
    add(QStringLiteral("\u2611"), koOrE("체크 목록", "Check list"), toggleLine("list", "unchecked"));
    add(QStringLiteral("{ }"), koOrE("코드 블록", "Code block"), toggleLine("code-block", true));
    section();
    if (spec.blockQuote) add(QStringLiteral("\u275D"), koOrE("인용", "Quote"), toggleLine("blockquote", true));
    add(QStringLiteral("\u21E5"), koOrE("들여쓰기", "Indent more"), indentBy(1));
    add(QStringLiteral("\u21E4"), koOrE("내어쓰기", "Indent less"), indentBy(-1));
    section();
    add(QStringLiteral("\U0001F517"), koOrE("링크", "Link"), [=] {
        QTextEdit* e = editorOf();
        if (!e) return;
        bool ok = false;
        const QString link = QInputDialog::getText(owner, koOrE("링크", "Link"), QStringLiteral("URL"), QLineEdit::Normal,
                                                   JsonText::field(RichTextDelta::inlineAt(e->textCursor()), "link"), &ok);
        // Cancel keeps the existing link, whereas confirming a blank field removes it. The editor
        // is looked up again here, after the dialog has closed, so the earlier pointer is used
        // only to prefill the field.
        if (ok) setInlineValue("link", link.trimmed().isEmpty() ? Json() : JsonText::str(link.trimmed()));
    });
    if (spec.onFind) add(QStringLiteral("\U0001F50D"), koOrE("찾기", "Find"), spec.onFind)->setObjectName(QStringLiteral("deltaFind"));
    if (spec.clipboard) {
        add(QStringLiteral("\u2702"), koOrE("잘라내기", "Cut"), [withEditor] { withEditor([](QTextEdit* e) { e->cut(); }); });
        add(QStringLiteral("\u29C9"), koOrE("복사", "Copy"), [withEditor] { withEditor([](QTextEdit* e) { e->copy(); }); });
        add(QStringLiteral("\U0001F4CB"), koOrE("붙여넣기", "Paste"), [withEditor] { withEditor([](QTextEdit* e) { e->paste(); }); });
    }
    if (spec.onQuote) {
        section();
        add(QStringLiteral("\u201C\u201D"), spec.quoteTip, spec.onQuote)->setObjectName(QStringLiteral("deltaQuote"));
    }
}

} // namespace zelvora
