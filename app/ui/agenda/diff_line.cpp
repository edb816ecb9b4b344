#include "ui/agenda/diff_line.h"

#include "util/js_text.h"

namespace zelvora {

QString DiffLine::html(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize) {
    QString out;
    out.reserve(tokens.size() * 48 + 256);
    out += QStringLiteral("<div style=\"font-size:%1pt; line-height:140%; white-space:pre-wrap;\">").arg(fontSize);
    out += QStringLiteral("<span style=\"font-weight:bold; color:#444444;\">") + label.toHtmlEscaped() +
           QStringLiteral("&nbsp;&nbsp;</span>");
    const QString changedStyle = beforeSide ? QStringLiteral("color:#C62828; text-decoration:line-through;")
                                            : QStringLiteral("color:#1565C0; font-weight:bold;");
    // A run of unchanged words is one span: the same grey as a span each, but each span is a
    // style to read and a piece of text to shape again at every layout of a long diff.
    for (qsizetype i = 0; i < tokens.size();) {
        const DiffToken& t = tokens[i];
        const bool marked = t.changed && !isJsBlank(t.text);
        out += QStringLiteral("<span style=\"") + (marked ? changedStyle : QStringLiteral("color:#666666;")) +
               QStringLiteral("\">") + t.text.toHtmlEscaped();
        ++i;
        if (!t.changed)
            for (; i < tokens.size() && !tokens[i].changed; ++i) out += tokens[i].text.toHtmlEscaped();
        out += QStringLiteral("</span>");
    }
    out += QStringLiteral("</div>");
    return out;
}

DiffLine::DiffLine(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("diffLine"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setContentsMargins(6, 4, 6, 4);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(html(label, tokens, beforeSide, fontSize));
}

} // namespace zelvora
