#include "ui/mail/mail_list_scroll_bar.h"

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The message list's bar between the cached list's length and the fresh one's, as at every
// refresh: each look is drawn once and shown again from its picture, which is what the style's
// own bar paints; a look it has not had, or one pushed out by newer ones, is drawn anew.
TEST(MailListScrollBar, KeepsTheLooksOfARefreshAndShowsWhatTheStylePaints) {
    QWidget host;
    MailListScrollBar kept(&host);
    QScrollBar plain(Qt::Vertical, &host);
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
        bar->setFixedSize(14, 702);
        bar->setPageStep(702);
    }
    const auto show = [&](int maximum, int value) {
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
            bar->setRange(0, maximum);
            bar->setValue(value);
        }
        const QImage painted = kept.grab().toImage();
        const QImage expected = plain.grab().toImage();
        EXPECT_TRUE(painted == expected) << "range " << maximum << " at " << value;
    };
    const struct {
        const char* name;
        int maximum, value, drawings;
    } steps[] = {
        {"the cached list", 2718, 0, 1},
        {"the fresh list", 4428, 0, 2},
        {"the cached list again", 2718, 0, 2},
        {"the fresh list again", 4428, 0, 2},
        {"scrolled", 4428, 300, 3},
        {"scrolled further", 4428, 600, 4},
        {"the cached list, pushed out by three newer looks", 2718, 0, 5},
        {"the fresh list scrolled, still kept", 4428, 600, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        show(s.maximum, s.value);
        EXPECT_EQ(kept.drawings(), s.drawings);
    }
}

} // namespace
} // namespace zelvora::test
