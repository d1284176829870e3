#pragma once

#include "data/models/note_model.h"

#include <QPointer>
#include <QWidget>

class WSwitch;

// The web-share card at the top of a note's export sheet: share or copy the note's web link,
// and the switch that lets anyone with the link read the note (share_stat bit 0x1). A note
// whose sharing was never chosen becomes web-sharable as soon as the card is built. Without a
// web link (no web host set) the card only says that web links are unavailable.
class NoteCardShare : public QWidget {
    Q_OBJECT
public:
    explicit NoteCardShare(NoteModel note, QWidget* parent = nullptr);

    const NoteModel& note() const { return m_note; }
    QString link() const { return m_link; }
    QWidget* shareTile() const { return m_shareTile; }
    // Both null while the link is unavailable.
    QWidget* copyButton() const { return m_copy; }
    QWidget* accessTile() const { return m_accessTile; }
    // The group of the two rows; null while the link is unavailable.
    QWidget* section() const { return m_section; }
    WSwitch* accessSwitch() const;

    // Flips bit 0x1 of share_stat, redraws and saves it without touching the updated time.
    void toggle();

signals:
    void noteChanged(const NoteModel& note);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeSwitch();
    void track(const QString& type);

    NoteModel m_note;
    QString m_link;
    QWidget* m_shareTile = nullptr;
    QWidget* m_copy = nullptr;
    QWidget* m_accessTile = nullptr;
    QWidget* m_switchHolder = nullptr;
    QWidget* m_section = nullptr;
    QPointer<QWidget> m_switch;
};
