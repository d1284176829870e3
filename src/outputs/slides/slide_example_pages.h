#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class PageLayout;
class PaginationIndicators;
class QGraphicsOpacityEffect;
class QStackedLayout;
class SlideImage;
class WImage;
class WText;
class WUiAnimation;

// The frame both example pages share: black, a back chevron, the body, and over its foot a
// gradient half the page high with a text block; gradient and text let taps through.
class SlideExampleFrame : public QWidget {
    Q_OBJECT
public:
    SlideExampleFrame(QWidget* content, QWidget* textBlock, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    QWidget* gradient() const { return m_gradient; }
    QWidget* textBlock() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QWidget* m_gradient;
    QWidget* m_text;
};

// Three example infographics, swiped sideways, each with its title and description.
class InfographicExamplePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 3;
    static constexpr int kFadeMs = 400;

    explicit InfographicExamplePage(QWidget* parent = nullptr);

    static QString imagePath(int index);
    static QLatin1StringView titleKey(int index);
    static QLatin1StringView descriptionKey(int index);

    int currentIndex() const { return m_index; }
    PageLayout* frame() const { return m_frame; }
    QWidget* backButton() const { return m_back; }
    QWidget* pager() const { return m_pager; }
    const QList<SlideImage*>& images() const { return m_images; }
    // The texts shown for the current page.
    WText* titleText() const;
    WText* descriptionText() const;
    PaginationIndicators* indicators() const { return m_dots; }
    // 1 once the texts of the current page have faded in.
    double fadeValue() const;

    // What a swipe does: shows that page (kept within the examples).
    void swipeTo(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Caption {
        QWidget* column = nullptr;
        WText* title = nullptr;
        WText* description = nullptr;
        QGraphicsOpacityEffect* opacity = nullptr;
    };
    Caption makeCaption();

    int m_index = 0;
    PageLayout* m_frame = nullptr;
    QWidget* m_back = nullptr;
    QWidget* m_pager = nullptr;
    QStackedLayout* m_pages = nullptr;
    QList<SlideImage*> m_images;
    Caption m_current;
    Caption m_previous;
    PaginationIndicators* m_dots = nullptr;
    WUiAnimation* m_fade = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};

// Six example slides in a list; a tap opens the image preview at that slide.
class SlideExamplePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 6;
    static constexpr double kPlaceholderRatio = 2250.0 / 3000.0;

    explicit SlideExamplePage(QWidget* parent = nullptr);

    static QString imagePath(int index);
    // The six addresses in list order.
    static QStringList imageUrls();

    PageLayout* frame() const { return m_frame; }
    QWidget* backButton() const { return m_back; }
    const QList<WImage*>& images() const { return m_images; }
    QWidget* list() const { return m_list; }

    // What a tap on slide `index` does.
    void openPreview(int index);

private:
    PageLayout* m_frame = nullptr;
    QWidget* m_back = nullptr;
    QWidget* m_list = nullptr;
    QList<WImage*> m_images;
};
