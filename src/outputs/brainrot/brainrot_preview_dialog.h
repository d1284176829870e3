#pragma once

#include "data/models/note_model.h"

#include <QWidget>

class WVideoPlayer;

// A note's short video playing in a dialog, with download and share below it.
class BrainrotPreviewDialog : public QWidget {
    Q_OBJECT
public:
    BrainrotPreviewDialog(BrainrotModel brainrot, NoteModel note, QWidget* parent = nullptr);

    // The video's local copy when there is one, else its signed address.
    static QString sourceOf(const BrainrotModel& brainrot);

    WVideoPlayer* player() const { return m_player; }
    QWidget* closeButton() const { return m_close; }
    QWidget* downloadButton() const { return m_download; }
    QWidget* shareButton() const { return m_share; }

private:
    BrainrotModel m_brainrot;
    NoteModel m_note;
    WVideoPlayer* m_player = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_download = nullptr;
    QWidget* m_share = nullptr;
};
