#pragma once

#include "kit/theme/w_color.h"
#include "kit/ui/w_leave_guard.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class CommonSheet;
class QPlainTextEdit;
class WConfigProvider;
class WContainer;
class WIcon;
class WText;

// A sheet for typing or editing one long text: the field, a paste button, a live counter against
// the maximum length (a tap on it clears the field) and a submit button. It hands the trimmed text
// back in a copy of the map it was given; it never closes itself, its caller pops it.
class TextSheet : public QWidget, public WLeaveGuard {
    Q_OBJECT
public:
    // The maximum when neither the caller nor the configuration gives one.
    static constexpr qsizetype kFallbackMaxLength = 5000;
    // The remote-configuration key of the maximum and its built-in default.
    static constexpr const char* kConfigMaxLengthKey = "text_source_max_length";
    static constexpr qsizetype kConfigMaxLengthDefault = 100000;
    static constexpr quint32 kOverColor = 0xFFFF3B30;

    struct Params {
        // Its "text" entry is the initial text; the result is a copy of it.
        QVariantMap data {};
        std::optional<qsizetype> maxLength {};
        // Default: the translation of "common.text".
        std::optional<QString> title {};
        bool autofocus = false;
        // Leaving with the text changed asks "Save changes?" first (editing a text that exists).
        bool askToSaveChanges = false;
        std::function<void(const QVariantMap& result)> onSubmit {};
    };

    // The counter's text and colour for a text of `length` against `maxLength`.
    struct CounterLook {
        QString text;
        WColor color;
        bool over = false;
        bool operator==(const CounterLook&) const = default;
    };

    explicit TextSheet(Params params, QWidget* parent = nullptr);

    // The given maximum; else the configuration's value while a configuration holder is found;
    // else kFallbackMaxLength.
    static qsizetype effectiveMaxLength(std::optional<qsizetype> maxLength, const WConfigProvider* config);
    // The maximum in force now (the configuration is looked up again at every call).
    qsizetype maxLength() const;
    static CounterLook resolveCounter(qsizetype length, qsizetype maxLength);
    // The submit button's label: "common.save" in English, else "common.continue_btn_text".
    static QString submitText();

    CommonSheet* sheet() const { return m_sheet; }
    QPlainTextEdit* editor() const { return m_editor; }
    WText* counter() const { return m_counter; }
    WIcon* clearIcon() const { return m_clearIcon; }
    QWidget* pasteButton() const { return m_paste; }
    QWidget* counterButton() const { return m_counterButton; }
    WContainer* submitButton() const { return m_button; }

    // What the submit button does: refuses a blank or too long text with a toast, else reports.
    void submit();
    // What the paste button does: the clipboard's text replaces the whole field.
    QCoro::Task<void> paste();
    // With `askToSaveChanges` and the text changed: "Save and exit" submits (the caller closes
    // the sheet), "Exit without saving" leaves, anything else stays.
    QCoro::Task<bool> canLeave() override;

    // As tall as its route allows: the field fills the height.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void refreshCounter();

    Params m_params;
    CommonSheet* m_sheet = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    WText* m_counter = nullptr;
    WIcon* m_clearIcon = nullptr;
    QWidget* m_paste = nullptr;
    QWidget* m_counterButton = nullptr;
    WContainer* m_button = nullptr;
    bool m_focused = false;
};
