#pragma once

#include "export/editor/w_md_editor_channel.h"
#include "kit/theme/w_color.h"

#include <QWidget>

#include <functional>

class MdEditorTapBox;

// The formatting bar under the Markdown editor: "Heading", list and bold buttons that open their
// popups, and the hide-keyboard button at the end. The open popup's button is filled.
class WMdEditorToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 41;

    struct Look {
        WColor border; // the top border: the text at 10 %
        WColor activeFill; // the open popup's button: the text at 10 %
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook();

    WMdEditorToolbar(std::function<void(WMdEditorType)> onTap, QWidget* parent = nullptr);

    void setOpenType(WMdEditorType type);
    WMdEditorType openType() const { return m_open; }
    bool isTitleActive() const { return m_open == WMdEditorType::title; }
    bool isListActive() const { return m_open == WMdEditorType::list; }
    bool isBoldActive() const { return m_open == WMdEditorType::bold; }

    // The button of a type; null for `none`.
    QWidget* button(WMdEditorType type) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    WMdEditorType m_open = WMdEditorType::none;
    MdEditorTapBox* m_title = nullptr;
    MdEditorTapBox* m_list = nullptr;
    MdEditorTapBox* m_bold = nullptr;
    QWidget* m_unfocus = nullptr;
};
