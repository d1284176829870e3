#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>
#include <utility>

class WWaveForm;
class TitleSheet;

// The bottom sheet that restricts a new note to a stretch of the notebook's recording: the
// waveform with a range selector and "continue". Its result is the range (start, end) in
// milliseconds, none when dismissed or when no range was reported.
class ClipSummarySheet : public QWidget {
    Q_OBJECT
public:
    using Range = std::pair<double, double>;

    ClipSummarySheet(qint64 durationSeconds, std::optional<QString> audioPath, QWidget* parent = nullptr);

    // Opens the sheet over `context`; completes when it closes.
    static QCoro::Task<std::optional<Range>> show(
        QWidget* context, qint64 durationSeconds, std::optional<QString> audioPath);

    const std::optional<Range>& range() const { return m_range; }
    WWaveForm* waveForm() const { return m_waveForm; }
    QWidget* continueButton() const { return m_continue; }
    TitleSheet* frame() const { return m_frame; }
    // "continue": closes the sheet with the kept range.
    void submit();

private:
    std::optional<Range> m_range;
    WWaveForm* m_waveForm = nullptr;
    QWidget* m_continue = nullptr;
    TitleSheet* m_frame = nullptr;
};
