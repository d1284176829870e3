#pragma once

#include "export/view/my_markdown_style.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class HtmlNode;
class QTextDocument;
struct MdListMark;
struct cmark_node;

// The one view of Markdown text on screen: notes, note cards, chat answers and source texts.
// One view per top-level block in a column (so a table scrolls sideways on its own); the column
// sizes to its content and never scrolls. Text that grows (a streamed answer) is appended: the
// finished blocks are kept and only the last open one is parsed again, at most once per frame.
class MyMarkdown : public QWidget {
    Q_OBJECT
public:
    explicit MyMarkdown(QString text, MyMarkdownOptions options = {}, QWidget* parent = nullptr);
    ~MyMarkdown() override;

    const QString& text() const { return m_raw; }
    // A text that extends the current one is appended; any other replaces it.
    void setText(const QString& text);
    // Adds to the text; the view catches up after the next frame.
    void appendText(const QString& piece);

    const MyMarkdownOptions& options() const { return m_options; }
    // The base style with weight 600: the style of bold text.
    const WTextStyle& strongTextStyle() const { return m_look.strong; }
    const MyMarkdownStyle& look() const { return m_look; }

    // The clean-up before parsing: "：**" becomes "**：" and, when the configuration holder is
    // mounted and "remove_markdown_code_block" is true, code fences are removed.
    static QString normalizeText(const QString& text);

    int blockCount() const { return int(m_blocks.size()); }
    QWidget* blockView(int index) const;
    QTextDocument* blockDocument(int index) const;
    // How often the blocks were rebuilt, and whether a rebuild waits for the next frame.
    int rebuildCount() const { return m_rebuilds; }
    bool updatePending() const { return m_pending; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Block {
        qsizetype start = 0; // offset in the cleaned text
        QWidget* view = nullptr;
    };

    // The last block when it is a list: where its items begin, so that a list that grows is
    // parsed again from its last items only.
    struct ListState;

    void scheduleRebuild();
    void requestFrame();
    void rebuild();
    void finishRebuild(QString clean, bool full, size_t first);
    // Views for `node` and the top-level nodes after it, parsed from `tail` (the cleaned text
    // from `start`).
    void appendViews(cmark_node* node, QStringView tail, qsizetype start);
    // Continues the last block's list with the cleaned text from its last items; false when the
    // list cannot be continued so.
    bool continueList(const QString& clean, qsizetype common);
    QString cleanedText(bool* full);
    // Places the blocks from `from` on; those before it keep their places.
    void layoutBlocks(size_t from = 0);
    QWidget* makeView(const HtmlNode* element, std::vector<MdListMark>* items = nullptr);

    MyMarkdownOptions m_options;
    MyMarkdownStyle m_look;
    QString m_raw;
    QString m_clean;
    qsizetype m_cleanRawSize = 0; // how much of m_raw m_clean covers
    bool m_cleanWasFull = false;
    bool m_rawHasFence = false;
    bool m_hasDefinitions = false;
    std::vector<Block> m_blocks;
    std::unique_ptr<ListState> m_list;
    bool m_pending = false;
    int m_rebuilds = 0;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
    int m_layoutWidth = -1; // the width the blocks were placed at, and their height
    int m_layoutHeight = 0;
};
