#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class PageLayout;
class TReorderableWrap;

// Edits the hashtags of one notebook on a working copy: chips to remove or drag into a new order,
// a "+" chip for the new-hashtag sheet, and "common.save", which hands the copy to `onSubmit`.
// Nothing reaches the notebook before that.
class NotebookHashtagPage : public QWidget {
    Q_OBJECT
public:
    // How long after its first frame a page opened to add a tag opens the sheet.
    static constexpr int kAddSheetDelayMs = 200;

    struct Params {
        QStringList tags {};
        // The user's vocabulary offered in the sheet (empty while automatic tagging is off).
        QStringList options {};
        // Opens the new-hashtag sheet at once.
        bool isAdd = false;
        std::function<void(const QStringList&)> onSubmit {};
    };
    explicit NotebookHashtagPage(Params params, QWidget* parent = nullptr);

    const QStringList& tags() const { return m_tags; }
    int changeCount() const { return m_changeCount; }

    // Appends the hashtag, taking an equal one out of its old place first.
    void addTag(const QString& tag);
    // Takes the tag out at `from` and puts it at `to` (last when `to` is past the end).
    void moveTag(int from, int to);
    void save();
    // Back to where the page came from.
    void closePage();

    QCoro::Task<void> handleDelete(QString tag);
    QCoro::Task<void> openNewHashtagSheet();

    PageLayout* pageLayout() const { return m_layout; }
    TReorderableWrap* chips() const;
    QWidget* saveButton() const { return m_saveButton; }

private:
    void rebuildChips();

    Params m_params;
    QStringList m_tags;
    int m_changeCount = 0;
    PageLayout* m_layout = nullptr;
    QWidget* m_cardHolder = nullptr;
    QPointer<TReorderableWrap> m_chips;
    QWidget* m_saveButton = nullptr;
};
