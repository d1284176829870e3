#pragma once

#include "data/models/chat_record_model.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_parts.h"

#include <QWidget>

#include <functional>

class QLabel;

// The look of a question bubble.
struct ChatBubbleLook {
    double radius = 0; // every corner but the square bottom-right one
    WColor fill;
    WShadowList shadows;
    double padding = 0;
    bool operator==(const ChatBubbleLook&) const = default;
};

// One question of the notebook chat: the record's input, selectable, in a bubble at the trailing
// edge, at most the bubble width wide. A long press anywhere on the row calls `onLongPress`.
class ChatInput : public QWidget {
    Q_OBJECT
public:
    ChatInput(const ChatRecordModel& record, std::function<void()> onLongPress, QWidget* parent = nullptr);
    static ChatBubbleLook resolveLook();
    QString text() const;
    QWidget* bubble() const { return m_bubble; }

    // As tall as the bubble is at that width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return bubbleSize(width).height(); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The bubble's size in a row `width` wide: as wide as its text, at most the bubble width.
    QSize bubbleSize(int width) const;
    void place();

    std::function<void()> m_onLongPress;
    QWidget* m_bubble = nullptr;
    QLabel* m_text = nullptr;
    ChatBubbleLook m_look;
    // The text's width on one line, measured once.
    int m_naturalWidth = 0;
};

// Stands in for a cited source that no longer exists.
class EmptySourceCard : public QWidget {
    Q_OBJECT
public:
    explicit EmptySourceCard(QWidget* parent = nullptr);
    static inline const QString kTitle = QStringLiteral("No source found");
    static inline const QString kDescription = QStringLiteral("No source found or source has been deleted.");

protected:
    void paintEvent(QPaintEvent* event) override;
};
