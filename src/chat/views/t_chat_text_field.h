#pragma once

#include "kit/models/w_option_item.h"
#include "kit/theme/w_color.h"
#include "ui_kit/speech/text_field_with_speech.h"

#include <QFrame>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class WUiAnimation;
class WLoading;
class WIcon;

// What the chat input draws, from its inputs and the theme in force.
struct TChatTextFieldLook {
    double radius = 0;
    WColor fill;
    double minInputHeight = 0; // 40 units
    double prefixGap = 0; // the default prefix: 16 units, 14 with options
    double sendBox = 0; // 40 units
    double sendIcon = 0; // 26 units
    WColor sendColor;
    bool operator==(const TChatTextFieldLook&) const = default;
};

// The plain multi-line field under the chat input: 1 to 4 visible lines, at most 2000
// characters (UTF-16 units), Return submits, Shift+Return starts a new line. Typed, pasted,
// dropped or composed text takes only the room left: its excess is refused, never the text
// already there, and the edit stays one step of the field's undo history.
class TChatPlainField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 2000;
    static constexpr int kMaxLines = 4;

    explicit TChatPlainField(QWidget* parent = nullptr);
    std::function<void()> onSubmit;
    // The height for the current text: 1 to 4 lines, at least `minHeight`.
    int preferredHeight(double minHeight) const;
    // The start of `text` that fits in `room` units, never ending inside a surrogate pair.
    static QString fitted(const QString& text, qsizetype room);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Units an insertion may add: the cap less the text that stays (a selection is replaced).
    qsizetype room() const;
    // Text set from code (dictation) past the cap loses the excess of what came in last.
    void enforceLimit();

    // Where the document's last change put text, and how many units.
    std::pair<int, int> m_lastEdit { 0, 0 };
};

// The send control at the field's end: a spinner while loading, nothing while the text is
// empty, else the send arrow. Switching between them scales over 200 ms.
class TChatSendButton : public QWidget {
    Q_OBJECT
public:
    enum class Shown { spinner, nothing, send };
    static constexpr int kSwitchMs = 200;

    TChatSendButton(double box, double icon, WColor color, std::function<void()> onTap, QWidget* parent = nullptr);
    void setState(bool loading, bool isEmpty);
    Shown shown() const { return m_shown; }
    // The scale the current content is drawn at, 0 to 1.
    double scale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_box;
    double m_icon;
    WColor m_color;
    Shown m_shown = Shown::nothing;
    WLoading* m_spinner = nullptr;
    WIcon* m_arrow = nullptr;
    WUiAnimation* m_scale = nullptr;
    bool m_loading = false;
    bool m_empty = true;
};

// The chat input of both chat surfaces: the text field, its send control, an optional choice row
// beneath and an optional footer, in one rounded box. It takes dictation (at most 20 words, 8 s a
// run): `_handleStartStt` starts or stops it.
class TChatTextField : public TextFieldWithSpeech {
    Q_OBJECT
public:
    struct Params {
        bool autofocus = false;
        std::optional<QString> hintText {}; // "widgets.chat_group_v2.ask_ai_dots"
        QWidget* prefix = nullptr; // default: a gap
        bool isLoading = false;
        bool isEmpty = true;
        std::function<void()> onSend {};
        std::function<void(const QString&)> onChanged {};
        QList<WOptionItem> options {};
        std::optional<QString> selectedOptionId {};
        std::function<void(const QString&)> onOptionSelected {};
        std::function<void()> onSkills {};
        QWidget* footer = nullptr;
        // The recognised text when a dictation run ends.
        std::function<void(const QString&)> onSpeechDone {};
    };

    static constexpr int kDictationWordLimit = 20;
    static constexpr qint64 kDictationTimeoutMs = 8000;

    explicit TChatTextField(Params params, QWidget* parent = nullptr);

    static TChatTextFieldLook resolveLook(bool hasOptions);

    TChatPlainField* field() const { return m_field; }
    TChatSendButton* sendButton() const { return m_send; }
    // The options row of the field, its skills button and the name it shows.
    QWidget* choiceRow() const { return optionsRow(); }
    QWidget* skillsButton() const { return extensionButton(); }
    QString choiceText() const;
    const Params& params() const { return m_params; }
    const TChatTextFieldLook& look() const { return m_look; }

    void setLoading(bool loading);
    void setIsEmpty(bool isEmpty);
    // Replaces the footer (nullptr removes it).
    void setFooter(QWidget* footer);
    // Tap on the send control: the caller's on send, unless loading or empty.
    void tapSend();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    void updateSend();
    void fitField();

    Params m_params;
    TChatTextFieldLook m_look;
    TChatPlainField* m_field = nullptr;
    TChatSendButton* m_send = nullptr;
    QPointer<QWidget> m_footer;
    class QVBoxLayout* m_column = nullptr;
};

// Width caps of the chat bubbles: two thirds of the window, and no more than the width available
// when that is finite.
double chatBubbleMaxWidth(double windowWidth, std::optional<double> available);
// The answer content box: the bubble rule in the notebook chat, 500 units on the assistant page.
double chatAnswerMaxWidth(bool assistantPage, double windowWidth, std::optional<double> available);
