#pragma once

// PDFs of known layout drawn with QPdfWriter, and the word boxes `pdftotext -bbox-layout` finds
// in them, for the layout map's tests.

#include "services/pdf/pdf_layout_map_service.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

namespace zelvora::layouttest {

// One run of text: `top` is the top of its line box in points, `size` its font size.
struct FixtureText {
    double x = 0;
    double top = 0;
    double size = 10;
    QString text;
};

struct LayoutPage {
    double w = 595;
    double h = 842;
    QList<FixtureText> texts;
    bool picture = false; // a grey picture over the page and no text layer
};

inline QFont fixtureFont(double size) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(size);
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setKerning(false);
    return f;
}

inline bool writeFixturePdf(const QString& path, const QList<LayoutPage>& pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter;
    for (int i = 0; i < int(pages.size()); ++i) {
        const LayoutPage& p = pages[i];
        const bool landscape = p.w > p.h;
        const QPageSize size(landscape ? QSizeF(p.h, p.w) : QSizeF(p.w, p.h), QPageSize::Point, QString(),
                             QPageSize::ExactMatch);
        writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
        if (i == 0) {
            if (!painter.begin(&writer)) return false;
        } else {
            writer.newPage();
        }
        if (p.picture) {
            QImage img(200, 200, QImage::Format_RGB32);
            img.fill(QColor(120, 120, 120));
            painter.drawImage(QRectF(40, 40, p.w - 80, p.h - 80), img);
        }
        for (const FixtureText& t : p.texts) {
            painter.setFont(fixtureFont(t.size));
            const QFontMetricsF fm(painter.font(), &writer);
            painter.drawText(QPointF(t.x, t.top + fm.ascent()), t.text);
        }
    }
    return painter.end();
}

// Lines of a paragraph: `lines` texts from (x, top), each `lead` below the one before; the first
// line starts `indent` to the right.
inline QList<FixtureText> fixtureParagraph(double x, double top, double size, double lead, const QStringList& lines,
                                           double indent = 0) {
    QList<FixtureText> out;
    for (int i = 0; i < int(lines.size()); ++i)
        out.append(FixtureText{x + (i == 0 ? indent : 0), top + i * lead, size, lines[i]});
    return out;
}

struct OracleWord {
    int page = 0;
    QRectF box;
    QString text;
};

inline bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The words `pdftotext -bbox-layout` reads, page by page (0-based), boxes from the top-left.
inline QList<OracleWord> oracleWords(const QString& pdfPath) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdfPath, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                                                          "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QList<OracleWord> out;
    int page = -1;
    for (auto it = pageRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        out.append(OracleWord{page, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                              text});
    }
    return out;
}

inline QRectF blockRect(const PdfLayoutJson& b) {
    return QRectF(b["x"].get<double>(), b["y"].get<double>(), b["w"].get<double>(), b["h"].get<double>());
}

inline QStringList blockTexts(const PdfLayoutJson& page) {
    QStringList out;
    for (const auto& b : page["blocks"]) out << QString::fromStdString(b["t"].get<std::string>());
    return out;
}

} // namespace zelvora::layouttest
