#pragma once

#include "kit/async/w_stream.h"
#include "kit/models/w_option_item.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "kit/ui/w_ui_clock.h"

#include <nlohmann/json.hpp>

#include <QFrame>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;
class RotatableWidget;
class TPopupMenu;
class WIcon;
class WText;
class WUiAnimation;

// The listening pill shown while a field takes dictation.
class SttListeningIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kFill = 0xFFE3AF3C;
    explicit SttListeningIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The microphone button: the microphone while idle, a stop mark while dictation runs, the change
// cross-faded over 100 ms.
class SttMicButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 100;
    static constexpr unsigned kListeningColor = SttListeningIndicator::kFill;

    SttMicButton(double box, double icon, std::function<void()> onTap, QWidget* parent = nullptr);
    void setListening(bool listening);
    bool isListening() const { return m_listening; }
    // 0: the microphone shows; 1: the stop mark shows; between: the cross-fade.
    double progress() const;
    bool isAnimating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_box;
    WIcon* m_mic = nullptr;
    WIcon* m_stop = nullptr;
    WUiAnimation* m_switch = nullptr;
    bool m_listening = false;
    // The two glyphs drawn once per pixel ratio, then only blended while the switch runs.
    QPixmap m_micPicture;
    QPixmap m_stopPicture;
};

// What the options row draws, from the theme in force.
struct SttOptionsRowLook {
    WTextStyle labelStyle; // 13 sp, line height 1.5
    double chevronSize = 0;
    WColor chevronColor;
    double extensionIconSize = 0;
    WColor extensionColor;
    QString extensionIcon; // the asset name
    bool operator==(const SttOptionsRowLook&) const = default;
};

// A text field that takes dictation: a microphone button (while the field is empty or dictation
// runs), a listening pill, and dictation that replaces the field's text as words are recognised.
// Dictation stops on the button, after `sttTimeoutMs`, past `wordLimit` words, on typing, on a tap
// into the field or anywhere outside, and at the recogniser's end or error. With options, a row
// under the text offers them in a menu whose chevron turns half a turn while it is open.
class TextFieldWithSpeech : public QFrame {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using TrailingBuilder = std::function<QWidget*(QWidget* context, std::function<void()> startStt)>;

    struct Params {
        int maxLines = 1; // 1: a one-line field; more: a multi-line one
        std::optional<QString> hintText {};
        QWidget* prefix = nullptr;
        double paddingH = 8;
        double paddingV = 6;
        std::optional<WColor> backgroundColor {};
        double gap = 8;
        bool autofocus = false;
        bool enabled = true;
        std::function<void(const QString&)> onChanged {};
        std::function<void(const QString&)> onSubmitted {};
        std::function<void(const QString&)> onSpeechDone {};
        qint64 sttTimeoutMs = 8000;
        int wordLimit = 9999;
        // With options, an options row under the text: a menu of them, the extension button when
        // `onTapExtension` is given, and the trailing view at its end; beside the text a 14-unit gap.
        QList<WOptionItem> options {};
        std::optional<QString> selectedOptionId {};
        std::function<void(const QString&)> onOptionSelected {};
        std::function<void()> onTapExtension {};
        TrailingBuilder trailingBuilder {};
    };

    static constexpr int kChevronTurnMs = 200;
    static inline const QString kExtensionIcon = QStringLiteral("svgs/common/puzzlepiece.extension.fill.svg");

    explicit TextFieldWithSpeech(Params params, QWidget* parent = nullptr);
    ~TextFieldWithSpeech() override;

    QString text() const;
    void setText(const QString& text);
    QWidget* fieldWidget() const;
    // The microphone button, when the trailing place shows it now.
    QWidget* micButton() const;
    QWidget* trailing() const { return m_trailing; }
    SttListeningIndicator* indicator() const { return m_indicator; }
    // Dictation runs while its subscription exists (also during the 200 ms of stopping).
    bool isDictating() const { return m_subscription.has_value(); }

    // Starts dictation, or stops it when it runs.
    void _handleStartStt();
    void _handleStopStt();

    static SttOptionsRowLook resolveOptionsLook();
    // The option the row shows: the one of `selectedId`, else the first; none without options.
    static std::optional<WOptionItem> selectedOption(
        const QList<WOptionItem>& options, const std::optional<QString>& selectedId);

    // The options row and its parts; nullptr without options (or before a subclass built it).
    QWidget* optionsRow() const { return m_optionsRow; }
    TPopupMenu* optionMenu() const { return m_optionMenu; }
    QWidget* extensionButton() const { return m_extension; }
    RotatableWidget* optionChevron() const { return m_chevron; }
    // The name the options row shows.
    QString optionText() const;
    // Turns of the options chevron, 0 (closed) to 0.5 (menu open).
    double chevronTurns() const;
    // The row shows the option of `id` (the first when no option has it).
    void setSelectedOptionId(const std::optional<QString>& id);
    std::optional<QString> selectedOptionId() const { return m_speechParams.selectedOptionId; }

    // Where the pill goes, in pixels from the window's top: above the view when its bottom plus
    // 1.5 pill heights passes 40% of the window's height, else over its bottom edge.
    static int indicatorTop(int viewTop, int viewBottom, int windowHeight, int pillHeight);

protected:
    struct OwnLayout { };
    // For fields that lay themselves out: they hand over their field with attachField.
    TextFieldWithSpeech(Params params, QWidget* parent, OwnLayout);
    void attachField(QLineEdit* field);
    void attachField(QPlainTextEdit* field);
    // The options row (built once; nullptr without options), for subclasses to place. Its end
    // holds the trailing builder's view.
    QWidget* buildOptionsRow();
    // Rebuilds the trailing place (microphone or not) after the text or dictation changed.
    void updateTrailing();
    // The trailing control goes here; subclasses with their own layout add it themselves.
    QHBoxLayout* m_row = nullptr;
    Params m_speechParams;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followAvailability();
    QCoro::Task<void> startStt();
    void onSttEvent(const Json& event);
    void showIndicator();
    void removeIndicator();
    void writeText(const QString& text);
    void userEdited();
    void chooseOption(const QString& id);

    bool m_ownLayout = false;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    QWidget* m_trailing = nullptr;
    SttMicButton* m_mic = nullptr;
    QWidget* m_optionsRow = nullptr;
    TPopupMenu* m_optionMenu = nullptr;
    WText* m_optionLabel = nullptr;
    RotatableWidget* m_chevron = nullptr;
    QWidget* m_extension = nullptr;
    bool m_micShown = false;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_starting = false;
    std::optional<WStream<Json>::Subscription> m_subscription;
    WUiTimer m_timer;
    QPointer<SttListeningIndicator> m_indicator;
};
