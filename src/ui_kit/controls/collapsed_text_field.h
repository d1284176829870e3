#pragma once

#include "kit/theme/w_color.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class WContainer;

// An optional instruction field of the generation-settings sheets. Collapsed it is one tappable
// line with a plus button; tapped, it expands for good into a six-line field that takes the focus,
// with the caller's placeholder laid over it while it is empty. The text lives in the caller's
// document, which the view neither owns nor releases.
class CollapsedTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10000;
    static constexpr int kLines = 6;

    struct Params {
        bool instructionVisible = false;
        // The caller's text; the view makes its own when none is given.
        QTextDocument* controller = nullptr;
        // Default: the translation of "sheet.podcast_config.instruction".
        std::optional<QString> label {};
        // Height of the expanded field area; the field's own six lines when none.
        std::optional<double> height {};
        std::function<QWidget*()> placeholderBuilder {};
    };

    struct Look {
        double radius = 0;
        WColor fill;
        QMarginsF padding;
        bool tappable = false;
        bool operator==(const Look&) const = default;
    };

    // The characters [from, to) to take out after an edit left `length` characters, `inserted`
    // of them put in at `position`: the end of what was put in, or the end of the text when the
    // overflow is longer than the insertion. Empty when the text fits in `maxLength`.
    struct Cut {
        int from = 0;
        int to = 0;
        bool operator==(const Cut&) const = default;
    };
    static Cut cutFor(int length, int maxLength, int position, int inserted);

    explicit CollapsedTextField(Params params, QWidget* parent = nullptr);

    static Look resolveLook(bool expanded);

    bool isExpanded() const { return m_expanded; }
    // The box as built now.
    WContainer* box() const { return m_box; }
    // The text field; nullptr while collapsed.
    QPlainTextEdit* field() const { return m_field; }
    // The placeholder view; nullptr while collapsed or without a builder.
    QWidget* placeholder() const { return m_placeholder; }
    QTextDocument* document() const { return m_document; }

    // What a tap on the collapsed line does: expand, then focus the field after the next frame.
    void expand();

private:
    void build();
    void refreshPlaceholder();
    // Input past the maximum is cut off: noted while the document changes, cut once it has.
    void noteEdit(int position, int inserted);
    void applyPendingCut();

    Params m_params;
    QPointer<QTextDocument> m_document;
    bool m_expanded = false;
    bool m_cutting = false;
    std::optional<Cut> m_pendingCut;
    WContainer* m_box = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QWidget* m_placeholder = nullptr;
};

// The example block shown over an empty instruction field: an optional heading and one bullet line
// per example. It takes no pointer events: taps reach the field below.
class CollapsedTextFieldPlaceholder : public QWidget {
    Q_OBJECT
public:
    CollapsedTextFieldPlaceholder(std::optional<QString> title, QStringList examples, QWidget* parent = nullptr);

    // 1.5w of horizontal padding with a heading; none without, the block then shifted 2.5w left.
    static double horizontalPadding(const std::optional<QString>& title);
    static double leftShift(const std::optional<QString>& title);
    QWidget* column() const { return m_column; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_column = nullptr;
    double m_shift = 0;
};
