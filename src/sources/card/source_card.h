#pragma once

#include "data/models/output.h"
#include "data/models/source_model.h"
#include "kit/theme/w_text_style.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class IAudioPlayer;
class RealtimeTranscript;
class WImage;
struct ImageItem;

namespace SourceCardRules {
// The text with the cited span (start to end, both included) wrapped in backticks, or as it is
// when not 0 <= start < end < length.
QString highlight(const QString& text, qint64 start, qint64 end);
// The shares of the row's cells: the first takes a double share with one or two shown images.
QList<int> imageCellFlex(int imageCount);
// The "+n" of the blurred third cell, or none when every image is shown.
std::optional<QString> moreLabel(int imageCount);
}

// What an SCImage is given beside its address.
struct SCImageOptions {
    std::optional<QString> cacheKey {};
    std::optional<QString> fallbackUrl {};
    std::optional<double> width {};
    std::optional<double> height {};
    std::optional<double> size {}; // 144 on the tablet layout, else 96
    std::optional<double> radius {}; // 6
    bool mask = false;
};

// One image in a box with curved corners, covering it; with `mask` a light shade at the foot.
class SCImage : public QWidget {
    Q_OBJECT
public:
    using Options = SCImageOptions;
    SCImage(QString url, Options options = {}, QWidget* parent = nullptr);

    QSizeF boxSize() const;
    double radius() const { return m_radius; }
    WImage* image() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
    Options m_options;
    double m_radius = 6;
    WImage* m_image = nullptr;
};

// The third cell when images remain unshown: the image blurred (computed once per image and
// blur), with a "+n" label and "Images" over it. It keeps its taps unless told not to.
class SourceCardMoreCell : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double sigma = 8;
        WTextStyle label;
        WTextStyle caption;
        // Whether a tap on the cell ends there, or goes on to what holds it.
        bool keepsTaps = true;
    };
    // The source card's look: blur 8, "+hidden".
    SourceCardMoreCell(const SourceImage& image, int hidden, QSizeF size, QWidget* parent = nullptr);
    SourceCardMoreCell(const SourceImage& image, QString label, QSizeF size, Style style, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    bool hasBlur() const { return !m_blurred.isNull(); }
    static int cachedBlurCount();
    static void clearBlurCache();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void takeBlur();

    QString m_cacheKey;
    QString m_label;
    QSizeF m_size;
    Style m_style;
    QImage m_blurred;
    WImage* m_source = nullptr;
};

// The cited passage of a text source as Markdown, the span shown as inline code; scrolls within
// 30 text units to the card's limit.
class SourceCardTextContent : public QWidget {
    Q_OBJECT
public:
    SourceCardTextContent(const Citation& citation, const SourceModel& source, double inset,
        double contentMaxHeight, QWidget* parent = nullptr);
    const QString& shownText() const { return m_text; }

private:
    QString m_text;
};

// The transcript of a video source with the cited segment marked; a tap opens the video there.
class SourceCardYoutubeContent : public QWidget {
    Q_OBJECT
public:
    SourceCardYoutubeContent(const Citation& citation, const SourceModel& source, double inset,
        double contentMaxHeight, QWidget* parent = nullptr);
    RealtimeTranscript* transcript() const { return m_transcript; }
    void handleTapSegment(const AudioTranscript& segment);

private:
    SourceModel m_source;
    RealtimeTranscript* m_transcript = nullptr;
};

// The player and transcript of an audio source; its own player lives as long as the view. Found
// by its key (`keyOf`) so note links can seek it.
class SourceCardAudioContent : public QWidget {
    Q_OBJECT
public:
    SourceCardAudioContent(const Citation& citation, const SourceModel& source, double inset,
        double contentMaxHeight, QWidget* parent = nullptr);
    ~SourceCardAudioContent() override;

    static QString keyOf(const SourceModel& source, const Citation& citation);
    // The view shown under the key, or nullptr.
    static SourceCardAudioContent* find(const QString& key);

    // Moves the player to the second and plays once the seek is done.
    void handleSeek(qint64 seconds);
    IAudioPlayer* player() const { return m_player.get(); }
    qint64 positionMs() const { return m_positionMs; }
    RealtimeTranscript* transcript() const { return m_transcript; }
    QWidget* playerBar() const { return m_bar; }

private:
    QString m_key;
    std::unique_ptr<IAudioPlayer> m_player;
    qint64 m_positionMs = 0;
    RealtimeTranscript* m_transcript = nullptr;
    QWidget* m_bar = nullptr;
};

// One cited passage of a source in the form of its type, with the source's date below. A
// citation's start and end are character positions of a text (end included), else milliseconds.
class SourceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInset = 16;

    SourceCard(Citation citation, std::optional<SourceModel> source, double contentMaxHeight,
        QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    const QString& footerText() const { return m_footer; }
    // The image cells in order (the blurred one included) of an image source.
    QList<QWidget*> imageCells() const { return m_cells; }
    // Opens the preview over every image at `index`; nothing without a navigator.
    void handleTapImage(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildImages(double contentMaxHeight);
    QWidget* buildWeb();

    Citation m_citation;
    std::optional<SourceModel> m_source;
    QWidget* m_content = nullptr;
    QString m_footer;
    QList<QWidget*> m_cells;
};
