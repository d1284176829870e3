#pragma once

#include "sources/wizard/source_link_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class ActionSheet;
class QLineEdit;

// The link sheets' shared part: an action sheet with a heading, a one-line field (at most 5000
// characters, focused on opening, Enter submits) and a dimmed description. The control reads
// "paste your link" while the field holds no character at all and "continue" otherwise.
class LinkUrlSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 5000;

    QLineEdit* field() const { return m_field; }
    ActionSheet* sheet() const { return m_sheet; }
    QString buttonLabel() const;
    // The control's and Enter's action.
    virtual void submit() = 0;

protected:
    struct Texts {
        QString title;
        QString heading;
        QString placeholder;
        QString description;
    };
    LinkUrlSheet(const Texts& texts, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void refreshLabel();

    ActionSheet* m_sheet = nullptr;
    QLineEdit* m_field = nullptr;
};

// Asks for a link to a video on the video site and hands back the link with its video id.
class YoutubeUrlSheet : public LinkUrlSheet {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(const YoutubeUrlData&)>;
    explicit YoutubeUrlSheet(OnSubmit onSubmit, QWidget* parent = nullptr);

    void submit() override;
    // The submit as a task (tests await it).
    QCoro::Task<void> submitTask();

private:
    OnSubmit m_onSubmit;
};

// Asks for a web address. A page is read and summarised under the loading overlay and handed
// back; a link to a file is downloaded into "webpage_assets", the sheet closes and the home page
// is asked to make a notebook of it ("WebpageNotebookCreation").
class WebsiteUrlSheet : public LinkUrlSheet {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(const WebsiteMeta&)>;
    explicit WebsiteUrlSheet(OnSubmit onSubmit, QWidget* parent = nullptr);

    void submit() override;
    QCoro::Task<void> submitTask();

    // The secure scheme in front unless the text already starts with "http" in any case.
    static QString withScheme(const QString& text);
    // Whether the address takes the file road: a text, PDF, video, audio or image name (query
    // dropped, any case), or a shared drive link.
    static bool isFileLink(const QString& url);
    // The source type of a file name: "uploaded_audio2", "image", "pdf2", else `fallback`.
    static QString fileSourceType(const QString& name, const QString& fallback = QStringLiteral("text2"));
    // The folder "webpage_assets" in the temporary directory.
    static QString assetFolder();

    // The file road; runs on after the submit returns. Public for tests.
    static QCoro::Task<void> handleFile(QPointer<WebsiteUrlSheet> sheet, QString url);

private:
    OnSubmit m_onSubmit;
};
