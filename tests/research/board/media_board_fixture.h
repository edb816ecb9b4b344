#pragma once

#include "page_shell_fixture.h"

#include "services/research/board/card_pictures.h"
#include "ui/research/board/views/rs_photo_board.h"

#include <QImage>
#include <QPainter>

namespace zelvora::test {

// A research page whose boards hand the event editor's openings to `opened` instead of opening it.
class MediaBoardFixture : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        _rsForgetResolved();
        rsBoardEditOpener() = [this](TavirResearchPageState*, std::shared_ptr<ResearchEvent> e) { opened << e->id; };
    }
    void TearDown() override {
        rsBoardEditOpener() = nullptr;
        _rsForgetResolved();
        PageShellFixture::TearDown();
    }
    // A picture file in the documents folder: a sky of `color` over green ground.
    QString picture(const QString& name, QColor color, QSize size = QSize(800, 600)) const {
        QImage img(size, QImage::Format_RGB32);
        img.fill(color);
        QPainter p(&img);
        p.fillRect(0, size.height() / 2, size.width(), size.height() / 2, QColor(0x55, 0x8B, 0x2F));
        p.end();
        const QString path = docs + u'/' + name;
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Shows view `view` of a freshly opened page.
    void showView(int view) {
        openPage();
        window->findChild<TavirResearchPage*>()->state()->rebuild([view] { rsPage().view = view; });
        pageShellDrain();
    }
    QString textOf(const QString& name) const {
        auto* l = visibleIn<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }

    QStringList opened;
};

} // namespace zelvora::test
