/*
 * A single shared text, built on the first call, signals its listeners on real changes.
 */
#include "services/research/board/rs_mind_topic.h"

namespace zelvora {

void RsTextCtl::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    Q_EMIT textChanged(_text);
}

RsTextCtl& rsMindTopic() {
    static RsTextCtl topic;
    return topic;
}

} // namespace zelvora
