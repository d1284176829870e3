#pragma once

#include "data/models/audio_transcript.h"

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

// A text shaped and broken into lines once, then drawn as QPainter::drawText(box, flags, text)
// draws it: the same lines at the same places, without shaping it again at each paint.
class TranscriptShapedText {
public:
    TranscriptShapedText();
    // Lines break at word boundaries within `wrapWidth`; without one only line separators break.
    TranscriptShapedText(QString text, const QFont& font, std::optional<double> wrapWidth,
        Qt::LayoutDirection direction = Qt::LeftToRight);
    TranscriptShapedText(TranscriptShapedText&&) noexcept;
    TranscriptShapedText& operator=(TranscriptShapedText&&) noexcept;
    ~TranscriptShapedText();

    // The size drawText reports for the text in a box of the wrap width.
    QSizeF size() const { return m_size; }
    int lineCount() const;
    // `flags` takes the horizontal and vertical alignment flags.
    void draw(QPainter* painter, const QRectF& box, int flags) const;

private:
    std::unique_ptr<QTextLayout> m_layout; // none for an empty text, which draws nothing
    QSizeF m_size;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
};

// The fonts and colours of the transcript rows.
struct TranscriptRowStyles {
    QFont content;
    QColor contentColor;
    QFont translation;
    QColor translationColor;
    QFont timeline;
    QColor timelineColor;
    QFont speaker;
    QColor speakerColor;
};

// Where the parts of a row go, in the row's own coordinates.
struct TranscriptRowGeometry {
    QRectF chip; // empty without a speaker
    QRectF timeline;
    QRectF content;
    QRectF divider; // empty without a translation
    QRectF translation;
    int height = 0;
};

// What shapes a row besides its segment and width.
struct TranscriptRowShape {
    bool showSpeaker = true;
    double gap = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// One row shaped for one width: its geometry and its texts, ready to draw.
struct TranscriptRowLayout {
    TranscriptRowGeometry geometry;
    QChar chipLetter;
    TranscriptShapedText letter;
    TranscriptShapedText speaker;
    TranscriptShapedText time;
    TranscriptShapedText content;
    TranscriptShapedText translation;
    // The fonts it was shaped with: a change of them shapes the row again.
    QFont contentFont;
    QFont translationFont;

    // Shapes every text of the row. `heightOnly` shapes only what the height depends on (the
    // content and the translation), leaving the timeline's texts empty.
    static std::unique_ptr<TranscriptRowLayout> build(const AudioTranscript& segment, int width,
        const TranscriptRowStyles& styles, const TranscriptRowShape& shape, bool heightOnly = false);
};

// Guesses a row's height from the lengths of its texts, without shaping them: what a list shows
// for rows nobody has measured yet. The font metrics are read once, not per row.
class TranscriptRowEstimate {
public:
    TranscriptRowEstimate() = default;
    TranscriptRowEstimate(const TranscriptRowStyles& styles, const TranscriptRowShape& shape);
    int height(const AudioTranscript& segment, int width) const;
    // Takes a measured row's line counts as a better guess of how many characters fill a line.
    void learn(const AudioTranscript& segment, const TranscriptRowLayout& measured, int width);

private:
    struct Text {
        double line = 0; // height of a line
        double leading = 0;
        double minimum = 0; // what an empty text takes
        double charWidth = 0; // average advance
        // Of measured texts of several lines: their characters and their lines but half the last.
        double chars = 0;
        double lines = 0;
    };
    static double textHeight(const Text& text, qsizetype chars, double width, bool learned);
    static void learnText(Text& text, qsizetype chars, int lines);

    TranscriptRowShape m_shape;
    Text m_content;
    Text m_translation;
    double m_timeline = 0;
    int m_learnedWidth = -1;
};
