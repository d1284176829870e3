#pragma once

#include "data/models/chat_record_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The answer bubble of one exchange of the notebook chat, with its action buttons.
class ChatOutput : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const ChatRecordModel&)>;
    struct Actions {
        Action onSaveAsNote {};
        Action onCopy {};
        Action onSpeak {};
        Action onShowCitations {};
        Action onLongPress {};
    };
    // What the bubble shows, by the record's state in this order.
    enum class Content { error, answer, streaming, loading };

    ChatOutput(const ChatRecordModel& record, Actions actions, QWidget* parent = nullptr);

    static Content contentOf(const ChatRecordModel& record);
    // "<count> <common.sources lower-cased>", one citation as several.
    static QString citationsLabel(int count);
    // The text the Markdown view shows: the answer, or the streamed text and the typing cursor.
    static QString shownText(const ChatRecordModel& record);

    // A new state of the record: the bubble is built anew only when its id, state or
    // "ws_status" changed; a streamed text grows in the view already shown.
    void setRecord(const ChatRecordModel& record);
    const ChatRecordModel& record() const { return m_record; }
    Content content() const { return m_content; }
    int buildCount() const { return m_builds; }
    QWidget* markdownView() const { return m_markdown; }
    QWidget* footer() const { return m_footer; }
    QWidget* citationsPill() const { return m_citations; }
    // A long press: the action, unless the answer is still loading. True when it was called.
    bool longPress();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Key {
        std::optional<qint64> id;
        QString state;
        std::optional<QString> wsStatus;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(const ChatRecordModel& record);
    void build();
    QWidget* buildFooter();
    void fitWidth();

    ChatRecordModel m_record;
    Actions m_actions;
    Content m_content = Content::loading;
    Key m_key;
    QWidget* m_wrapper = nullptr;
    QPointer<QWidget> m_markdown;
    QPointer<QWidget> m_footer;
    QPointer<QWidget> m_citations;
    int m_builds = 0;
};
