#pragma once

#include <QList>
#include <QString>

// One recognised word; times in seconds from the start of the decoder's timeline.
struct WSpeechWord {
    QString text;
    double start = 0;
    double duration = 0;
    double confidence = 0;
};

// What the decoder heard: while speech goes on, the words so far (no times); at the end of
// speech, the utterance with its words' times and confidences.
struct WSpeechResult {
    QString text;
    QList<WSpeechWord> words;
    bool isFinal = false;
};
