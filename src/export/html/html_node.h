#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The elements the Markdown converter makes (and the document's own).
enum class HtmlTag : std::uint8_t {
    text, // a text node
    document,
    html,
    head,
    body,
    meta,
    style,
    div,
    p,
    h1,
    h2,
    h3,
    h4,
    h5,
    h6,
    blockquote,
    ul,
    ol,
    li,
    pre,
    code,
    hr,
    table,
    thead,
    tbody,
    tr,
    th,
    td,
    em,
    strong,
    del,
    u,
    sub,
    sup,
    kbd,
    a,
    img,
    br,
    input,
    count,
};

std::string_view htmlTagName(HtmlTag tag);
// Elements without content or end tag.
bool htmlTagIsVoid(HtmlTag tag);

// A value is the attribute's own text or, for texts many elements carry (the inline styles), a
// text the document keeps once.
struct HtmlAttribute {
    std::string name;
    std::string own;
    const std::string* shared = nullptr;

    const std::string& value() const { return shared ? *shared : own; }
};

class HtmlDocument;

// One node of an HTML document tree: an element or a text. Nodes belong to their document.
class HtmlNode {
public:
    HtmlNode() = default;
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;
    ~HtmlNode();

    bool isText() const { return m_tag == HtmlTag::text; }
    bool isElement() const { return m_tag != HtmlTag::text && m_tag != HtmlTag::document; }
    HtmlTag tag() const { return m_tag; }
    std::string_view tagName() const { return htmlTagName(m_tag); }

    // A text node's text (UTF-8).
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    void appendToText(std::string_view text) { m_text.append(text); }

    HtmlNode* parent() const { return m_parent; }
    HtmlNode* firstChild() const { return m_firstChild; }
    HtmlNode* lastChild() const { return m_lastChild; }
    HtmlNode* nextSibling() const { return m_next; }
    HtmlNode* previousSibling() const { return m_previous; }
    // Element siblings only, as selectors count them.
    HtmlNode* nextElementSibling() const;
    HtmlNode* previousElementSibling() const;
    HtmlNode* firstElementChild() const;
    std::vector<HtmlNode*> children() const;

    std::span<const HtmlAttribute> attributes() const { return { m_attributes, m_attributeCount }; }
    // The value, or nullptr when the attribute is absent.
    const std::string* attribute(std::string_view name) const;
    QString attributeText(std::string_view name) const;
    void setAttribute(std::string_view name, std::string value);
    // `value` must live as long as the node (HtmlDocument::intern).
    void setSharedAttribute(std::string_view name, const std::string* value);
    bool hasClass(std::string_view name) const;
    void addClass(std::string_view name);

    void appendChild(HtmlNode* child);
    void removeChild(HtmlNode* child);
    // Moves every child of `from` to the end of this node's children.
    void adoptChildrenOf(HtmlNode* from);

    // 1-based position among the parent's element children and whether it is the last one;
    // valid after HtmlDocument::numberElements.
    int elementIndex() const { return m_elementIndex; }
    bool isLastElement() const { return m_lastElement; }
    // Whether the element carries the scope class, and whether an ancestor does; valid after
    // HtmlDocument::markScope.
    bool carriesScope() const { return m_carriesScope; }
    bool inScope() const { return m_inScope; }

    // The texts of every descendant text node, in order.
    std::string textContentUtf8() const;
    QString textContent() const { return QString::fromStdString(textContentUtf8()); }

private:
    friend class HtmlDocument;

    HtmlAttribute& addAttribute(std::string_view name);

    HtmlTag m_tag = HtmlTag::text;
    std::string m_text;
    HtmlDocument* m_document = nullptr;
    // In the document's attribute blocks: an element takes no allocation of its own.
    HtmlAttribute* m_attributes = nullptr;
    std::uint32_t m_attributeCount = 0;
    std::uint32_t m_attributeCapacity = 0;
    HtmlNode* m_parent = nullptr;
    HtmlNode* m_firstChild = nullptr;
    HtmlNode* m_lastChild = nullptr;
    HtmlNode* m_next = nullptr;
    HtmlNode* m_previous = nullptr;
    int m_elementIndex = 0;
    bool m_lastElement = false;
    bool m_carriesScope = false;
    bool m_inScope = false;
};

// A document: html with head and body, as an HTML5 parser makes them. It owns its nodes.
class HtmlDocument {
public:
    HtmlDocument();
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    HtmlNode* root() { return m_root; }
    const HtmlNode* root() const { return m_root; }
    HtmlNode* html() const { return m_html; }
    HtmlNode* head() const { return m_head; }
    HtmlNode* body() const { return m_body; }

    HtmlNode* createElement(HtmlTag tag);
    HtmlNode* createText(std::string text);
    // A text kept as long as the document, for attributes many elements share.
    const std::string* intern(std::string text);
    // Numbers every element among its siblings (for :first-child and the like).
    void numberElements();
    // Marks the elements of class `scopeClass` and every element below one (HtmlNode::inScope).
    void markScope(std::string_view scopeClass);
    // Both for one element, from the marks of its parent and earlier siblings: a walk in
    // document order marks each element as it comes to it instead of walking twice before.
    static void markInOrder(HtmlNode* element, std::string_view scopeClass);

private:
    friend class HtmlNode;

    HtmlNode* newNode();
    // Room for `count` attributes of one element.
    HtmlAttribute* allocateAttributes(size_t count);

    // Nodes in blocks that double up to a limit, so that each node keeps its address, a small
    // document stays small and a large note takes few allocations. A node is made in its slot
    // when it is needed: the rest of a block is never touched.
    struct BlockFree {
        void operator()(void* block) const;
    };
    std::vector<std::unique_ptr<HtmlNode, BlockFree>> m_blocks;
    size_t m_blockSize = 0;
    size_t m_usedInBlock = 0;
    // The elements' attributes, in blocks that grow the same way; an element whose attributes
    // outgrow their room moves them to a larger one and leaves the old room unused.
    std::vector<std::unique_ptr<HtmlAttribute, BlockFree>> m_attributeBlocks;
    size_t m_attributeBlockSize = 0;
    size_t m_attributesInBlock = 0;
    std::deque<std::string> m_interned;
    HtmlNode* m_root = nullptr;
    HtmlNode* m_html = nullptr;
    HtmlNode* m_head = nullptr;
    HtmlNode* m_body = nullptr;
};

// Pre-order walk of the elements below `root` (not `root` itself), without recursion.
template <class F> void htmlForEachElement(HtmlNode* root, F&& visit)
{
    HtmlNode* node = root->firstChild();
    while (node) {
        if (node->isElement())
            visit(node);
        if (node->firstChild()) {
            node = node->firstChild();
            continue;
        }
        while (node && node != root && !node->nextSibling())
            node = node->parent();
        if (!node || node == root)
            return;
        node = node->nextSibling();
    }
}
