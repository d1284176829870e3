#pragma once

#include "export/html/html_node.h"

#include <string>

// Writes the light rules into the elements' own style attributes, from the body down: each
// element gets the declarations of every (rule, selector) pair it matches, in rule order, after
// its own style. Selectors the engine cannot read are skipped. The compiled rules are made once
// per process; matching is one pass over the tree, and elements alike in all that the selectors
// read (themselves, their ancestors, their earlier siblings) share one result.
class MdInlineStyler {
public:
    static const MdInlineStyler& instance();

    void apply(HtmlDocument& document) const;

    // How many selectors compiled and how many were skipped.
    int compiledCount() const;
    int skippedCount() const { return m_skipped; }

    struct Impl;

private:
    MdInlineStyler();
    Impl* m_impl;
    int m_skipped = 0;
};

// `old` followed by `declarations`, with ";" between them unless `old` is empty or ends with one.
std::string mdJoinStyle(const std::string& old, const std::string& declarations);
