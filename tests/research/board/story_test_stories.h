#pragma once

#include "services/research/board/research_store.h"

#include <memory>

namespace zelvora::test {

// A story appended to the store's list, as a load would leave it.
inline std::shared_ptr<ResearchStory> storyInStore(const QString& id, const QString& title, const QString& year = {},
                                                   const QString& body = {}) {
    auto s = std::make_shared<ResearchStory>(id);
    s->title = title;
    s->year = year;
    s->body = body;
    researchStore().stories->append(s);
    return s;
}

} // namespace zelvora::test
