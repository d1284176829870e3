#pragma once

#include "chat/rag/rag_controller.h"
#include "chat/views/quick_chat_item.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class RagEmptyWidget;
class RagExchangeRow;
class RagQuickPrompts;
class TChatTextField;
class TtsToggle;
class TtsUtils;
class WMasonryGridView;
class WText;

// The assistant over all notebooks: the current workspace's exchanges (newest at the bottom) or
// the suggestions of an empty one, and the chat input with the time range and the skills
// button, over `RagController`. The list builds only the exchanges near what it shows, so a
// long thread opens at once and scrolls at the cost of the rows on screen.
class RagPage : public QWidget {
    Q_OBJECT
public:
    // A page opened for dictation starts it once it has settled on screen.
    static constexpr int kDictationDelayMs = 400;
    static constexpr int kScrollMs = 300;
    // How far past what shows the list builds exchanges, each way, once the first frame is drawn.
    static constexpr int kBuildAheadPx = 240;
    static constexpr double kEmbeddedBarHeight = 48;

    struct Params {
        bool stt = false;
        bool embedded = false;
        std::function<void()> onBack {};
        // Tests replace the sheet and the tools; the page fills in what is left unset.
        RagController::Options controller {};
        TtsUtils* tts = nullptr;
    };

    explicit RagPage(Params params, QWidget* parent = nullptr);
    ~RagPage() override;

    const std::shared_ptr<RagController>& controller() const { return m_controller; }
    TChatTextField* field() const { return m_field; }
    QString inputText() const;
    void setInputText(const QString& text);
    bool isEmptyFlag() const { return m_empty; }
    bool opened() const { return m_opened; }

    // The parts of the page as built now.
    QWidget* topBar() const { return m_topBar; }
    WText* skillsLine() const { return m_skillsLine; }
    QWidget* newWorkspaceButton() const { return m_newButton; }
    QWidget* historyButton() const { return m_historyButton; }
    QWidget* backControl() const { return m_back; }
    RagEmptyWidget* emptyWidget() const { return m_emptyWidget; }
    QWidget* emptyState() const { return m_emptyState; }
    WMasonryGridView* list() const { return m_list; }
    RagQuickPrompts* quickPrompts() const { return m_prompts; }
    // The exchanges built now, oldest first.
    QList<RagExchangeRow*> rows() const;
    const std::shared_ptr<TtsToggle>& ttsToggle() const { return m_tts; }

    // What the controls call.
    void handleTapItem(const QuickChatItem& item);
    QCoro::Task<void> handleTapSkills(std::optional<QString> selected = std::nullopt);
    QCoro::Task<void> handleTapRecipe(Recipe recipe, std::optional<QString> title = std::nullopt);
    QCoro::Task<void> handleSubmit(RagController::SubmitArgs args = {});
    QCoro::Task<void> handleCopy(RagController::Record record);
    QCoro::Task<void> handleShare(RagController::Record record);
    QCoro::Task<void> handleTts(RagController::Record record);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    // Builds the views again in the theme and the language now in force.
    void applyLook();
    void buildChrome(QWidget* recordArea, QWidget* inputArea);
    QWidget* buildTrailing();
    void refresh();
    void refreshChrome();
    void refreshSkills();
    void setEmptyFlag(bool empty);
    void scrollToBottom();
    QWidget* buildEntry(int index);
    void startOpening();
    QCoro::Task<void> loadSkillCatalog();

    Params m_params;
    std::shared_ptr<RagController> m_controller;
    std::shared_ptr<TtsToggle> m_tts;
    TtsUtils* m_ttsUtils = nullptr;
    QWidget* m_topBar = nullptr;
    QPointer<QWidget> m_back;
    WText* m_skillsLine = nullptr;
    QPointer<QWidget> m_newButton;
    QWidget* m_historyButton = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_emptyState = nullptr;
    RagEmptyWidget* m_emptyWidget = nullptr;
    QWidget* m_conversation = nullptr;
    WMasonryGridView* m_list = nullptr;
    RagQuickPrompts* m_prompts = nullptr;
    TChatTextField* m_field = nullptr;
    // The records the list entries stand for, oldest first.
    std::vector<const RagChatRecordModel*> m_shown;
    bool m_empty = true;
    bool m_started = false;
    bool m_opened = false;
    bool m_buildingAhead = false;
    bool m_rebuilding = false;
};
