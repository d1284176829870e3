#pragma once

#include "data/models/source_model.h"
#include "data/models/youtube_detail_model.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// Shows what the caller builds from a video source's details: at once from the source when it
// holds them, else from this process's stored details or the shared request, with none while
// waiting and when nothing could be had.
class YoutubeDetailsBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent, const std::optional<YoutubeDetailModel>& details)>;

    YoutubeDetailsBuilder(SourceModel source, Builder builder, QWidget* parent = nullptr);

    const SourceModel& source() const { return m_source; }
    // The details the current view was built with.
    const std::optional<YoutubeDetailModel>& details() const { return m_details; }

private:
    void show(std::optional<YoutubeDetailModel> details);

    SourceModel m_source;
    Builder m_builder;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_child = nullptr;
    std::optional<YoutubeDetailModel> m_details;
};
