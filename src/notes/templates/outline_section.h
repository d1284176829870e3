#pragma once

#include <QString>
#include <QWidget>

class TemplateLimitedTextEdit;
class WContainer;
class WText;

// One section of the slide-outline list sheet: a caption above a rounded, shadowed field bound to
// one outline line (hint "sheet.outline.title", at most 10000 characters). The field shows 3
// lines at least and grows with its text up to 318 units, then scrolls.
class OutlineSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10000;
    static constexpr int kMinLines = 3;
    static constexpr double kMaxFieldHeight = 318; // design units (h)

    OutlineSection(const QString& caption, const QString& text, QWidget* parent = nullptr);

    // The caption of the slide at `index` (from 0): "sheet.outline.slide_x" with the number from 1.
    static QString slideCaption(int index);
    // The field area's height for `lines` lines of `lineHeight`, within 3 lines and 318 units.
    static double fieldHeight(int lines, double lineHeight, double verticalPadding);

    WText* caption() const { return m_caption; }
    TemplateLimitedTextEdit* field() const { return m_field; }
    WContainer* fieldArea() const { return m_area; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshHeight();

    WText* m_caption = nullptr;
    TemplateLimitedTextEdit* m_field = nullptr;
    WContainer* m_area = nullptr;
};
