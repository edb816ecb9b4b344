#include "ui/shell/first_content_probe.h"

#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace zelvora {

namespace {

bool g_reported = false;

QByteArray firstContentLine(qint64 msSinceEpoch) {
    return QByteArrayLiteral("first content ") + QByteArray::number(msSinceEpoch) + '\n';
}

class FirstContentFilter : public QObject {
  public:
    FirstContentFilter(QWidget* content, std::function<bool()> ready)
        : QObject(content), _ready(std::move(ready)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || g_reported) return false;
        if (_ready && !_ready()) return false;
        g_reported = true;
        const QByteArray line = firstContentLine(QDateTime::currentMSecsSinceEpoch());
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        watched->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    std::function<bool()> _ready;
};

} // namespace

void reportFirstContent(QWidget* content, std::function<bool()> ready) {
    static const bool wanted = qEnvironmentVariableIsSet("ZELVORA_FIRST_CONTENT");
    if (!wanted || g_reported || !content) return;
    content->installEventFilter(new FirstContentFilter(content, std::move(ready)));
}

} // namespace zelvora
