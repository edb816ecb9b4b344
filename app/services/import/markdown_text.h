#pragma once

#include <QString>

namespace zelvora {

// A Markdown document (CommonMark with GitHub's tables, strike-through and task lists) as the
// text a reader sees: each heading, paragraph, list item, table row and code block one block,
// blocks separated by a blank line, soft line breaks kept as line breaks for the reflow to join.
// Markup, link targets, pictures and raw HTML tags leave nothing; a leading YAML front matter is
// no text of the document. Not normalised.
QString markdownToText(const QString& markdown);

} // namespace zelvora
