#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class ActionSheet;
class WOptionSelect;
class WSettingsSection;
class WText;

// A titled block of a form: the title in "titleLargeHighlight" (left out when blank), then the
// child, `gap` vertical units apart (8 when none).
class FormSection : public QWidget {
    Q_OBJECT
public:
    FormSection(std::optional<QString> title, QWidget* child, std::optional<double> gap = std::nullopt,
        QWidget* parent = nullptr);
    // nullptr when the title is blank.
    WText* titleView() const { return m_title; }

private:
    WText* m_title = nullptr;
};

// The sheet in which the user prepares an uploaded audio or video file: the file, its language,
// translation and speaker labels. Only the duration is checked here; the wizard does the rest.
// The form map has the keys "file", "lang", "translatable", "translated_lang" and
// "show_speaker_label"; switches never touched stay absent.
class UploadAudioSheet : public QWidget {
    Q_OBJECT
public:
    // Files shown by their name; a longer one keeps its last 28 characters after "...".
    static constexpr qsizetype kMaxAudioLabelLength = 28;
    // Opened without a file, the file panel comes up this long after the first frame.
    static constexpr qint64 kAutoPickDelayMs = 500;
    // A file may be this much longer than the limit.
    static constexpr qint64 kDurationToleranceSeconds = 5;

    UploadAudioSheet(qint64 maxDurationSeconds, QVariantMap form, QWidget* parent = nullptr);

    // Opens the sheet over `context`: the form when confirmed, none when closed otherwise.
    static QCoro::Task<std::optional<QVariantMap>> show(QWidget* context, qint64 maxDurationSeconds, QVariantMap form);

    const QVariantMap& formData() const { return m_formData; }
    bool isValid() const;
    // The id of the transcription language shown: "lang", else the interface language's default;
    // the fallback language when the catalogue has neither.
    QString languageId() const;
    // The file's name, or "sheet.upload_audio.select_a_file", shortened for the file row.
    QString audioLabel() const;
    static QString shortenAudioLabel(const QString& label);

    ActionSheet* frame() const { return m_frame; }
    WOptionSelect* fileRow() const { return m_fileRow; }
    WOptionSelect* languageRow() const { return m_languageRow; }
    WSettingsSection* translationSection() const { return m_translation; }
    WSettingsSection* speakerSection() const { return m_speaker; }
    WText* hintView() const { return m_hint; }

    void handleConfirm();
    QCoro::Task<void> handleTapFile();
    QCoro::Task<void> handleTapLang();
    QCoro::Task<void> handleTapTranslation(QString id);
    void handleTapSpeaker();

private:
    void rebuild();
    QWidget* buildBody();
    void startAutoPick();

    qint64 m_maxDuration;
    QVariantMap m_formData;
    QWidget* m_host = nullptr;
    ActionSheet* m_frame = nullptr;
    WOptionSelect* m_fileRow = nullptr;
    WOptionSelect* m_languageRow = nullptr;
    WSettingsSection* m_translation = nullptr;
    WSettingsSection* m_speaker = nullptr;
    WText* m_hint = nullptr;
};
