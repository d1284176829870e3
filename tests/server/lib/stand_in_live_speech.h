#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace testserver {

// What the stand-in live recognisers "hear": one segment of stand-in text per `secondsPerSegment`
// of audio received on a connection, its partial result due halfway through the segment's audio
// and its final result at the end of it. Times count from the connection's first audio.
class StandInLiveSpeech {
public:
    struct Word {
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString text;
    };
    struct Result {
        qint64 segment = 0; // from 0
        bool final = false;
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString transcript;
        QList<Word> words;
    };

    // 0 turns it off: nothing is ever due.
    double secondsPerSegment = 0;

    bool isOn() const { return secondsPerSegment > 0; }
    // The results that fell due while the audio of a connection grew from `before` to `after`
    // bytes, at `bytesPerSecond`; in order.
    QList<Result> due(qint64 before, qint64 after, qint64 bytesPerSecond) const;
    // The text of a segment: the first words only while partial.
    static QString transcript(qint64 segment, bool final);
};

} // namespace testserver
