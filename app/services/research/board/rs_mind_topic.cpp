#include "services/research/board/rs_mind_topic.h"

namespace zelvora {

void RsTextNotifier::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    Q_EMIT changed(_text);
}

RsTextNotifier& rsMindTopic() {
    static RsTextNotifier topic;
    return topic;
}

} // namespace zelvora
