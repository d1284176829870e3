#pragma once

#include "data/models/note_model.h"

#include <QWidget>

class NoteMixin;
class PageLayout;

// What the quiz and flash-card pages share.

// A layer that takes every press, release and scroll over what lies beneath it.
class StudyTouchBlocker : public QWidget {
    Q_OBJECT
public:
    explicit StudyTouchBlocker(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// An empty box whose one child is replaced as the page redraws.
QWidget* studyHolder();
// The store's copy of a synced note, else `note`.
NoteModel studyDisplayedNote(const NoteModel& note);
// A deck page's title and header menu; the menu is built again only when what it shows changes.
struct StudyHeader {
    // The holder the menu lives in, given to the page layout as its suffix.
    QWidget* tailing = studyHolder();
    QString tailingKey;
    void refresh(PageLayout* layout, NoteMixin* notes, const NoteModel& shown);
};
// A deck page: the card centred in a vertical scroll with side margins.
QWidget* studyCardPage(QWidget* card);
