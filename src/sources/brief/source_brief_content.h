#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QWidget>

#include <functional>

class IAudioPlayer;

// What the brief card's content reads: the card's parameters and derived values.
struct SourceBriefContentInputs {
    SourceModel source;
    NotebookModel notebook;
    bool isNotesEmpty = true;
    WTextStyle textStyle;
    // The pane's player for an audio source; it outlives the content.
    IAudioPlayer* player = nullptr;
    std::function<void(int index, const QList<SourceImage>& images)> onTapImage {};
};

// The brief card's content for the source's type: expanded while the notebook has no notes,
// else a few lines of preview.
QWidget* buildSourceBriefContent(const SourceBriefContentInputs& inputs, QWidget* parent);

// The rows of the multiple-source card: every source in order, one line apart.
QWidget* buildSourceBriefList(const QList<SourceModel>& sources, QWidget* parent);
