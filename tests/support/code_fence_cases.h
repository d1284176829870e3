#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Fenced code in a text that has prose around it, and the one code block every HTML form of
// the text must hold: the language class ("" for none) and the code element's HTML content,
// escaped, with its blank lines, indentation and final newline.
struct CodeFenceCase {
    const char* name;
    QString fence;
    QString language;
    QString code;

    QString markdown() const
    {
        return QStringLiteral("Before the code.\n\n") + fence + QStringLiteral("\n\nAfter it.");
    }
};

inline QList<CodeFenceCase> codeFenceCases()
{
    return {
        { "with a language", QStringLiteral("```python\ndef greet(name):\n    return 'hi ' + name\n```"),
            QStringLiteral("language-python"), QStringLiteral("def greet(name):\n    return 'hi ' + name\n") },
        { "without a language", QStringLiteral("```\nplain = 1\n```"), QString(), QStringLiteral("plain = 1\n") },
        { "markup, ampersands, blank lines and indentation",
            QStringLiteral("```html\n<script>alert(1)</script>\n\n  a && b\n\n\n\tindented\n```"),
            QStringLiteral("language-html"),
            QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;\n\n  a &amp;&amp; b\n\n\n\tindented\n") },
        { "a tilde fence", QStringLiteral("~~~js\nlet x = 1 < 2;\n~~~"), QStringLiteral("language-js"),
            QStringLiteral("let x = 1 &lt; 2;\n") },
        { "a fence inside a list", QStringLiteral("- step one\n\n  ```sh\n  make run\n  ```\n- step two"),
            QStringLiteral("language-sh"), QStringLiteral("make run\n") },
    };
}

// Each <pre><code> block of an HTML text (with or without inline styles): its class and content.
struct HtmlCodeBlock {
    QString language;
    QString code;
};

inline QList<HtmlCodeBlock> htmlCodeBlocks(const QString& html)
{
    static const QRegularExpression block(QStringLiteral("<pre\\b[^>]*>\\s*<code\\b([^>]*)>(.*?)</code>\\s*</pre>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression classAttribute(QStringLiteral("\\bclass=\"([^\"]*)\""));
    QList<HtmlCodeBlock> blocks;
    for (auto it = block.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        blocks.append({ classAttribute.match(match.captured(1)).captured(1), match.captured(2) });
    }
    return blocks;
}

// Renders every case with `render` (a form's public entry point, Markdown in, HTML out) and
// expects the case's one code block in it.
inline void expectCodeFencesKept(const char* form, const std::function<QString(const QString& markdown)>& render)
{
    for (const CodeFenceCase& c : codeFenceCases()) {
        SCOPED_TRACE(std::string(form) + ": " + c.name);
        const QString html = render(c.markdown());
        const QList<HtmlCodeBlock> blocks = htmlCodeBlocks(html);
        if (blocks.size() != 1) {
            ADD_FAILURE() << blocks.size() << " code blocks in " << html.toStdString();
            continue;
        }
        EXPECT_EQ(blocks[0].language, c.language);
        EXPECT_EQ(blocks[0].code, c.code);
        EXPECT_TRUE(html.contains(QStringLiteral("After it."))) << html.toStdString();
    }
}

} // namespace testsupport
