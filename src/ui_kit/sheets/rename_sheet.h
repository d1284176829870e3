#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActionSheet;
class QLineEdit;
class WContainer;

// One line of text in an action sheet: heading, field and note, 6 units apart, with the confirm
// button at the foot. The button is highlighted while the field holds text; either look submits,
// and so does Return. The sheet never closes itself: callers pop it from their callback, or keep
// it open to let the user correct the text.
class TextEntrySheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 5000;
    // The rounded, lightly tinted box of the sheets' text fields, as a style sheet for `type`
    // ("QLineEdit", "QPlainTextEdit").
    static QString fieldStyle(const char* type);

    QLineEdit* field() const { return m_field; }
    ActionSheet* sheet() const { return m_sheet; }
    // The confirm button of the sheet as built now.
    WContainer* confirmButton() const;
    bool isHighlighted() const { return m_highlighted; }
    const QString& title() const { return m_frame.title; }
    void submit();

protected:
    struct Frame {
        QString title {};
        std::optional<QString> label {};
        std::optional<QString> note {};
        QString initialText {};
        QString placeholder {};
        std::optional<QString> confirmLabel {};
        int maxLength = kMaxLength;
        // Shown under the note; the sheet takes ownership.
        QWidget* extra = nullptr;
        // The confirm button does nothing while the field is empty (Return still submits).
        bool confirmNeedsText = false;
    };
    TextEntrySheet(Frame frame, QWidget* parent);
    // Receives the field's text as typed; refuses it or hands it on.
    virtual void handleSubmit(const QString& text) = 0;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildSheet();

    Frame m_frame;
    QWidget* m_body = nullptr;
    QLineEdit* m_field = nullptr;
    ActionSheet* m_sheet = nullptr;
    bool m_highlighted = false;
    bool m_focused = false;
};

// Asks for one line of text (a title, a folder or speaker name) and hands it on trimmed and
// non-empty; an empty confirm shows the required-field toast.
class RenameSheet : public TextEntrySheet {
    Q_OBJECT
public:
    struct Params {
        QString title {}; // also the subject of the default required-field toast
        std::optional<QString> label {};
        std::optional<QString> note {};
        QString initialText {};
        QString placeholder {};
        std::optional<QString> requiredMessage {};
        std::optional<QString> confirmLabel {}; // default "common.continue_btn_text"
        std::function<void(const QString&)> onSubmit {};
    };
    explicit RenameSheet(Params params, QWidget* parent = nullptr);

    // The toast of an empty confirm: the given message, else "sheet.rename.please_name_your_x"
    // with the title in lower case.
    static QString requiredToast(const QString& title, const std::optional<QString>& requiredMessage);

protected:
    void handleSubmit(const QString& text) override;

private:
    std::optional<QString> m_requiredMessage;
    std::function<void(const QString&)> m_onSubmit;
};

// Asks for one new hashtag and hands it on with a single "#" in front.
class TagSheet : public TextEntrySheet {
    Q_OBJECT
public:
    static constexpr int kMaxTagLength = 50;

    struct Check {
        std::optional<QString> tag {}; // what the callback receives
        std::optional<QLatin1StringView> toastKey {}; // the refusal shown instead
        bool operator==(const Check&) const = default;
    };

    explicit TagSheet(std::function<void(const QString&)> onSubmit, QWidget* parent = nullptr);
    // The typed text judged: nothing for blanks, a refusal for a comma (checked first) or more
    // than 50 characters before the "#", else the tag.
    static Check check(const QString& text);

protected:
    void handleSubmit(const QString& text) override;

private:
    std::function<void(const QString&)> m_onSubmit;
};
