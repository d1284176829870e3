#pragma once

#include <QByteArray>

#include <memory>
#include <string_view>

struct cmark_node;

// The one Markdown parser: GitHub-flavoured Markdown (tables, "~~" strike-through, autolinks, task
// items) over cmark-gfm. The tree is only read; raw HTML stays in it as HTML nodes and the
// builders decide what becomes of it.
class MdParser {
public:
    struct NodeDeleter {
        void operator()(cmark_node* node) const;
    };
    using Tree = std::unique_ptr<cmark_node, NodeDeleter>;

    // Parses UTF-8 text. Throws WException when the parser cannot run (out of memory).
    static Tree parse(std::string_view utf8);
    static Tree parse(const QByteArray& utf8) { return parse(std::string_view(utf8.constData(), size_t(utf8.size()))); }

    // cmark-gfm's own HTML of the same input, with the same extensions: the baseline the
    // benchmarks compare against.
    static QByteArray renderRawHtml(std::string_view utf8);

    // Node kinds of the extensions (their numbers are only known once they are registered).
    static int tableType();
    static int tableRowType();
    static int tableCellType();
    static int strikethroughType();
    // True for a list item written as a task ("- [ ]" or "- [x]").
    static bool isTaskItem(cmark_node* item);
    static bool isTaskChecked(cmark_node* item);
    // True for a table row that is the table's head.
    static bool isHeaderRow(cmark_node* row);
    // The alignment of each column: 'l', 'c', 'r' or 0.
    static const unsigned char* tableAlignments(cmark_node* table, int* columns);
};
