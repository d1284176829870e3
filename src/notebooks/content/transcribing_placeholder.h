#pragma once

#include "data/models/source_model.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class ProgressBar;
class QVBoxLayout;
class WAutoRefreshMixin;
class WText;

// Stands in for the notes while an audio notebook's audio is compressed, uploaded or transcribed:
// the stage, what happens in it, a smoothed progress bar and a refresh button. It reads the stage
// again every second while shown.
class TranscribingPlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Lines {
        QLatin1StringView heading;
        QList<QLatin1StringView> lines;
        // Keys the group of lines, so a stage change is a new group.
        qint64 stage = 0;
    };

    TranscribingPlaceholder(std::optional<SourceModel> source, std::function<void()> onRefresh, QWidget* parent = nullptr);

    void setSource(std::optional<SourceModel> source);
    const std::optional<SourceModel>& source() const { return m_source; }
    ProgressBar* progressBar() const { return m_bar; }
    const Lines& shownLines() const { return m_lines; }

    // Whether the audio waits after a failed upload, and whether a pass will try it again by itself.
    enum class UploadWait { none, retrying, stopped };

    // Translation keys of the heading and lines for the source's stage at `secondOfMinute`
    // (the lines of stage 4 alternate through the minute); the estimated minutes are their count.
    // An upload that waits says so instead of its stage.
    static Lines linesFor(
        const std::optional<SourceModel>& source, int secondOfMinute, UploadWait wait = UploadWait::none);
    // How the source's upload waits, as the transcription job knows it.
    static UploadWait uploadWaitOf(const std::optional<SourceModel>& source);
    // Minutes the transcription is expected to take: from the audio's duration (10 s when
    // unknown), 5 without a source.
    static int estimatedMinutes(const std::optional<SourceModel>& source);
    static double progressOf(const std::optional<SourceModel>& source);

    // Reads the stage and the clock again.
    void redraw();

private:
    std::optional<SourceModel> m_source;
    std::function<void()> m_onRefresh;
    Lines m_lines;
    bool m_linesBuilt = false;
    WText* m_heading = nullptr;
    QWidget* m_lineGroup = nullptr;
    QVBoxLayout* m_column = nullptr;
    ProgressBar* m_bar = nullptr;
    WAutoRefreshMixin* m_refresher = nullptr;
};

// The placeholder's refresh: without a transcription record one pass is queued and a hint shown;
// with one a pass runs at once under the loading indicator. Failures leave the source as it was.
QCoro::Task<void> refreshTranscribe(std::optional<SourceModel> first);
