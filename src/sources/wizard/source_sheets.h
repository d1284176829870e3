#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class WText;
class WContainer;

// A plain text sheet for typed or pasted source text: title, a multi-line field with a character
// count, and a submit button. It refuses an empty entry and one longer than the limit; it submits
// the trimmed text.
class SourceTextSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QString text {};
        qsizetype maxLength = 0;
        bool autofocus = false;
        std::function<void(const QString& text)> onSubmit {};
    };
    explicit SourceTextSheet(Params params, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    WText* counter() const { return m_counter; }
    WContainer* submitButton() const { return m_button; }
    // Runs the submit button's checks.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshCounter();

    Params m_params;
    QPlainTextEdit* m_editor = nullptr;
    WText* m_counter = nullptr;
    WContainer* m_button = nullptr;
};

// A plain one-line link sheet: title, hint, a field and a submit button. Submits the trimmed link;
// an empty one is refused.
class SourceLinkSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString description;
        QString placeholder;
        std::function<void(const QString& link)> onSubmit {};
    };
    explicit SourceLinkSheet(Params params, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    void submit();

private:
    Params m_params;
    QLineEdit* m_field = nullptr;
};
