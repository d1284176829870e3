#pragma once

#include "data/models/template_model.h"
#include "kit/models/w_option_item.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class PageLayout;
class QLineEdit;
class WContainer;
class WOptionSelect;

// A plain-text field that holds at most `maxLength` characters: typing or pasting past the
// limit keeps only what fits.
class TemplateLimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TemplateLimitedTextEdit(int maxLength, QWidget* parent = nullptr);
    int maxLength() const { return m_maxLength; }
    // Replaces the text, cut to the limit.
    void setLimitedText(const QString& text);

private:
    void trimLastChange();

    int m_maxLength;
    int m_changeEnd = 0;
    bool m_trimming = false;
};

// The page on which the user writes or changes a template: language, title (at most 250
// characters) and prompt (at most 10000). Saving checks the input and hands a new template to
// `onSubmit` with the page as context; the caller stores it and closes the page.
class TemplatePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleMaxLength = 250;
    static constexpr int kPromptMaxLength = 10000;
    static inline const QString kDefaultLanguageId = QStringLiteral("en-US");

    using OnSubmit = std::function<void(QWidget* context, const TemplateModel& result)>;
    TemplatePage(std::optional<TemplateModel> template_, OnSubmit onSubmit, QWidget* parent = nullptr);

    // Refuses a blank title or an empty prompt with a toast.
    void handleSubmit();
    // Back to the template's own values, its language possibly none.
    void handleReset();
    // The options sheet of the languages, without the default entry.
    QCoro::Task<void> handleTapLanguage();
    // Closes the page wherever it is shown.
    void closePage();

    // The language row shown: the default entry for the empty id, none for an unknown one.
    std::optional<WOptionItem> language() const;
    const std::optional<QString>& languageId() const { return m_languageId; }
    const QString& templateType() const { return m_templateId; }
    // The label of the language option.
    QString languageLabel() const;
    // The language and title collapse while the prompt is being typed into with an on-screen
    // keyboard up; a desktop has none.
    static bool collapsesHeader(bool promptFocused, bool keyboardVisible) { return promptFocused && keyboardVisible; }
    static bool isKeyboardVisible();

    PageLayout* pageLayout() const { return m_layout; }
    QLineEdit* titleField() const { return m_title; }
    TemplateLimitedTextEdit* promptField() const { return m_prompt; }
    WOptionSelect* languageSelect() const { return m_languageSelect; }
    QWidget* titleSection() const { return m_titleSection; }
    WContainer* resetButton() const { return m_reset; }
    WContainer* saveButton() const { return m_save; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildLanguage();
    void refreshCollapse();

    std::optional<TemplateModel> m_template;
    OnSubmit m_onSubmit;
    QString m_templateId;
    std::optional<QString> m_languageId;
    PageLayout* m_layout = nullptr;
    QLineEdit* m_title = nullptr;
    TemplateLimitedTextEdit* m_prompt = nullptr;
    QWidget* m_languageHost = nullptr;
    WOptionSelect* m_languageSelect = nullptr;
    QWidget* m_titleSection = nullptr;
    WContainer* m_reset = nullptr;
    WContainer* m_save = nullptr;
};
