#pragma once

#include "kit/models/w_option_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class CollapsedTextField;
class QTextDocument;
class TitleSheet;
class WOptionSelect;

// What the quiz and flash-card options sheet answers, as texts ("count" "5"); unset values were
// not chosen.
struct QuizCustomOptions {
    std::optional<QString> count;
    std::optional<QString> language;
    std::optional<QString> input;
};

// The options of a quiz or flash-card set before it is made: how many, in which language and
// with what instruction. It answers the texts chosen when Continue is pressed, nothing when
// dismissed; it sends nothing itself.
class QuizCustomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinCount = 5;
    static constexpr double kPickerHeight = 240;

    // `type` "quiz", anything else counts as flash cards.
    QuizCustomSheet(
        QString type, std::optional<QString> language, std::optional<QString> input, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QuizCustomOptions>> show(
        QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input);

    // The given language; else the last output language; else the app language's option; else
    // the interface language's tag.
    static QString initialLanguage(const std::optional<QString>& given);
    // One option per count from 5 to `max`.
    static QList<WOptionItem> countOptions(bool isQuiz, qint64 max);
    static QString countLabel(bool isQuiz, const QString& count);

    bool isQuiz() const { return m_isQuiz; }
    const QuizCustomOptions& data() const { return m_data; }
    QString languageLabel() const;

    WOptionSelect* countSelect() const { return m_countSelect; }
    WOptionSelect* languageSelect() const { return m_languageSelect; }
    CollapsedTextField* instruction() const { return m_instruction; }
    QTextDocument* document() const { return m_document; }
    QWidget* continueButton() const { return m_continue; }
    TitleSheet* frame() const { return m_frame; }

    QCoro::Task<void> handleTapCount();
    QCoro::Task<void> handleTapLanguage();
    // Continue: closes with the options, then keeps the language for next time.
    void submit();

private:
    void rebuildSelects();

    bool m_isQuiz;
    QuizCustomOptions m_data;
    QTextDocument* m_document = nullptr;
    QWidget* m_countHost = nullptr;
    QWidget* m_languageHost = nullptr;
    WOptionSelect* m_countSelect = nullptr;
    WOptionSelect* m_languageSelect = nullptr;
    CollapsedTextField* m_instruction = nullptr;
    QWidget* m_continue = nullptr;
    TitleSheet* m_frame = nullptr;
};
