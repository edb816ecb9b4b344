#pragma once

#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/import/text_import_service.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

namespace zelvora::test {

// One line of text drawn on a page: left edge and top edge in points from the page's top-left.
struct DrawnLine {
    double x = 0;
    double top = 0;
    QString text;
    double size = 10;
    QString family = QStringLiteral("Noto Sans");
};
using DrawnPage = QList<DrawnLine>;

// Draws the pages on A4 (595 x 842 points) with no margins, one point per painter unit.
inline void drawPdf(const QString& path, const QList<DrawnPage>& pages) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0) writer.newPage();
        for (const DrawnLine& line : pages.at(p)) {
            QFont font(line.family);
            font.setPixelSize(qRound(line.size));
            painter.setFont(font);
            const QFontMetricsF metrics(font, &writer);
            painter.drawText(QPointF(line.x, line.top + metrics.ascent()), line.text);
        }
    }
    painter.end();
}

// An open workspace of its own for each test, English UI.
class PdfFixture : public PackageFixture {
  protected:
    void SetUp() override {
        PackageFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString pdf(const QString& name, const QList<DrawnPage>& pages) const {
        const QString path = file(name);
        drawPdf(path, pages);
        return path;
    }
};

} // namespace zelvora::test
