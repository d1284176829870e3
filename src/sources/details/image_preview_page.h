#pragma once

#include "ui_kit/controls/image_item.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class ImagePreviewGallery;
class WBlurContainer;
class WImage;

// A full-window gallery of images over a blur of the page beneath, one per viewport width, opened
// at a position: back, share and, when offered, delete (asked first; the last image closes the
// page). A tap on the gallery or on the bar beside its buttons closes it. The opener's list is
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
    bool hasController() const { return m_controller != nullptr; }
    ImagePreviewGallery* gallery() const { return m_controller; }
    WBlurContainer* backdrop() const { return m_backdrop; }
    QWidget* bar() const { return m_bar; }
    // The page dots (nullptr with fewer than two images) and the position they show.
    QWidget* dots() const { return m_dots; }
    int shownDot() const;
    // The image shown now, or nullptr before the page is shown.
    WImage* currentImage() const;
    QWidget* deleteButton() const { return m_deleteButton; }
    QWidget* shareButton() const { return m_shareButton; }
    QWidget* backButton() const { return m_backButton; }

    // The question before an image goes: `titleKey`, "common.delete", cannot be undone.
    static QCoro::Task<bool> askDeleteImage(QWidget* context, QLatin1StringView titleKey);

    void showPage(int index);
    QCoro::Task<void> handleDelete();
    QCoro::Task<void> handleShare();
    // As large as the window lets it be.
    QSize sizeHint() const override { return { 100000, 100000 }; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildController(int initialPage);
    void disposeController();
    void placeLayers();
    void handlePageChanged(int page);

    QList<ImageItem> m_images;
    int m_initialIndex = 0;
    bool m_deletable = false;
    OnDelete m_onDelete;
    QList<ImageItem> m_list;
    bool m_listMade = false;
    int m_index = 0;
    WBlurContainer* m_backdrop = nullptr;
    QWidget* m_galleryHolder = nullptr;
    ImagePreviewGallery* m_controller = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_dots = nullptr;
    QWidget* m_deleteButton = nullptr;
    QWidget* m_shareButton = nullptr;
    QWidget* m_backButton = nullptr;
};
