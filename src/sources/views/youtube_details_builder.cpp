/*
 * Fills a widget with what the caller's builder makes of a video's details, trying the source,
 * then memory, then a request, and stopping at the first that has them. The builder runs without
 * details while a request is pending or when there is no video id.
 */
#include "sources/views/youtube_details_builder.h"

#include "kit/async/spawn.h"
#include "sources/video/youtube_details.h"

#include <QPointer>
#include <QVBoxLayout>

YoutubeDetailsBuilder::YoutubeDetailsBuilder(SourceModel source, Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_builder(std::move(builder))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (std::optional<YoutubeDetailModel> own = YoutubeDetails::fromSource(m_source)) {
        show(std::move(own));
        return;
    }
    const std::optional<QString> id = YoutubeDetails::videoIdOf(m_source);
    if (!id) {
        show(std::nullopt);
        return;
    }
    if (std::optional<YoutubeDetailModel> known = YoutubeDetails::fromMemory(*id)) {
        show(std::move(known));
        return;
    }
    show(std::nullopt);
    // The request may outlive the widget, hence the weak pointer. A reply without details leaves
    // the current view in place.
    spawn(
        [self = QPointer<YoutubeDetailsBuilder>(this), id = *id]() -> QCoro::Task<void> {
            QCoro::Task<std::optional<YoutubeDetailModel>> asking = YoutubeDetails::request(id);
            std::optional<YoutubeDetailModel> details = co_await std::move(asking);
            if (self && details)
                self->show(std::move(details));
        },
        QStringLiteral("YoutubeDetailsBuilder"));
}

void YoutubeDetailsBuilder::show(std::optional<YoutubeDetailModel> details)
{
    m_details = std::move(details);
    if (m_child) {
        m_layout->removeWidget(m_child);
        m_child->hide();
        // Deletion waits for the event loop, so the old child is hidden first and does not show
        // beside its successor.
        m_child->deleteLater();
    }
    m_child = m_builder ? m_builder(this, m_details) : nullptr;
    if (m_child)
        m_layout->addWidget(m_child);
}
