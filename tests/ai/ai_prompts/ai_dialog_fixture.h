#pragma once

#include "prompts_fixture.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/ai_consent_dialog.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace zelvora::test {

// The AI settings dialog over a host window of its own, with the helpers that drive it.
class AiDialogTest : public PromptsTest {
  public:
    explicit AiDialogTest(QString shotPrefix) : _shotPrefix(std::move(shotPrefix)) {}

  protected:
    void SetUp() override {
        PromptsTest::SetUp();
        Preferences::instance().remove(AiConsent::kPrefKey);
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("aiTestHost"));
        host->setStyleSheet(QStringLiteral("#aiTestHost { background: #E2E8F0; }"));
    }
    void TearDown() override {
        for (auto* o : host->findChildren<ModalOverlay*>()) o->finish();
        drain();
        host.reset();
        drain();
        PromptsTest::TearDown();
    }

    static void drain() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    AiSettingsDialog* open(int width = 1280, int height = 860) {
        host->resize(width, height);
        host->show();
        drain();
        (void)showAiSettingsAdaptive(host.get());
        drain();
        return host->findChild<AiSettingsDialog*>();
    }

    // The shown one: closed questions stay hidden until their deferred delete.
    template <typename T> T* named(const QString& name) const {
        for (T* w : host->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }

    void shot(const QString& name) const {
        drain();
        host->grab().toImage().save(screenshotFolder() + u'/' + _shotPrefix + name + QStringLiteral(".png"));
    }

    // Presses Save and answers the consent question when it comes.
    void save(AiSettingsDialog* d, std::optional<bool> consent) {
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        drain();
        if (consent) (void)QTest::qWaitFor([&] { return named<QPushButton>(QStringLiteral("aiConsentAgree")) != nullptr; }, 15000);
        auto* agree = named<QPushButton>(QStringLiteral("aiConsentAgree"));
        if (!consent) {
            EXPECT_EQ(agree, nullptr) << "no consent question expected";
            return;
        }
        ASSERT_NE(agree, nullptr) << "the consent question";
        QTest::mouseClick(*consent ? agree : named<QPushButton>(QStringLiteral("aiConsentCancel")), Qt::LeftButton);
        drain();
        drain();
    }

    // A closed dialog is deleted on a later turn of the event loop (a drain may already have done
    // it): the test holds it in a QPointer from the start and waits for it to be gone.
    static bool closedSoon(const QPointer<AiSettingsDialog>& d) {
        return QTest::qWaitFor([&d] { return d.isNull(); }, 15000);
    }

    std::unique_ptr<QWidget> host;

  private:
    QString _shotPrefix;
};

} // namespace zelvora::test
