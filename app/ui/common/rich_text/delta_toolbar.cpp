#include "ui/common/rich_text/delta_toolbar.h"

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

QFrame* DeltaToolbar::divider(QWidget* parent, bool vertical) {
    auto* f = new QFrame(parent);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
    return f;
}

void DeltaToolbar::build(QWidget* owner, QLayout* row, const DeltaToolbarSpec& spec) {
    const auto editorOf = spec.editor;
    const auto formatted = [spec] {
        if (spec.onFormatted) spec.onFormatted();
    };
    auto withEditor = [editorOf](auto&& f) {
        if (QTextEdit* e = editorOf()) f(e);
    };
    auto add = [&](const QString& text, const QString& tip, std::function<void()> action) {
        auto* b = button(text, tip, owner);
        QObject::connect(b, &QToolButton::clicked, owner, [action] { action(); });
        row->addWidget(b);
        return b;
    };
    auto section = [&] { row->addWidget(divider(owner, true)); };
    auto setInlineValue = [withEditor, formatted](const char* key, Json value) {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::setInline(c, key, value);
            e->setTextCursor(c);
            formatted();
        });
    };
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
    auto setLine = [withEditor, formatted](const char* key, auto valueOf) {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::setLine(c, key, valueOf(c));
            formatted();
        });
    };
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
                const int next = std::clamp(now + step, 0, 8);
                return next == 0 ? Json() : Json(next);
            });
        };
    };

    if (spec.undoRedo) {
        add(QStringLiteral("\u21B6"), QStringLiteral("Undo"), [withEditor] { withEditor([](QTextEdit* e) { e->undo(); }); });
        add(QStringLiteral("\u21B7"), QStringLiteral("Redo"), [withEditor] { withEditor([](QTextEdit* e) { e->redo(); }); });
    }
    auto* family = new QComboBox(owner);
    family->setObjectName(QStringLiteral("fontFamily"));
    const QList<QPair<QString, QString>> families{
        {QStringLiteral("명조 Serif KR"), QStringLiteral("NotoSerifKR")}, {QStringLiteral("고딕 Sans KR"), QStringLiteral("NotoSansKR")},
        {QStringLiteral("Noto Sans"), QStringLiteral("NotoSans")},         {QStringLiteral("EB Garamond"), QStringLiteral("EBGaramond")},
        {QStringLiteral("Carlito"), QStringLiteral("Carlito")},            {QStringLiteral("Serif"), QStringLiteral("serif")},
        {QStringLiteral("Sans Serif"), QStringLiteral("sans-serif")},      {QStringLiteral("Monospace"), QStringLiteral("monospace")},
        {QStringLiteral("Clear"), QString()}};
    family->addItem(QStringLiteral("Font"), QVariant());
    for (const auto& [label, font] : families) family->addItem(label, font);
    QObject::connect(family, &QComboBox::activated, owner, [=](int i) {
        if (i <= 0) return;
        const QString font = family->itemData(i).toString();
        setInlineValue("font", font.isEmpty() ? Json() : JsonText::str(font));
        family->setCurrentIndex(0);
    });
    row->addWidget(family);
    auto* size = new QComboBox(owner);
    size->setObjectName(QStringLiteral("fontSize"));
    size->addItem(QStringLiteral("Size"), QVariant());
    for (int s : {10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32, 36, 48}) size->addItem(QString::number(s), s);
    size->addItem(QStringLiteral("\u21BA"), 0);
    QObject::connect(size, &QComboBox::activated, owner, [=](int i) {
        if (i <= 0) return;
        const int s = size->itemData(i).toInt();
        setInlineValue("size", s == 0 ? Json() : Json(QString::number(s).toStdString()));
        size->setCurrentIndex(0);
    });
    row->addWidget(size);
    add(QStringLiteral("B"), QStringLiteral("Bold"), toggleInline("bold"));
    add(QStringLiteral("I"), QStringLiteral("Italic"), toggleInline("italic"));
    add(QStringLiteral("U"), QStringLiteral("Underline"), toggleInline("underline"));
    add(QStringLiteral("S"), QStringLiteral("Strikethrough"), toggleInline("strike"));
    add(QStringLiteral("</>"), QStringLiteral("Inline code"), toggleInline("code"));
    auto toggleScript = [withEditor, setInlineValue](const char* value) {
        return [withEditor, setInlineValue, value] {
            withEditor([&](QTextEdit* e) {
                const bool on = JsonText::field(RichTextDelta::inlineAt(e->textCursor()), "script") == QLatin1String(value);
                setInlineValue("script", on ? Json() : Json(value));
            });
        };
    };
    add(QStringLiteral("x\u2082"), QStringLiteral("Subscript"), toggleScript("sub"));
    add(QStringLiteral("x\u00B2"), QStringLiteral("Superscript"), toggleScript("super"));
    if (spec.smallText) add(QStringLiteral("\u1D00"), QStringLiteral("Small text"), toggleInline("small"));
    add(QStringLiteral("A"), QStringLiteral("Text colour"), [=] {
        const QColor c = QColorDialog::getColor(Qt::black, owner);
        if (c.isValid()) setInlineValue("color", JsonText::str(c.name()));
    });
    add(QStringLiteral("\u2592"), QStringLiteral("Background colour"), [=] {
        const QColor c = QColorDialog::getColor(Qt::yellow, owner);
        if (c.isValid()) setInlineValue("background", JsonText::str(c.name()));
    });
    add(QStringLiteral("T\u0338"), QStringLiteral("Clear formatting"), [withEditor, formatted] {
        withEditor([&](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            RichTextDelta::clearInline(c);
            e->setTextCursor(c);
            formatted();
        });
    });
    section();
    add(QStringLiteral("\u2190"), QStringLiteral("Align left"), [setLine] { setLine("align", [](QTextCursor&) { return Json(); }); });
    add(QStringLiteral("\u2194"), QStringLiteral("Align centre"), toggleLine("align", "center"));
    add(QStringLiteral("\u2192"), QStringLiteral("Align right"), toggleLine("align", "right"));
    add(QStringLiteral("\u2261"), QStringLiteral("Justify"), toggleLine("align", "justify"));
    section();
    auto* lineHeight = new QComboBox(owner);
    lineHeight->setObjectName(QStringLiteral("lineHeight"));
    lineHeight->addItem(QStringLiteral("\u2195"), QVariant());
    for (double v : {1.0, 1.15, 1.5, 2.0}) lineHeight->addItem(QString::number(v), v);
    QObject::connect(lineHeight, &QComboBox::activated, owner, [=](int i) {
        if (i <= 0) return;
        const double v = lineHeight->itemData(i).toDouble();
        setLine("line-height", [v](QTextCursor&) { return v == 1.0 ? Json() : Json(v); });
        lineHeight->setCurrentIndex(0);
    });
    row->addWidget(lineHeight);
    auto* heading = new QComboBox(owner);
    heading->setObjectName(QStringLiteral("heading"));
    heading->addItem(QStringLiteral("Normal"), 0);
    for (int h = 1; h <= 3; ++h) heading->addItem(QStringLiteral("H%1").arg(h), h);
    QObject::connect(heading, &QComboBox::activated, owner, [=](int i) {
        const int h = heading->itemData(i).toInt();
        setLine("header", [h](QTextCursor&) { return h == 0 ? Json() : Json(h); });
    });
    row->addWidget(heading);
    section();
    add(QStringLiteral("1."), QStringLiteral("Numbered list"), toggleLine("list", "ordered"));
    add(QStringLiteral("\u2022"), QStringLiteral("Bulleted list"), toggleLine("list", "bullet"));
    add(QStringLiteral("\u2611"), QStringLiteral("Check list"), toggleLine("list", "unchecked"));
    add(QStringLiteral("{ }"), QStringLiteral("Code block"), toggleLine("code-block", true));
    section();
    if (spec.blockQuote) add(QStringLiteral("\u275D"), QStringLiteral("Quote"), toggleLine("blockquote", true));
    add(QStringLiteral("\u21E5"), QStringLiteral("Indent more"), indentBy(1));
    add(QStringLiteral("\u21E4"), QStringLiteral("Indent less"), indentBy(-1));
    section();
    add(QStringLiteral("\U0001F517"), QStringLiteral("Link"), [=] {
        QTextEdit* e = editorOf();
        if (!e) return;
        bool ok = false;
        const QString link = QInputDialog::getText(owner, QStringLiteral("Link"), QStringLiteral("URL"), QLineEdit::Normal,
                                                   JsonText::field(RichTextDelta::inlineAt(e->textCursor()), "link"), &ok);
        if (ok) setInlineValue("link", link.trimmed().isEmpty() ? Json() : JsonText::str(link.trimmed()));
    });
    if (spec.onFind) add(QStringLiteral("\U0001F50D"), QStringLiteral("Find"), spec.onFind)->setObjectName(QStringLiteral("deltaFind"));
    if (spec.clipboard) {
        add(QStringLiteral("\u2702"), QStringLiteral("Cut"), [withEditor] { withEditor([](QTextEdit* e) { e->cut(); }); });
        add(QStringLiteral("\u29C9"), QStringLiteral("Copy"), [withEditor] { withEditor([](QTextEdit* e) { e->copy(); }); });
        add(QStringLiteral("\U0001F4CB"), QStringLiteral("Paste"), [withEditor] { withEditor([](QTextEdit* e) { e->paste(); }); });
    }
    if (spec.onQuote) {
        section();
        add(QStringLiteral("\u201C\u201D"), spec.quoteTip, spec.onQuote)->setObjectName(QStringLiteral("deltaQuote"));
    }
}

} // namespace zelvora
