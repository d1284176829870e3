#pragma once

#include "ui_kit/controls/image_item.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QStackedLayout;
class WImage;

// A full-window gallery of images, one per viewport width, opened at a position: back, share
// and, when offered, delete (asked first; the last image closes the page). The opener's list is
// never changed: the page works on its own copy, made when it is first shown.
class ImagePreviewPage : public QWidget {
    Q_OBJECT
public:
    using OnDelete = std::function<void(const ImageItem& item)>;

    ImagePreviewPage(QList<ImageItem> images, int initialIndex, bool deletable, OnDelete onDelete = {},
        QWidget* parent = nullptr);
    ~ImagePreviewPage() override;

    // Shows the page as a dialog over the whole window (no safe-area inset); ends when it closes.
    static QCoro::Task<void> open(
        QWidget* context, QList<ImageItem> images, int initialIndex, bool deletable, OnDelete onDelete = {});

    int currentIndex() const { return m_index; }
    // The working list (empty until shown).
    const QList<ImageItem>& items() const { return m_list; }
    bool isDeletable() const { return m_deletable; }
    bool hasController() const { return m_pages != nullptr; }
    // The image shown now, or nullptr before the page is shown.
    WImage* currentImage() const;
    QWidget* deleteButton() const { return m_deleteButton; }
    QWidget* shareButton() const { return m_shareButton; }
    QWidget* backButton() const { return m_backButton; }

    // The question before an image goes: `titleKey`, "common.delete", cannot be undone.
    static QCoro::Task<bool> askDeleteImage(QWidget* context, QString titleKey);

    void showPage(int index);
    QCoro::Task<void> handleDelete();
    QCoro::Task<void> handleShare();
    // As large as the window lets it be.
    QSize sizeHint() const override { return { 100000, 100000 }; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildController(int initialPage);
    void disposeController();

    QList<ImageItem> m_images;
    int m_initialIndex = 0;
    bool m_deletable = false;
    OnDelete m_onDelete;
    QList<ImageItem> m_list;
    bool m_listMade = false;
    int m_index = 0;
    QWidget* m_gallery = nullptr;
    QWidget* m_pages = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_dots = nullptr;
    QWidget* m_deleteButton = nullptr;
    QWidget* m_shareButton = nullptr;
    QWidget* m_backButton = nullptr;
};
