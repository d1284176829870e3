/*
 * Builds and edits a small HTML tree whose nodes live in blocks owned by the document, so plain
 * pointers link parents, children and siblings and stay valid until the document goes. Nodes come
 * from createElement or createText and stay unlinked until appendChild; taking one out of the tree
 * does not free it. Attributes sit in separate document blocks and hold either their own text or a
 * pointer to a shared one. The position and scope marks that selectors read are computed
 * separately, by numberElements and markScope or by markInOrder, and go stale when the tree or its
 * classes change.
 */
#include "export/html/html_node.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace {

// Indexed by the HtmlTag value, so the order must follow the enum exactly. The size comes from
// HtmlTag::count: a tag added to the enum without a name here still compiles and leaves an empty
// name at the end.
constexpr std::array<std::string_view, size_t(HtmlTag::count)> kHtmlTagNames = {
    "#text",
    "#document",
    "html",
    "head",
    "body",
    "meta",
    "style",
    "div",
    "p",
    "h1",
    "h2",
    "h3",
    "h4",
    "h5",
    "h6",
    "blockquote",
    "ul",
    "ol",
    "li",
    "pre",
    "code",
    "hr",
    "table",
    "thead",
    "tbody",
    "tr",
    "th",
    "td",
    "em",
    "strong",
    "del",
    "u",
    "sub",
    "sup",
    "kbd",
    "a",
    "img",
    "br",
    "input",
};

// Blocks of nodes and of attributes double up to this many. Each block larger than a small
// allocation makes the allocator sweep up every small piece freed since the last one (the
// parser's), so a long note takes few of them.
constexpr size_t kHtmlBlockLimit = 16384;

// Gives 16 for the first block, then 32, 64 and so on; the eleventh block is the first of 16384
// and later ones keep that size. ~HtmlDocument replays this sequence to learn how many nodes each
// block holds, so newNode must size its blocks the same way.
size_t htmlNextBlockSize(size_t size)
{
    return std::min<size_t>(size ? size * 2 : 16, kHtmlBlockLimit);
}

} // namespace

std::string_view htmlTagName(HtmlTag tag)
{
    return kHtmlTagNames[size_t(tag)];
}

bool htmlTagIsVoid(HtmlTag tag)
{
    return tag == HtmlTag::meta || tag == HtmlTag::hr || tag == HtmlTag::img || tag == HtmlTag::br
        || tag == HtmlTag::input;
}

HtmlNode* HtmlNode::nextElementSibling() const
{
    HtmlNode* node = m_next;
    while (node && !node->isElement())
        node = node->m_next;
    return node;
}

HtmlNode* HtmlNode::previousElementSibling() const
{
    HtmlNode* node = m_previous;
    while (node && !node->isElement())
        node = node->m_previous;
    return node;
}

HtmlNode* HtmlNode::firstElementChild() const
{
    HtmlNode* node = m_firstChild;
    while (node && !node->isElement())
        node = node->m_next;
    return node;
}

std::vector<HtmlNode*> HtmlNode::children() const
{
    std::vector<HtmlNode*> list;
    for (HtmlNode* node = m_firstChild; node; node = node->m_next)
        list.push_back(node);
    return list;
}

// Destroys the attributes but returns no memory, as their room belongs to the document's blocks.
// Those blocks must therefore outlive the nodes.
HtmlNode::~HtmlNode()
{
    std::destroy_n(m_attributes, m_attributeCount);
}

const std::string* HtmlNode::attribute(std::string_view name) const
{
    for (const HtmlAttribute& attribute : attributes()) {
        if (attribute.name == name)
            return &attribute.value();
    }
    return nullptr;
}

QString HtmlNode::attributeText(std::string_view name) const
{
    const std::string* value = attribute(name);
    return value ? QString::fromStdString(*value) : QString();
}

// Finds the attribute or appends an empty one for the caller to fill, which keeps names unique
// within an element. Room grows 1, 2, 4, 8, so a third attribute moves the first two to a room of
// four. The returned reference holds until the next growth.
HtmlAttribute& HtmlNode::addAttribute(std::string_view name)
{
    for (HtmlAttribute& attribute : std::span(m_attributes, m_attributeCount)) {
        if (attribute.name == name)
            return attribute;
    }
    if (m_attributeCount == m_attributeCapacity) {
        const std::uint32_t capacity = m_attributeCapacity ? m_attributeCapacity * 2 : 1;
        HtmlAttribute* room = m_document->allocateAttributes(capacity);
        std::uninitialized_move_n(m_attributes, m_attributeCount, room);
        // Moved-from attributes still need their destructors: ~HtmlNode sees just the new room,
        // and the old one is later freed as raw memory.
        std::destroy_n(m_attributes, m_attributeCount);
        m_attributes = room;
        m_attributeCapacity = capacity;
    }
    return *new (m_attributes + m_attributeCount++) HtmlAttribute { std::string(name), std::string(), nullptr };
}

void HtmlNode::setAttribute(std::string_view name, std::string value)
{
    HtmlAttribute& attribute = addAttribute(name);
    attribute.own = std::move(value);
    // value() prefers the shared text, so a leftover pointer would hide the new value.
    attribute.shared = nullptr;
}

void HtmlNode::setSharedAttribute(std::string_view name, const std::string* value)
{
    HtmlAttribute& attribute = addAttribute(name);
    attribute.own.clear();
    attribute.shared = value;
}

// Compares whole words: in "task list" the name "task" is found and "tas" is not, because the
// lengths differ. A missing attribute or an empty name gives false.
bool HtmlNode::hasClass(std::string_view name) const
{
    const std::string* classes = attribute("class");
    if (!classes || name.empty())
        return false;
    // Called for every element and selector: a plain scan over the words.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    const char* at = classes->data();
    const char* end = at + classes->size();
    while (at < end) {
        while (at < end && isBlank(*at))
            ++at;
        const char* word = at;
        while (at < end && !isBlank(*at))
            ++at;
        if (size_t(at - word) == name.size() && std::string_view(word, name.size()) == name)
            return true;
    }
    return false;
}

void HtmlNode::addClass(std::string_view name)
{
    if (hasClass(name))
        return;
    const std::string* classes = attribute("class");
    if (!classes || classes->empty()) {
        setAttribute("class", std::string(name));
        return;
    }
    // Builds a new text of its own even when the current value is shared, so other elements
    // pointing at the shared text keep theirs unchanged.
    setAttribute("class", *classes + ' ' + std::string(name));
}

void HtmlNode::appendChild(HtmlNode* child)
{
    // Unlinking comes before m_lastChild is read: the child may already be the last child of this
    // very node.
    if (child->m_parent)
        child->m_parent->removeChild(child);
    child->m_parent = this;
    child->m_previous = m_lastChild;
    child->m_next = nullptr;
    if (m_lastChild)
        m_lastChild->m_next = child;
    else
        m_firstChild = child;
    m_lastChild = child;
}

void HtmlNode::removeChild(HtmlNode* child)
{
    if (child->m_parent != this)
        return;
    if (child->m_previous)
        child->m_previous->m_next = child->m_next;
    else
        m_firstChild = child->m_next;
    if (child->m_next)
        child->m_next->m_previous = child->m_previous;
    else
        m_lastChild = child->m_previous;
    // The node stays in its document's block and can be appended again; appendChild looks at
    // m_parent to decide whether it must unlink first.
    child->m_parent = child->m_next = child->m_previous = nullptr;
}

// appendChild takes each child off `from`, so its first child changes on every turn and the order
// is kept. This relies on `from` being another node.
void HtmlNode::adoptChildrenOf(HtmlNode* from)
{
    while (HtmlNode* child = from->firstChild())
        appendChild(child);
}

std::string HtmlNode::textContentUtf8() const
{
    if (isText())
        return m_text;
    std::string text;
    const HtmlNode* node = m_firstChild;
    while (node) {
        if (node->isText())
            text += node->m_text;
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        // Climbs until an ancestor has a next sibling, and stops at this node so that the walk
        // does not run on into its siblings.
        while (node && node != this && !node->m_next)
            node = node->m_parent;
        if (!node || node == this)
            break;
        node = node->m_next;
    }
    return text;
}

HtmlDocument::HtmlDocument()
{
    m_root = newNode();
    m_root->m_tag = HtmlTag::document;
    m_html = createElement(HtmlTag::html);
    m_head = createElement(HtmlTag::head);
    m_body = createElement(HtmlTag::body);
    m_root->appendChild(m_html);
    m_html->appendChild(m_head);
    m_html->appendChild(m_body);
}

HtmlDocument::~HtmlDocument()
{
    // Every block is full but the last. Each block goes as soon as its nodes are gone: freeing
    // all the nodes' own memory first would let the allocator hand the heap's top back to the
    // system and take it again for the next document.
    size_t size = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        size = htmlNextBlockSize(size);
        const size_t used = i + 1 == m_blocks.size() ? m_usedInBlock : size;
        // Slots past `used` were never constructed and must not be destroyed: with 20 nodes the
        // blocks have 16 and 32 slots, and the second destroys 4. The attribute blocks are
        // members, freed after this body, so the node destructors can still reach them.
        std::destroy_n(m_blocks[i].get(), used);
        m_blocks[i].reset();
    }
}

// Frees raw memory without running destructors; ~HtmlDocument runs them for the nodes and
// ~HtmlNode for the attributes.
void HtmlDocument::BlockFree::operator()(void* block) const
{
    ::operator delete(block);
}

HtmlNode* HtmlDocument::newNode()
{
    // Both counters start at zero, so the first call allocates. A full block is left where it is
    // and a new one added, which is what keeps node addresses fixed.
    if (m_usedInBlock == m_blockSize) {
        m_blockSize = htmlNextBlockSize(m_blockSize);
        void* block = ::operator new(m_blockSize * sizeof(HtmlNode));
        m_blocks.emplace_back(static_cast<HtmlNode*>(block));
        m_usedInBlock = 0;
    }
    HtmlNode* node = new (m_blocks.back().get() + m_usedInBlock++) HtmlNode;
    node->m_document = this;
    return node;
}

// Returns raw room in which addAttribute constructs the attributes. A request that does not fit
// leaves the rest of the block unused: with 15 of 16 slots taken, asking for 2 opens a block of
// 32. A count above the next block size gets a block of exactly that count.
HtmlAttribute* HtmlDocument::allocateAttributes(size_t count)
{
    if (m_attributesInBlock + count > m_attributeBlockSize) {
        m_attributeBlockSize = std::max(count, htmlNextBlockSize(m_attributeBlockSize));
        void* block = ::operator new(m_attributeBlockSize * sizeof(HtmlAttribute));
        m_attributeBlocks.emplace_back(static_cast<HtmlAttribute*>(block));
        m_attributesInBlock = 0;
    }
    HtmlAttribute* room = m_attributeBlocks.back().get() + m_attributesInBlock;
    m_attributesInBlock += count;
    return room;
}

HtmlNode* HtmlDocument::createElement(HtmlTag tag)
{
    HtmlNode* node = newNode();
    node->m_tag = tag;
    return node;
}

HtmlNode* HtmlDocument::createText(std::string text)
{
    HtmlNode* node = newNode();
    node->m_text = std::move(text);
    return node;
}

const std::string* HtmlDocument::intern(std::string text)
{
    // A deque keeps its strings in place when it grows at the end, so pointers given out earlier
    // stay valid. Equal texts are not merged: to share one, a caller must keep the pointer.
    return &m_interned.emplace_back(std::move(text));
}

// Each visit numbers the children of the visited element. The walk leaves out its starting node,
// so the root's children need the separate call. Texts do not count: text, li, text, li gives the
// items 1 and 2, the second marked last.
void HtmlDocument::numberElements()
{
    auto numberChildren = [](HtmlNode* parent) {
        int index = 0;
        HtmlNode* last = nullptr;
        for (HtmlNode* child = parent->firstChild(); child; child = child->nextSibling()) {
            if (!child->isElement())
                continue;
            child->m_elementIndex = ++index;
            child->m_lastElement = false;
            last = child;
        }
        if (last)
            last->m_lastElement = true;
    };
    numberChildren(m_root);
    htmlForEachElement(m_root, numberChildren);
}

// The parent and the previous element sibling must already be marked, as the index and the scope
// build on theirs. The last-element mark looks ahead, so the later siblings must already be in the
// tree.
void HtmlDocument::markInOrder(HtmlNode* element, std::string_view scopeClass)
{
    const HtmlNode* previous = element->previousElementSibling();
    element->m_elementIndex = previous ? previous->m_elementIndex + 1 : 1;
    element->m_lastElement = !element->nextElementSibling();
    const HtmlNode* parent = element->m_parent;
    element->m_carriesScope = element->hasClass(scopeClass);
    element->m_inScope = parent && parent->isElement() && (parent->m_inScope || parent->m_carriesScope);
}

// An element's own class does not put it in scope: a scope div holding a p carries the scope, and
// the p is in it. A scope element nested in another gets both marks.
void HtmlDocument::markScope(std::string_view scopeClass)
{
    // Pre-order: a parent is marked before its children.
    htmlForEachElement(m_root, [scopeClass](HtmlNode* element) {
        const HtmlNode* parent = element->m_parent;
        element->m_carriesScope = element->hasClass(scopeClass);
        element->m_inScope = parent && parent->isElement() && (parent->m_inScope || parent->m_carriesScope);
    });
}
