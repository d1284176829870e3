#pragma once

#include "chat/views/quick_chat_item.h"
#include "data/models/chat_record_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class TChatTextField;
class TChatPlainField;
class WUiAnimation;

// The input prefix of the notebook chat: the preferences button while the field is empty, else
// 12 units of space; the newly shown content scales in over 200 ms.
class ChatInputPrefix : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 200;
    ChatInputPrefix(bool showButton, std::function<void()> onTap, QWidget* parent = nullptr);
    void setShowButton(bool show);
    bool showsButton() const { return m_showButton; }
    double scale() const;
    QWidget* button() const { return m_button; }

private:
    void apply();

    bool m_showButton;
    QWidget* m_button = nullptr;
    WUiAnimation* m_scale = nullptr;
};

// The chat input group of the notebook chat: the text field with the preferences prefix and, below
// the input, the one-line summary of the answer preferences.
class ChatGroupV2 : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onSubmit {};
        std::function<void(const QString&)> onChanged {};
        std::function<void()> onDictationDone {};
        bool autofocus = false;
        bool isEmpty = true;
        bool citationsPossible = false;
        bool answering = false;
    };
    explicit ChatGroupV2(Params params, QWidget* parent = nullptr);

    // The summary of a preference, or none for the default one (then no row shows).
    static std::optional<QString> summaryText(const PreferenceModel& preference);

    void setIsEmpty(bool isEmpty);
    void setAnswering(bool answering);
    TChatTextField* textField() const { return m_field; }
    TChatPlainField* field() const;
    ChatInputPrefix* prefix() const { return m_prefix; }
    // The summary row under the input; nullptr while the preference is the default.
    QWidget* summaryRow() const { return m_summary; }
    QString summaryRowText() const { return m_summaryText; }
    // A tapped quick prompt: its text replaces the input's and the input takes the focus.
    void applyQuickPrompt(const QuickChatItem& item);
    // Opens the preference sheet over the chat store's current preference.
    QCoro::Task<void> handleTapPreference();

private:
    void refresh();

    Params m_params;
    TChatTextField* m_field = nullptr;
    ChatInputPrefix* m_prefix = nullptr;
    QPointer<QWidget> m_summary;
    QString m_summaryText;
    std::optional<PreferenceModel> m_shownPreference;
};

// The strip of quick prompts above the chat input: one horizontally scrolling row of chips.
class DpBottomTooltip : public QWidget {
    Q_OBJECT
public:
    DpBottomTooltip(
        QList<QuickChatItem> items, std::function<void(const QuickChatItem&)> onTap, QWidget* parent = nullptr);
    QList<QWidget*> chips() const { return m_chips; }

private:
    QList<QWidget*> m_chips;
};
