/*
 * Parses Markdown into a cmark-gfm tree and answers questions about the nodes the extensions add.
 * Parsing and raw HTML rendering get their parser from one helper, which registers the extensions
 * on first use, then feed the whole text, finish and free the parser. The tree goes to the caller
 * in an owning pointer; the node queries only read it.
 */
#include "export/markdown/md_parser.h"

#include "kit/kit_message_keys.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <cstring>

// The extension library exports these node kinds without declaring them in a header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace {

constexpr int kMdParserOptions = CMARK_OPT_DEFAULT | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
// Single "~" pairs stay text: they are common as ranges ("1~2").
constexpr const char* kMdParserExtensions[] = { "table", "strikethrough", "autolink", "tasklist" };

// The step goes into the third argument alone, so "parse" gives "Markdown parse failed" beside the
// general translated message.
WException mdParserFailure(const QString& step)
{
    return WException(QStringLiteral("error"), wTr(Msg::commonSomethingWentWrong),
        QStringLiteral("Markdown ") + step + QStringLiteral(" failed"));
}

cmark_parser* mdParserCreate()
{
    // A function-local static runs its initializer once, even when threads race, so registration
    // precedes the first extension lookup.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    cmark_parser* parser = cmark_parser_new(kMdParserOptions);
    if (!parser)
        throw mdParserFailure(QStringLiteral("parser"));
    for (const char* name : kMdParserExtensions) {
        // A name the library does not find is skipped, and parsing goes on without that extension.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    return parser;
}

} // namespace

void MdParser::NodeDeleter::operator()(cmark_node* node) const
{
    if (node)
        cmark_node_free(node);
}

MdParser::Tree MdParser::parse(std::string_view utf8)
{
    cmark_parser* parser = mdParserCreate();
    cmark_parser_feed(parser, utf8.data(), utf8.size());
    cmark_node* document = cmark_parser_finish(parser);
    // The finished tree does not depend on the parser, so the parser can go before the null check
    // and is freed on both paths.
    cmark_parser_free(parser);
    if (!document)
        throw mdParserFailure(QStringLiteral("parse"));
    return Tree(document);
}

QByteArray MdParser::renderRawHtml(std::string_view utf8)
{
    cmark_parser* parser = mdParserCreate();
    cmark_parser_feed(parser, utf8.data(), utf8.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html = document ? cmark_render_html(document, kMdParserOptions, cmark_parser_get_syntax_extensions(parser))
                          : nullptr;
    // A failed parse or rendering gives an empty array here, whereas parse() throws.
    QByteArray result(html ? html : "");
    std::free(html);
    if (document)
        cmark_node_free(document);
    // Freed last, because the extension list passed to the renderer belongs to the parser.
    cmark_parser_free(parser);
    return result;
}

int MdParser::tableType()
{
    // Registration assigns this number at run time, so read it after a parse and compare with
    // "if"; it cannot be a case label.
    return CMARK_NODE_TABLE;
}
int MdParser::tableRowType()
{
    return CMARK_NODE_TABLE_ROW;
}
int MdParser::tableCellType()
{
    return CMARK_NODE_TABLE_CELL;
}
int MdParser::strikethroughType()
{
    return CMARK_NODE_STRIKETHROUGH;
}

bool MdParser::isTaskItem(cmark_node* item)
{
    // A task item keeps the ordinary list item kind; only the type string, supplied by the
    // extension, tells them apart.
    const char* type = cmark_node_get_type_string(item);
    return type && std::strcmp(type, "tasklist") == 0;
}

bool MdParser::isTaskChecked(cmark_node* item)
{
    return cmark_gfm_extensions_get_tasklist_item_checked(item);
}

bool MdParser::isHeaderRow(cmark_node* row)
{
    return cmark_gfm_extensions_get_table_row_is_header(row) != 0;
}

const unsigned char* MdParser::tableAlignments(cmark_node* table, int* columns)
{
    *columns = cmark_gfm_extensions_get_table_columns(table);
    // The array belongs to the table node: do not free it, or use it after the tree is gone.
    return cmark_gfm_extensions_get_table_alignments(table);
}
