#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class CommonSheet;
class OutlineSection;
class QScrollArea;
class TemplateLimitedTextEdit;

// Edits a generated slide outline as one text. Generate closes the sheet with the trimmed text;
// a blank one is refused with a toast. Dismissed, it answers nothing.
class OutlineSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10000;

    explicit OutlineSheet(const QString& outline, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<QString>> show(QWidget* context, QString outline);

    CommonSheet* frame() const { return m_frame; }
    TemplateLimitedTextEdit* field() const { return m_field; }
    QWidget* generateButton() const { return m_generate; }
    // Generate (also Ctrl+Return in the field).
    void submit();

private:
    CommonSheet* m_frame = nullptr;
    TemplateLimitedTextEdit* m_field = nullptr;
    QWidget* m_generate = nullptr;
};

// Edits a generated slide outline slide by slide. Generate closes the sheet with the non-blank
// slides, trimmed, one per line; none left is refused with a toast. Dismissed, it answers nothing.
class OutlineListSheet : public QWidget {
    Q_OBJECT
public:
    explicit OutlineListSheet(const QStringList& slides, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<QString>> show(QWidget* context, QStringList slides);

    // The slides' texts trimmed, blanks dropped, joined with "\n".
    static QString joined(const QStringList& texts);

    CommonSheet* frame() const { return m_frame; }
    const QList<OutlineSection*>& sections() const { return m_sections; }
    QScrollArea* list() const { return m_list; }
    QWidget* generateButton() const { return m_generate; }
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButton();

    CommonSheet* m_frame = nullptr;
    QList<OutlineSection*> m_sections;
    QScrollArea* m_list = nullptr;
    QWidget* m_listHost = nullptr;
    QWidget* m_generate = nullptr;
};
