#pragma once

#include "shell/services/export_services.h"

// The export services the lower subsystems reach: Markdown to styled HTML and to PDF with the
// share flows, the picture stamp, the Markdown view and the publishing profile with its pages.
class MdExportServices : public ExportServices {
    Q_OBJECT
public:
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true) override;
    QCoro::Task<QByteArray> addWatermark(QByteArray image) override;
    // The Markdown editor page over `context`, as a page of its own.
    QCoro::Task<void> editMarkdown(QWidget* context, QString title, QString text, MarkdownEditorSave onSave) override;
    // `date`: ISO-8601 text; empty or unreadable, no date.
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title,
        QString fileName, bool withWatermark) override;
    QCoro::Task<void> convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date,
        std::optional<QString> title, QString fileName, bool withWatermark) override;
    QCoro::Task<QByteArray> convert(QString markdown, std::optional<QString> date, std::optional<QString> title,
        bool withWatermark, bool printLayout) override;
    // MyMarkdown in the body style unless given; untrusted text shows its HTML as text.
    QWidget* buildMarkdownView(const MarkdownViewParams& params, QWidget* parent) override;
    void setMarkdownText(QWidget* view, const QString& text) override;

    // Through PublishProfileProvider; none while the holder cannot be reached.
    QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() override;
    std::optional<PublishProfileModel> currentPublishProfile() const override;
    QCoro::Task<std::optional<PublishProfileModel>> getPublishProfile() override;
    QCoro::Task<bool> showPublishNamespacePage(QWidget* context) override;
    QCoro::Task<std::optional<QString>> showPublishOptionsSheet(QWidget* context) override;
    QCoro::Task<void> showPublishDetailsPage(QWidget* context, std::optional<PostModel> post) override;

    // The share sheets of a notebook, its transcript and a live transcript.
    void showNotebookShareSheet(
        QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source) override;
    QCoro::Task<void> showFullNotebookShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) override;
    QCoro::Task<void> showTranscriptShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) override;
    QWidget* buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent) override;
};
