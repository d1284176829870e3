#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/theme/w_color.h"
#include "ui_kit/controls/image_item.h"

#include <QMarginsF>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class RealtimeTranscript;
class WImage;
class WMasonryLayout;
class YoutubeDetailsBuilder;
struct YoutubeDetailModel;

namespace SourceDetailsRules {
// "12 Pages - 2.0 KB": the page count and the byte size, each when set.
QString pdfInfoLine(const SourceModel& source);
// Grid columns for a window of `width` (design units): one per 343, at least 1.
int gridColumns(double width);
// The preview items of a source's images: display address, cached, fallback, stored url as key.
QList<ImageItem> previewItems(const QList<SourceImage>& images);
}

// The cover tile of a PDF source: the cover cached under its key, or the default picture at
// 32/74 of the tile.
class PdfFileImage : public QWidget {
    Q_OBJECT
public:
    PdfFileImage(std::optional<QString> cacheKey, std::optional<QString> url, double size = 32,
        QWidget* parent = nullptr);
    WImage* image() const { return m_image; }
    bool showsDefault() const { return m_default; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    bool m_default = true;
    WImage* m_image = nullptr;
};

// The link block of a video source: thumbnail, title and author once details are known, else a
// plain link button.
class SourceYoutubeUrl : public QWidget {
    Q_OBJECT
public:
    using SubtitleBuilder = std::function<QWidget*(const YoutubeDetailModel& details)>;
    SourceYoutubeUrl(SourceModel source, std::optional<QMarginsF> padding = std::nullopt,
        SubtitleBuilder subtitleBuilder = {}, std::optional<WColor> background = std::nullopt,
        QWidget* parent = nullptr);
    YoutubeDetailsBuilder* builder() const { return m_builder; }

private:
    QWidget* build(QWidget* parent, const std::optional<YoutubeDetailModel>& details);

    SourceModel m_source;
    SubtitleBuilder m_subtitleBuilder;
    std::optional<WColor> m_background;
    YoutubeDetailsBuilder* m_builder = nullptr;
};

// The masonry grid of a source's images, each tile with a round delete button at its corner. The
// columns follow the window's width: one per 343 units, at least 1.
class SourceImageGrid : public QWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(int index, const QList<SourceImage>& images)>;
    using OnDelete = std::function<void(const SourceImage& image, int index, const QList<SourceImage>& images)>;
    SourceImageGrid(QList<SourceImage> images, OnTap onTap, OnDelete onDelete, QWidget* parent = nullptr);
    WMasonryLayout* grid() const { return m_grid; }
    int columns() const;
    QList<QWidget*> tiles() const { return m_tiles; }
    QList<QWidget*> deleteButtons() const { return m_deleteButtons; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build(int columns);
    void fitColumns();

    QList<SourceImage> m_images;
    OnTap m_onTap;
    OnDelete m_onDelete;
    QWidget* m_body = nullptr;
    WMasonryLayout* m_grid = nullptr;
    QList<QWidget*> m_tiles;
    QList<QWidget*> m_deleteButtons;
};

// The video-link view: the link block, then the transcript under the hashtags; a row opens the
// video at its start.
class YoutubeContent : public QWidget {
    Q_OBJECT
public:
    YoutubeContent(SourceModel source, QMarginsF padding, NotebookModel notebook, QWidget* parent = nullptr);
    SourceYoutubeUrl* linkBlock() const { return m_link; }
    RealtimeTranscript* transcript() const { return m_transcript; }
    void handleTapTimeLine(const AudioTranscript& segment);

private:
    SourceModel m_source;
    SourceYoutubeUrl* m_link = nullptr;
    RealtimeTranscript* m_transcript = nullptr;
};

// The full content view of one source, one layout per type.
class SourceDetails : public QWidget {
    Q_OBJECT
public:
    enum class Layout { audio, youtube, image, web, pdf, text };
    using OnTapSpeakers = std::function<void(const QString& name, int index, const QStringList& names)>;
    using OnDeleteImage = SourceImageGrid::OnDelete;

    SourceDetails(SourceModel source, NotebookModel notebook, QMarginsF padding, OnTapSpeakers onTapSpeakers,
        OnDeleteImage onDeleteImage, double height, QWidget* parent = nullptr);

    static Layout layoutOf(const SourceModel& source);
    Layout layout() const { return m_layout; }
    // The content view of the audio and video layouts, the scrolling column's blocks of the others.
    QWidget* content() const { return m_content; }
    QList<QWidget*> blocks() const { return m_blocks; }
    SourceImageGrid* imageGrid() const { return m_grid; }
    // What the PDF layout shows under the title.
    const QString& infoLine() const { return m_infoLine; }

    void handleTapImage(int index, const QList<SourceImage>& images);
    // The preview over `images` from `index`, with deletion; nothing without a navigator.
    static void openImagePreview(const SourceModel& source, int index, const QList<SourceImage>& images);
    QCoro::Task<void> handleDeleteImage(SourceImage image, int index, QList<SourceImage> images);

private:
    QWidget* snippet(bool always);
    QWidget* section(QLatin1StringView titleKey, const QString& text, bool untrusted);
    void buildText();
    void buildWeb();
    void buildPdf();
    void buildImage();

    SourceModel m_source;
    NotebookModel m_notebook;
    QMarginsF m_padding;
    OnDeleteImage m_onDeleteImage;
    Layout m_layout;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_blocks;
    SourceImageGrid* m_grid = nullptr;
    QString m_infoLine;
};
