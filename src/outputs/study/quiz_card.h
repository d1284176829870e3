#pragma once

#include "data/models/note_content.h"
#include "kit/theme/w_color.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class WButton;
class WContainer;
class WText;

// One answer of a quiz question: a rounded button with its letter ("A" for the first, as the verdict
// names the correct one), the text (wrapped over as many lines as it needs) and, once the result
// shows, its mark. Pressable only while enabled.
class QuizOption : public QWidget {
    Q_OBJECT
public:
    struct Look {
        WColor background;
        QString mark; // "✅", "❌" or empty
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook(bool isCorrect, bool resultShown);

    QuizOption(const QString& letter, const QString& text, bool isCorrect, bool resultShown, bool enabled,
        std::function<void()> onTap, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    QWidget* button() { return this; }
    QLabel* letterView() const { return m_letter; }
    QLabel* textView() const { return m_text; }
    bool isTappable() const { return m_enabled; }
    // Whether it paints its pressed look: a tap is held and would land on release.
    bool isPressed() const { return m_pressed; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    bool m_enabled = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
    QLabel* m_letter = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_mark = nullptr;
};

// The question card of a deck position: "Question n", the selectable question and one option
// per answer text, marked once one is chosen.
class QuizCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 550;

    QuizCard(int position, QuizModel item, std::optional<int> chosen, std::function<void(int option)> onTap,
        QWidget* parent = nullptr);

    // Shows the result of a new choice; nothing changes for the same one.
    void setChosen(std::optional<int> chosen);
    std::optional<int> chosen() const { return m_chosen; }
    int position() const { return m_position; }
    QList<QuizOption*> options() const { return m_options; }
    WText* header() const { return m_header; }
    QLabel* question() const { return m_question; }

    WContainer* box() const { return m_box; }

private:
    void buildOptions();

    int m_position;
    QuizModel m_item;
    std::optional<int> m_chosen;
    std::function<void(int)> m_onTap;
    WContainer* m_box = nullptr;
    WText* m_header = nullptr;
    QLabel* m_question = nullptr;
    QWidget* m_optionsHost = nullptr;
    QVBoxLayout* m_optionsColumn = nullptr;
    QList<QuizOption*> m_options;
};
