#pragma once

#include "kit/models/w_option_item.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class CollapsedTextField;
class ConfigSheetLayout;
class QTextDocument;
class QVBoxLayout;
class WOptionSelect;
class WScrollController;

// The options of a slide deck or an infographic before it is published: the configuration map
// with all eight keys, edited by the sections the product shows. Continue closes the sheet with
// the map; a dismissed sheet answers nothing. It sends nothing itself.
class SlideConfigSheet : public QWidget {
    Q_OBJECT
public:
    using Options = nlohmann::ordered_json;
    enum class Section { theme, pageCount, format, ratio, density };

    static constexpr int kMeasureDelayMs = 200;
    static constexpr int kFocusScrollDelayMs = 620;
    static constexpr int kFocusScrollMs = 300;
    static constexpr double kFocusScrollLift = 140;
    // What the instruction area takes before it is measured, so the expanded field has room.
    static constexpr double kStartInstructionHeight = 150;
    static constexpr int kAllTheHeight = 100000;
    static constexpr double kMinFieldHeight = 100;

    explicit SlideConfigSheet(bool isInfographic, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<Options>> show(QWidget* context, bool isInfographic);

    // The map a fresh sheet holds.
    static Options defaults(bool isInfographic);
    // Options in display order; labels translated now.
    static QList<WOptionItem> options(Section section);
    // The map key a section edits.
    static const char* keyOf(Section section);
    static QString sectionTitle(Section section);
    // The option whose id equals `value`, else the first in display order.
    static WOptionItem currentOf(const QList<WOptionItem>& options, const QString& value);
    // The length of a page-count option id ("8" → "medium"); none for an unknown id.
    static std::optional<QString> lengthOfCount(const QString& id);
    // The expanded field's height in an instruction area `measured` high.
    static double fieldHeightFor(double measured);

    bool isInfographic() const { return m_isInfographic; }
    const Options& data() const { return m_data; }
    // The current choice of a section, as its selector shows it.
    WOptionItem current(Section section) const;
    WOptionSelect* select(Section section) const;
    CollapsedTextField* instruction() const { return m_instruction; }
    QTextDocument* document() const { return m_document; }
    ConfigSheetLayout* frame() const { return m_frame; }
    QWidget* banner() const { return m_banner; }
    QWidget* topMarker() const { return m_topMarker; }
    QWidget* bottomMarker() const { return m_bottomMarker; }
    // 0 until the instruction area was measured.
    double measuredHeight() const { return m_measured; }

    // The sheet asks for all the height its route offers: the instruction area takes what the
    // other sections leave.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return kAllTheHeight; }

    // A tap on a section's selector: the options sheet, then the choice stored.
    QCoro::Task<void> choose(Section section);
    // Continue: closes with the map.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<Section> sections() const;
    void rebuildSelects();
    void buildInstruction();
    void measure();
    void fieldFocused();

    bool m_isInfographic;
    Options m_data;
    QTextDocument* m_document = nullptr;
    WScrollController* m_scroll = nullptr;
    ConfigSheetLayout* m_frame = nullptr;
    QWidget* m_banner = nullptr;
    QList<QWidget*> m_selectHosts;
    QList<WOptionSelect*> m_selects;
    QWidget* m_topMarker = nullptr;
    QWidget* m_bottomMarker = nullptr;
    QWidget* m_instructionHost = nullptr;
    CollapsedTextField* m_instruction = nullptr;
    bool m_measureStarted = false;
    double m_measured = 0;
};
