#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

class CommonSheet;
class QLineEdit;
class QPlainTextEdit;
class WContainer;

// Edits the title and bio of the held publishing profile. Saving leaves the sheet open whatever
// the outcome; the user closes it.
class PublishEditorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitleLength = 250;
    static constexpr int kMaxBioLength = 500;
    static constexpr int kMaxBioLines = 5;

    explicit PublishEditorSheet(QWidget* parent = nullptr);

    // Sends the trimmed texts unless one is empty (a toast) or both are unchanged (the success
    // notice at once).
    QCoro::Task<void> save();

    CommonSheet* sheet() const { return m_sheet; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* bioField() const { return m_bio; }
    WContainer* saveButton() const { return m_save; }
    // Lines the bio box is tall now: its text's lines, 1 to 5.
    int bioLines() const { return m_bioLines; }

private:
    void fitBio();

    CommonSheet* m_sheet = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    WContainer* m_save = nullptr;
    int m_bioLines = 1;
    bool m_saving = false;
};
