#pragma once

#include "data/models/note_model.h"

#include <QString>
#include <QWidget>

#include <functional>

class WText;
class WUiAnimation;

// The explanatory banner of the podcast and short-video export sheets: once closed for a note it
// stays closed for that note for the rest of the run (never stored). A note without an id gets a
// fresh random key each time, so its banner always shows.
class ExportSheetMixin {
public:
    explicit ExportSheetMixin(const NoteModel& note);

    bool visible() const { return m_visible; }
    const QString& id() const { return m_id; }
    // Hides the banner and remembers it for the note.
    void handleClose();

    static void clearCacheForTests();

private:
    bool m_visible = true;
    QString m_id;
};

// The banner itself: a title with a close button and a description, in a rounded box.
class ExportSheetBanner : public QWidget {
    Q_OBJECT
public:
    ExportSheetBanner(const QString& title, const QString& description, std::function<void()> onClose,
        QWidget* parent = nullptr);
    QWidget* closeButton() const { return m_close; }

    // How long hiding takes: the banner fades out, then leaves the sheet.
    static constexpr int kFadeMs = 300;
    // Fades out, then hides and deletes itself.
    void dismiss();
    bool isDismissing() const { return m_fade != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_close = nullptr;
    WUiAnimation* m_fade = nullptr;
};
