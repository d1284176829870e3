#pragma once

#include "export/html/html_node.h"

#include <string>

// HTML5 serialisation of a node's children (a document: its html element). Text and attribute
// values are escaped; the text of a style element is ours and written as it stands.
void htmlSerializeChildren(const HtmlNode* node, std::string& out);
// The node itself and its content.
void htmlSerializeNode(const HtmlNode* node, std::string& out);
