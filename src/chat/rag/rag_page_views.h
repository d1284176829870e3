#pragma once

#include "chat/rag/rag_controller.h"
#include "chat/views/quick_chat_item.h"
#include "kit/ui/w_ui_clock.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TExpansionTile;

// One tool call or result of a tool card list: an expansion tile, collapsed at first, whose
// header shows the icon and the title and whose body shows the tool's name over the rest of the
// map as indented JSON.
class RagToolCallInputCard : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    RagToolCallInputCard(const Json& map, const QString& title, std::optional<QString> icon, QWidget* parent = nullptr);

    // The map's "name" when it is non-blank text, else "tool".
    static QString toolName(const Json& map);
    // The map without "id" and "name", indented by two spaces.
    static QString bodyText(const Json& map);

    bool isExpanded() const;
    void toggle();
    QString name() const { return m_name; }
    QString body() const { return m_body; }
    QString iconSymbol() const { return m_icon; }

private:
    TExpansionTile* m_tile = nullptr;
    QString m_name;
    QString m_body;
    QString m_icon;
};

// The tool calls or results of a record: one card per map of the JSON text, else the text
// itself, dimmed ("…" when blank).
class RagToolCallsInput : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    RagToolCallsInput(
        const QString& text, const QString& title, std::optional<QString> icon = std::nullopt, QWidget* parent = nullptr);

    // A list gives one map per element (non-objects give empty maps), an object a list of itself;
    // anything else nothing.
    static QList<Json> parse(const QString& text);

    QList<RagToolCallInputCard*> cards() const { return m_cards; }
    // The dimmed text shown in place of cards; nullptr when cards show.
    WText* plainView() const { return m_plain; }

private:
    QList<RagToolCallInputCard*> m_cards;
    WText* m_plain = nullptr;
};

// The answer part of an exchange, by the record's state.
class RagOutputView : public QWidget {
    Q_OBJECT
public:
    using Record = RagController::Record;
    enum class Content { failed, toolCalls, answer, streaming, waiting };

    struct Actions {
        std::function<void(const Record&)> onCopy {};
        std::function<void(const Record&)> onTts {};
        std::function<void(const Record&)> onShare {};
        std::function<void(const Record&)> onRegenerate {};
    };

    RagOutputView(Record record, bool newest, Actions actions, QWidget* parent = nullptr);

    static Content contentOf(const RagChatRecordModel& record);
    // The failure shown: the record's message, else the translation of "message.tmp_error".
    static QString failureText(const RagChatRecordModel& record);

    // Builds anew when the state or the newest flag changed; a growing streamed text only
    // reaches the Markdown view.
    void refresh(bool newest);
    Content content() const { return m_content; }
    int buildCount() const { return m_builds; }
    QWidget* markdownView() const { return m_markdown; }
    QWidget* footer() const { return m_footer; }
    QWidget* footerButton(const QString& name) const;
    RagToolCallsInput* toolCards() const { return m_tools; }
    WText* failureView() const { return m_failure; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildFooter();
    void fitWidth();

    Record m_record;
    bool m_newest = false;
    Actions m_actions;
    Content m_content = Content::waiting;
    QWidget* m_column = nullptr;
    QPointer<QWidget> m_markdown;
    QPointer<QWidget> m_footer;
    QPointer<RagToolCallsInput> m_tools;
    QPointer<WText> m_failure;
    int m_builds = 0;
};

// One exchange: the question part above the answer part. A streamed answer's growing text
// reaches the view at most once per frame; every other change at once.
class RagExchangeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    using Record = RagController::Record;

    RagExchangeRow(Record record, bool newest, RagOutputView::Actions actions, QWidget* parent = nullptr);

    const Record& record() const { return m_record; }
    QWidget* input() const { return m_input; }
    RagOutputView* output() const { return m_output; }
    // Follows the record's current state.
    void refresh(bool newest);
    // Streamed text reaching the view: how many times since the row was made.
    int textUpdates() const { return m_textUpdates; }

private:
    struct Shown {
        qint64 stat = 0;
        qint64 type = 0;
        QString input;
        bool newest = false;
        bool operator==(const Shown&) const = default;
    };
    static Shown shownOf(const RagChatRecordModel& record, bool newest);
    void buildInput();
    void showLatest();

    Record m_record;
    Shown m_shown;
    QWidget* m_inputHost = nullptr;
    QWidget* m_input = nullptr;
    RagOutputView* m_output = nullptr;
    WUiTimer m_frame;
    bool m_behind = false;
    int m_textUpdates = 0;
};

// The sparkles above the empty state's title.
class RagSparkleHeader : public QWidget {
    Q_OBJECT
public:
    explicit RagSparkleHeader(QWidget* parent = nullptr);
};

// A suggestion of the empty state: icon, title on one line and a north-east arrow.
class RagSuggestionCard : public QWidget {
    Q_OBJECT
public:
    RagSuggestionCard(QuickChatItem item, std::function<void(const QuickChatItem&)> onTap, QWidget* parent = nullptr);
    const QuickChatItem& item() const { return m_item; }
    void tap();

private:
    QuickChatItem m_item;
    std::function<void(const QuickChatItem&)> m_onTap;
};

// The pill with the number of skills switched on.
class RagSkillsBadge : public QWidget {
    Q_OBJECT
public:
    RagSkillsBadge(int count, std::function<void()> onTap, QWidget* parent = nullptr);
    void setCount(int count);
    QString text() const;
    void tap();

private:
    WText* m_text = nullptr;
    std::function<void()> m_onTap;
};

// The empty workspace: sparkles, title and subtitle, the four suggestions and the skills badge.
class RagEmptyWidget : public QWidget {
    Q_OBJECT
public:
    RagEmptyWidget(int skillCount, std::function<void(const QuickChatItem&)> onTapItem,
        std::function<void()> onTapSkills, QWidget* parent = nullptr);

    // The four suggestions, in order.
    static QList<QuickChatItem> suggestions();
    QList<RagSuggestionCard*> cards() const { return m_cards; }
    RagSkillsBadge* badge() const { return m_badge; }

private:
    QList<RagSuggestionCard*> m_cards;
    RagSkillsBadge* m_badge = nullptr;
};

// The row of quick prompts under a conversation.
class RagQuickPrompts : public QWidget {
    Q_OBJECT
public:
    RagQuickPrompts(std::function<void(const QuickChatItem&)> onTap, QWidget* parent = nullptr);

    // In order: the question prompt, then two recipes.
    static QList<QuickChatItem> items();
    QList<QWidget*> chips() const { return m_chips; }
    // Taps chip `index`.
    void tap(int index);

private:
    QList<QuickChatItem> m_items;
    QList<QWidget*> m_chips;
    std::function<void(const QuickChatItem&)> m_onTap;
};
