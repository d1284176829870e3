#pragma once

#include <string>
#include <vector>

// One style rule: its selectors (each beginning with ".markdown-body") and its declarations.
struct MdCssRule {
    std::vector<std::string> selectors;
    std::string style;
};

// The built-in light style sheet: 184 rules, built once per process.
const std::vector<MdCssRule>& mdLightCssRules();
// The dark rules (59) for the dark colour scheme; they only hand colours back to the viewer.
std::vector<MdCssRule> mdDarkCssRules();

// The text of a style element: the light rules, then the dark ones under the dark-scheme query.
std::string mdStyleSheetText();
