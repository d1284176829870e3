#pragma once

#include "kit/async/w_stream.h"
#include "kit/theme/w_color.h"
#include "kit/ui/w_ui_clock.h"

#include <nlohmann/json.hpp>

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;
class WContainer;
class WIcon;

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

// A text field that takes dictation: a microphone button (while the field is empty or dictation
// runs), a listening pill, and dictation that replaces the field's text as words are recognised.
// Dictation stops on the button, after `sttTimeoutMs`, past `wordLimit` words, on typing, on a tap
// into the field or anywhere outside, and at the recogniser's end or error.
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
        // With options the field's own options row takes the trailing place: a 14-unit gap.
        bool hasOptions = false;
        TrailingBuilder trailingBuilder {};
    };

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

    // Where the pill goes, in pixels from the window's top: above the view when its bottom plus
    // 1.5 pill heights passes 40% of the window's height, else over its bottom edge.
    static int indicatorTop(int viewTop, int viewBottom, int windowHeight, int pillHeight);

protected:
    struct OwnLayout { };
    // For fields that lay themselves out: they hand over their field with attachField.
    TextFieldWithSpeech(Params params, QWidget* parent, OwnLayout);
    void attachField(QLineEdit* field);
    void attachField(QPlainTextEdit* field);
    // Rebuilds the trailing place (microphone or not) after the text or dictation changed.
    void updateTrailing();
    // The trailing control goes here; subclasses with their own layout add it themselves.
    QHBoxLayout* m_row = nullptr;
    Params m_speechParams;

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> startStt();
    void onSttEvent(const Json& event);
    void showIndicator();
    void removeIndicator();
    void writeText(const QString& text);
    void userEdited();

    bool m_ownLayout = false;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    QWidget* m_trailing = nullptr;
    WContainer* m_mic = nullptr;
    bool m_micShown = false;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_starting = false;
    std::optional<WStream<Json>::Subscription> m_subscription;
    WUiTimer m_timer;
    QPointer<SttListeningIndicator> m_indicator;
};
